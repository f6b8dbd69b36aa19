#include "platform/audio/PauseSkipper.h"

#include <algorithm>
#include <cmath>

namespace varelta {

namespace {

constexpr std::size_t BLOCK_FRAMES = 4096;

} // namespace

std::vector<SampleRange> PauseSkipper::cutsFor(const std::vector<SampleRange>& pauses, int sampleRate,
                                               int overMs, int toMs) {
    const std::int64_t over = std::int64_t{sampleRate} * overMs / 1000;
    const std::int64_t keep = std::max<std::int64_t>(std::int64_t{sampleRate} * toMs / 2000,
                                                     std::int64_t{sampleRate} * EDGE_MS / 1000);
    std::vector<SampleRange> cuts;
    for (const SampleRange& pause : pauses) {
        if (pause.length() <= over || pause.length() <= 2 * keep)
            continue;
        cuts.push_back({pause.start + keep, pause.end - keep});
    }
    return cuts;
}

std::int64_t PauseSkipper::cutSamples(const std::vector<SampleRange>& cuts, std::int64_t from) {
    std::int64_t total = 0;
    for (const SampleRange& cut : cuts)
        if (cut.end > from)
            total += cut.end - std::max(cut.start, from);
    return total;
}

PauseSkipper::PauseSkipper(std::unique_ptr<PcmStage> source, int sampleRate, int channels, std::int64_t start,
                           std::vector<SampleRange> cuts)
    : _source(std::move(source)), _channels(channels),
      _fade(std::max<std::int64_t>(1, sampleRate * FADE_MS / 1000)), _start(start), _at(start) {
    for (SampleRange cut : cuts) {
        if (cut.end <= start)
            continue;
        cut.start = std::max(cut.start, start);
        _cuts.push_back(cut);
    }
    _buffer.resize(BLOCK_FRAMES * static_cast<std::size_t>(channels));
}

std::int64_t PauseSkipper::recordingSampleAt(std::int64_t handed) const {
    std::int64_t sample = _start + handed;
    for (const SampleRange& cut : _cuts) {
        if (sample < cut.start)
            break;
        sample += cut.length();
    }
    return sample;
}

double PauseSkipper::fadeAt(std::int64_t sample) const {
    // Down to silence over the fade before a cut, up again over the fade after the one before.
    double gain = 1;
    if (_next < _cuts.size() && sample >= _cuts[_next].start - _fade && _cuts[_next].start > _start)
        gain = std::min(gain, static_cast<double>(_cuts[_next].start - sample) / static_cast<double>(_fade));
    if (_next > 0 && sample < _cuts[_next - 1].end + _fade)
        gain = std::min(gain,
                        static_cast<double>(sample - _cuts[_next - 1].end + 1) / static_cast<double>(_fade));
    return std::clamp(gain, 0.0, 1.0);
}

std::size_t PauseSkipper::pull(std::int16_t* out, std::size_t maxFrames) {
    const auto ch = static_cast<std::size_t>(_channels);
    std::size_t written = 0;
    while (written == 0) {
        std::size_t wanted = std::min(maxFrames, BLOCK_FRAMES);
        if (_next < _cuts.size()) {
            const SampleRange& cut = _cuts[_next];
            if (_at >= cut.start && _at < cut.end && _source->skip(static_cast<std::size_t>(cut.end - _at))) {
                _at = cut.end;
                continue;
            }
            // Reads stop where a cut starts, so the source may pass over it.
            if (_at < cut.start)
                wanted = std::min(wanted, static_cast<std::size_t>(cut.start - _at));
        }
        const std::size_t got = _source->pull(_buffer.data(), wanted);
        if (got == 0)
            return 0;
        for (std::size_t f = 0; f < got; ++f, ++_at) {
            while (_next < _cuts.size() && _at >= _cuts[_next].end)
                ++_next;
            if (_next < _cuts.size() && _at >= _cuts[_next].start)
                continue; // inside a cut
            const bool nearCut = (_next < _cuts.size() && _at >= _cuts[_next].start - _fade) ||
                                 (_next > 0 && _at < _cuts[_next - 1].end + _fade);
            if (!nearCut) {
                // Untouched up to the next fade: copied whole.
                std::size_t n = got - f;
                if (_next < _cuts.size())
                    n = std::min(n, static_cast<std::size_t>(_cuts[_next].start - _fade - _at));
                std::copy_n(&_buffer[f * ch], n * ch, &out[written * ch]);
                written += n;
                f += n - 1;
                _at += static_cast<std::int64_t>(n) - 1;
                continue;
            }
            const double gain = fadeAt(_at);
            for (std::size_t c = 0; c < ch; ++c)
                out[written * ch + c] = toSample(_buffer[f * ch + c] * gain);
            ++written;
        }
    }
    return written;
}

} // namespace varelta
