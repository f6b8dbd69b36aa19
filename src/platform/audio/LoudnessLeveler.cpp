#include "platform/audio/LoudnessLeveler.h"

#include <algorithm>
#include <cmath>

namespace varelta {

namespace {

constexpr std::size_t READ_FRAMES = 2048;

} // namespace

LoudnessLeveler::LoudnessLeveler(std::unique_ptr<PcmStage> source, int sampleRate, int channels,
                                 double gainDb, double ceilingDb)
    : _source(std::move(source)), _channels(static_cast<std::size_t>(channels)),
      _gain(std::pow(10.0, gainDb / 20)), _ceiling(std::pow(10.0, ceilingDb / 20) * 32767.0),
      _look(static_cast<std::size_t>(std::max(1, sampleRate * LOOKAHEAD_MS / 1000))),
      _release(1.0 / std::max(1.0, sampleRate * RELEASE_MS / 1000.0)) {
    _read.resize(READ_FRAMES * _channels);
    // Room for the look-ahead and one read beyond it.
    std::size_t capacity = 1;
    while (capacity < _look + READ_FRAMES + 1)
        capacity *= 2;
    _mask = capacity - 1;
    _pending.resize(capacity * _channels);
    _need.resize(capacity);
    _minFrame.resize(capacity);
    _minValue.resize(capacity);
    _recent.assign(_look, 1.0);
    _recentSum = static_cast<double>(_look);
    _plain = 32768.0 * _gain <= _ceiling;
}

bool LoudnessLeveler::fill() {
    if (_ended)
        return false;
    const std::size_t got = _source->pull(_read.data(), READ_FRAMES);
    if (got == 0) {
        _ended = true;
        return false;
    }
    for (std::size_t f = 0; f < got; ++f) {
        const std::size_t slot = static_cast<std::size_t>(_nextIn) & _mask;
        double peak = 0;
        for (std::size_t c = 0; c < _channels; ++c) {
            const double v = _read[f * _channels + c] * _gain;
            peak = std::max(peak, std::abs(v));
            _pending[slot * _channels + c] = static_cast<float>(v);
        }
        _need[slot] = peak > _ceiling ? _ceiling / peak : 1.0;
        ++_nextIn;
    }
    return true;
}

std::size_t LoudnessLeveler::unlimitedRun(std::size_t most) const {
    if (_held != 1.0 || _recentBelow != 0)
        return 0;
    // Frames from the next one out whose limits are 1 (each frame looked at once, up to the first
    // that is not)...
    if (_lowAt < _nextOut) {
        std::int64_t f = std::max(_scannedTo, _nextOut);
        while (f < _nextIn && _need[static_cast<std::size_t>(f) & _mask] == 1.0)
            ++f;
        _scannedTo = f;
        if (f < _nextIn)
            _lowAt = f;
    }
    const std::int64_t runEnd = _lowAt >= _nextOut ? _lowAt : _scannedTo;
    const std::int64_t run = runEnd - _nextOut;
    // ...and of those, the ones whose whole look-ahead is known to be among them.
    const std::int64_t n = runEnd == _nextIn && _ended ? run : run - static_cast<std::int64_t>(_look) + 1;
    return n > 0 ? std::min(most, static_cast<std::size_t>(n)) : 0;
}

std::size_t LoudnessLeveler::pull(std::int16_t* out, std::size_t maxFrames) {
    if (_plain) {
        // No peak can reach the ceiling: the gain alone, without the look-ahead.
        const std::size_t got = _source->pull(out, maxFrames);
        for (std::size_t i = 0; i < got * _channels; ++i)
            out[i] = toSample(out[i] * _gain);
        return got;
    }
    const auto look = static_cast<std::int64_t>(_look);
    std::size_t written = 0;
    while (written < maxFrames) {
        // The frame handed out next needs the limits of the `_look` frames from it on.
        while (!_ended && _nextIn < _nextOut + look)
            fill();
        if (_nextOut >= _nextIn)
            break;
        if (const std::size_t n = unlimitedRun(maxFrames - written)) {
            // The gain is all the way back and no limit in reach is below it: these frames come
            // out with the plain gain, as the frame by frame path would give them.
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t slot = static_cast<std::size_t>(_nextOut) & _mask;
                for (std::size_t c = 0; c < _channels; ++c)
                    out[(written + i) * _channels + c] = toSample(_pending[slot * _channels + c]);
                ++_nextOut;
            }
            written += n;
            _recentAt = (_recentAt + n) % _look;
            _lastGain = 1;
            // The sliding minimum starts again from the next frame's window.
            _minHead = _minTail = 0;
            _windowed = _nextOut;
            continue;
        }
        // The least limit of the window starting here (past the end all is silence: 1): a queue of
        // frames whose limits rise from its front, in a ring.
        const std::int64_t windowEnd = std::min(_nextIn, _nextOut + look);
        for (; _windowed < windowEnd; ++_windowed) {
            const double need = _need[static_cast<std::size_t>(_windowed) & _mask];
            while (_minTail > _minHead && _minValue[(_minTail - 1) & _mask] >= need)
                --_minTail;
            _minFrame[_minTail & _mask] = _windowed;
            _minValue[_minTail & _mask] = need;
            ++_minTail;
        }
        while (_minTail > _minHead && _minFrame[_minHead & _mask] < _nextOut)
            ++_minHead;
        const double windowMin = _minTail > _minHead ? _minValue[_minHead & _mask] : 1.0;
        // Comes back slowly, never above what the window needs; the mean over the last `_look`
        // such values is at most the limit of every frame they cover, this one too.
        _held = std::min(windowMin, _held + _release);
        double& oldest = _recent[_recentAt];
        _recentBelow += (_held < 1.0) - (oldest < 1.0);
        _recentSum += _held - oldest;
        oldest = _held;
        // All back at 1: the sum is exact again, whatever rounding it gathered on the way.
        if (_recentBelow == 0)
            _recentSum = static_cast<double>(_look);
        _recentAt = _recentAt + 1 == _look ? 0 : _recentAt + 1;
        const std::size_t slot = static_cast<std::size_t>(_nextOut) & _mask;
        const double gain = std::min(_recentSum / static_cast<double>(_look), _need[slot]);
        _lastGain = gain;
        for (std::size_t c = 0; c < _channels; ++c) {
            const double v = _pending[slot * _channels + c] * gain;
            out[written * _channels + c] = toSample(v);
        }
        ++_nextOut;
        ++written;
    }
    return written;
}

} // namespace varelta
