#pragma once

#include "platform/audio/AudioOutput.h"

#include <QPointer>

namespace varelta {

class ManualClock;

// A fake output for tests of any layer: nothing sounds, and time passes only when the test calls
// ManualClock::advance(). It reads `bufferMs` of PCM ahead of what it reports as heard, as a real
// sink does, so a test can tell the heard position from the decoder's. Made by a ManualClock.
class ManualClockOutput : public AudioOutput {
    Q_OBJECT
public:
    ManualClockOutput(ManualClock* clock, int bufferMs);
    ~ManualClockOutput() override;

    bool start(QIODevice* source, const QAudioFormat& format, double volume) override;
    void stop() override;
    bool suspend() override;
    bool resume() override;
    qint64 processedUSecs() const override { return _heardUSecs; }
    void setVolume(double volume) override { _volume = volume; }

    // Lets `ms` of PCM sound (or less, when the source runs dry: then starved() is sent).
    void advance(int ms);
    bool isRunning() const { return _running; }
    bool isSuspended() const { return _suspended; }
    double volume() const { return _volume; }
    // PCM taken from the source so far, in microseconds.
    qint64 pulledUSecs() const { return _pulledUSecs; }

private:
    void pull(qint64 usecs);

    QPointer<ManualClock> _clock;
    int _bufferMs;
    QIODevice* _source = nullptr;
    QAudioFormat _format;
    double _volume = 1;
    bool _running = false;
    bool _suspended = false;
    qint64 _heardUSecs = 0;
    qint64 _pulledUSecs = 0;
};

} // namespace varelta
