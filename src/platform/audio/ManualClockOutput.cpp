#include "platform/audio/ManualClockOutput.h"

#include "platform/audio/ManualClock.h"

#include <QIODevice>

#include <algorithm>
#include <vector>

namespace varelta {

ManualClockOutput::ManualClockOutput(ManualClock* clock, int bufferMs) : _clock(clock), _bufferMs(bufferMs) {}

ManualClockOutput::~ManualClockOutput() = default;

bool ManualClockOutput::start(QIODevice* source, const QAudioFormat& format, double volume) {
    if (!_clock || !_clock->deviceAvailable())
        return false;
    _source = source;
    _format = format;
    _volume = volume;
    _running = true;
    _suspended = false;
    _heardUSecs = 0;
    _pulledUSecs = 0;
    pull(qint64(_bufferMs) * 1000);
    return true;
}

void ManualClockOutput::stop() {
    _running = false;
    _suspended = false;
    _source = nullptr;
}

bool ManualClockOutput::suspend() {
    if (!_running)
        return false;
    _running = false;
    _suspended = true;
    return true;
}

bool ManualClockOutput::resume() {
    if (!_suspended || !_clock || !_clock->deviceAvailable()) {
        stop();
        return false;
    }
    _suspended = false;
    _running = true;
    return true;
}

void ManualClockOutput::advance(int ms) {
    if (!_running)
        return;
    // What was buffered is heard first; the rest is pulled as it is played, and the buffer refilled.
    const qint64 want = qint64(ms) * 1000;
    // With a 100 ms buffer, the first advance(50) aims at 150000, pulls 50000 more and leaves
    // 50000 heard.
    const qint64 target = _heardUSecs + want + qint64(_bufferMs) * 1000;
    pull(target - _pulledUSecs);
    const bool dry = _pulledUSecs < target;
    // Time cannot pass beyond the PCM that was really taken from the source.
    _heardUSecs = std::min(_heardUSecs + want, _pulledUSecs);
    if (dry && _running)
        emit starved();
}

void ManualClockOutput::pull(qint64 usecs) {
    if (!_source || usecs <= 0)
        return;
    const qint64 bytesPerSecond = qint64(_format.sampleRate()) * _format.bytesPerFrame();
    // Dividing before the frame size is applied keeps the request to whole frames: 10000
    // microseconds at 44100 Hz are 441 frames.
    const qint64 bytes = usecs * _format.sampleRate() / 1000000 * _format.bytesPerFrame();
    qint64 got = 0;
    std::vector<char> buffer(64 * 1024);
    while (got < bytes) {
        const qint64 n = _source->read(buffer.data(), std::min<qint64>(bytes - got, qint64(buffer.size())));
        if (n <= 0)
            break;
        got += n;
    }
    _pulledUSecs += got * 1000000 / bytesPerSecond;
}

} // namespace varelta
