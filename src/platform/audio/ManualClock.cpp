#include "platform/audio/ManualClock.h"

#include "platform/audio/ManualClockOutput.h"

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
    for (ManualClockOutput* output : outputs())
        output->advance(ms);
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
