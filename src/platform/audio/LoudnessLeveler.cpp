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
        double peak = 0;
        for (std::size_t c = 0; c < _channels; ++c) {
            const double v = _read[f * _channels + c] * _gain;
            peak = std::max(peak, std::abs(v));
            _pending.push_back(static_cast<float>(v));
        }
        const double need = peak > _ceiling ? _ceiling / peak : 1.0;
        _need.push_back(need);
        ++_nextIn;
    }
    return true;
}

std::size_t LoudnessLeveler::pull(std::int16_t* out, std::size_t maxFrames) {
    if (_plain) {
        // No peak can reach the ceiling: the gain alone, without the look-ahead.
        const std::size_t got = _source->pull(out, maxFrames);
        for (std::size_t i = 0; i < got * _channels; ++i)
            out[i] = static_cast<std::int16_t>(std::clamp(std::lrint(out[i] * _gain), -32768L, 32767L));
        return got;
    }
    std::size_t written = 0;
    while (written < maxFrames) {
        // The frame handed out next needs the limits of the `_look` frames from it on.
        while (!_ended && _nextIn < _nextOut + static_cast<std::int64_t>(_look))
            fill();
        if (_need.empty())
            break;
        // The least limit of the window starting here (past the end all is silence: 1).
        const std::int64_t windowEnd = std::min(_nextIn, _nextOut + static_cast<std::int64_t>(_look));
        for (; _windowed < windowEnd; ++_windowed) {
            const double need = _need[static_cast<std::size_t>(_windowed - _nextOut)];
            while (!_minimum.empty() && _minimum.back().second >= need)
                _minimum.pop_back();
            _minimum.emplace_back(_windowed, need);
        }
        while (!_minimum.empty() && _minimum.front().first < _nextOut)
            _minimum.pop_front();
        const double windowMin = _minimum.empty() ? 1.0 : _minimum.front().second;
        // Comes back slowly, never above what the window needs; the mean over the last `_look`
        // such values is at most the limit of every frame they cover, this one too.
        _held = std::min(windowMin, _held + _release);
        _recentSum += _held - _recent.front();
        _recent.pop_front();
        _recent.push_back(_held);
        const double gain = std::min(_recentSum / static_cast<double>(_look), _need.front());
        _lastGain = gain;
        for (std::size_t c = 0; c < _channels; ++c) {
            const double v = _pending.front() * gain;
            _pending.pop_front();
            out[written * _channels + c] =
                static_cast<std::int16_t>(std::clamp(std::lrint(v), -32768L, 32767L));
        }
        _need.pop_front();
        ++_nextOut;
        ++written;
    }
    return written;
}

} // namespace varelta
