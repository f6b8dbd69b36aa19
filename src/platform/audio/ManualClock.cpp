#include "platform/audio/ManualClock.h"

#include "platform/audio/ManualClockOutput.h"

#include <QCoreApplication>

namespace varelta {

ManualClock::ManualClock(int bufferMs) : _bufferMs(bufferMs) {
    _previous = setAudioOutputFactory([this] {
        auto output = std::make_unique<ManualClockOutput>(this, _bufferMs);
        _outputs.append(output.get());
        ++_made;
        return output;
    });
}

ManualClock::~ManualClock() {
    setAudioOutputFactory(std::move(_previous));
}

void ManualClock::advance(int ms) {
    // A channel that ends may start or drop outputs from its handler: walk a copy.
    const QList<QPointer<ManualClockOutput>> outputs = _outputs;
    for (const QPointer<ManualClockOutput>& output : outputs)
        if (output)
            output->advance(ms);
    // What the passing time caused (the end of a sound) is delivered before advance() returns.
    QCoreApplication::sendPostedEvents();
}

QList<ManualClockOutput*> ManualClock::outputs() const {
    QList<ManualClockOutput*> live;
    for (const QPointer<ManualClockOutput>& output : _outputs)
        if (output)
            live.append(output.data());
    return live;
}

ManualClockOutput* ManualClock::latest() const {
    const QList<ManualClockOutput*> live = outputs();
    return live.isEmpty() ? nullptr : live.last();
}

} // namespace varelta
