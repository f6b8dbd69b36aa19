#pragma once

#include "platform/audio/AudioOutput.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace varelta {

class ManualClockOutput;

// For tests: while a ManualClock lives, every new sound channel plays on a ManualClockOutput of it
// instead of the audio device, and advance() moves the time of all of them. The previous output
// factory comes back when the clock is destroyed.
//
//     ManualClock clock;            // before the channels start
//     bar.play();
//     clock.advance(9500);          // the channel has now sounded 9.5 s
class ManualClock : public QObject {
    Q_OBJECT
public:
    explicit ManualClock(int bufferMs = 0);
    ~ManualClock() override;

    // Lets `ms` pass on every running output, then delivers the posted events that caused (the end of
    // a sound arrives before this returns).
    void advance(int ms);
    // False makes every later start() fail, as on a machine without an audio device.
    void setDeviceAvailable(bool available) { _available = available; }
    bool deviceAvailable() const { return _available; }

    // The outputs made so far that still exist, oldest first; the last one is the newest channel's.
    QList<ManualClockOutput*> outputs() const;
    ManualClockOutput* latest() const;
    int outputsMade() const { return _made; }

private:
    AudioOutputFactory _previous;
    QList<QPointer<ManualClockOutput>> _outputs;
    int _bufferMs;
    int _made = 0;
    bool _available = true;
};

} // namespace varelta
