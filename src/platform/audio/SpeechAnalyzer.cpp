#include "platform/audio/SpeechAnalyzer.h"

#include "platform/audio/Mp3Decoder.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace varelta {

namespace {

// The share of blocks at or below the speech level: the level the louder tenth of blocks reaches
// stands for the speech whatever share of the recording its pauses take.
constexpr double SPEECH_PERCENTILE = 0.9;
// A level no recording's pause is measured below: dither and codec noise are not speech.
constexpr double FLOOR_DB = -80;

double decibels(double meanSquare) {
    return meanSquare > 0 ? 10 * std::log10(meanSquare) : -std::numeric_limits<double>::infinity();
}

} // namespace

namespace {

ebur128_state* meter(void* state) {
    return static_cast<ebur128_state*>(state);
}

} // namespace

SpeechAnalyzer::SpeechAnalyzer(int sampleRate, int channels)
    : _rate(sampleRate), _channels(channels),
      _blockFrames(std::max<std::int64_t>(1, sampleRate * BLOCK_MS / 1000)),
      _channelSums(static_cast<std::size_t>(channels), 0.0) {
    _loudness =
        ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate), EBUR128_MODE_I);
}

SpeechAnalyzer::~SpeechAnalyzer() {
    if (ebur128_state* state = meter(_loudness))
        ebur128_destroy(&state);
    if (ebur128_state* state = meter(_truePeak))
        ebur128_destroy(&state);
}

void SpeechAnalyzer::measureTruePeak(const std::int16_t* pcm, std::size_t frames, float chunkPeak) {
    const auto ch = static_cast<std::size_t>(_channels);
    const bool matters = chunkPeak >= _loudestSample * TRUE_PEAK_SKIP_BELOW;
    _loudestSample = std::max(_loudestSample, chunkPeak);
    if (matters) {
        if (!_truePeak || _truePeakGap) {
            // A new run: the samples just before it first, so the oversampling filter starts on
            // them rather than on a jump from silence.
            double peak = 0;
            if (ebur128_state* old = meter(_truePeak)) {
                for (int c = 0; c < _channels; ++c)
                    if (ebur128_true_peak(old, static_cast<unsigned>(c), &peak) == EBUR128_SUCCESS)
                        _truePeakSoFar = std::max(_truePeakSoFar, peak);
                ebur128_destroy(&old);
            }
            _truePeak = ebur128_init(static_cast<unsigned>(_channels), static_cast<unsigned long>(_rate),
                                     EBUR128_MODE_TRUE_PEAK);
            if (_truePeak && !_before.empty())
                ebur128_add_frames_short(meter(_truePeak), _before.data(), _before.size() / ch);
            _truePeakGap = false;
        }
        if (_truePeak)
            ebur128_add_frames_short(meter(_truePeak), pcm, frames);
    } else {
        _truePeakGap = true;
    }
    const std::size_t keep = std::min<std::size_t>(frames, TRUE_PEAK_LEAD_FRAMES);
    _before.assign(pcm + (frames - keep) * ch, pcm + frames * ch);
}

void SpeechAnalyzer::add(const std::int16_t* pcm, std::size_t frames) {
    if (_loudness)
        ebur128_add_frames_short(meter(_loudness), pcm, frames);
    float chunkPeak = 0;
    const auto ch = static_cast<std::size_t>(_channels);
    std::size_t f = 0;
    while (f < frames) {
        // Whole integers within a block: exact, and far cheaper than a double per sample.
        const std::size_t n =
            std::min<std::size_t>(frames - f, static_cast<std::size_t>(_blockFrames - _inBlock));
        for (std::size_t c = 0; c < ch; ++c) {
            std::int64_t sum = 0;
            int peak = 0;
            for (const std::int16_t *s = pcm + f * ch + c, *end = pcm + (f + n) * ch; s < end; s += ch) {
                const int v = *s;
                sum += v * v;
                peak = std::max(peak, v < 0 ? -v : v);
            }
            _channelSums[c] += static_cast<double>(sum) / (32768.0 * 32768.0);
            _peak = std::max(_peak, static_cast<float>(peak) / 32768.0f);
        }
        f += n;
        _inBlock += static_cast<std::int64_t>(n);
        if (_inBlock == _blockFrames) {
            chunkPeak = std::max(chunkPeak, _peak);
            closeBlock();
        }
    }
    measureTruePeak(pcm, frames, std::max(chunkPeak, _peak));
    _frames += static_cast<std::int64_t>(frames);
}

void SpeechAnalyzer::closeBlock() {
    if (_inBlock == 0)
        return;
    double loudest = 0;
    for (double& sum : _channelSums) {
        loudest = std::max(loudest, sum);
        sum = 0;
    }
    _blocks.push_back(static_cast<float>(loudest / static_cast<double>(_inBlock)));
    _peaks.push_back(_peak);
    _peak = 0;
    _inBlock = 0;
}

void SpeechAnalyzer::setEvenLevel(double targetLufs, double ceilingDb) {
    _targetLufs = targetLufs;
    _ceilingDb = ceilingDb;
}

double SpeechAnalyzer::evenGain(double loudness, double speechLevel) const {
    const double plain = _targetLufs - loudness;
    if (!std::isfinite(plain) || _blocks.empty())
        return std::isfinite(plain) ? plain : 0;
    const double ceiling = std::pow(10.0, _ceilingDb / 20);
    // The limiter comes back to full gain over its release; per block of ours that is this much.
    constexpr double RELEASE_PER_BLOCK = static_cast<double>(BLOCK_MS) / 40.0;
    // The speech the loudness is made of: the blocks its relative gate keeps, near enough.
    const double speechFrom = std::pow(10.0, (speechLevel - 20) / 10);
    const auto lossDb = [&](double gainDb) {
        const double factor = std::pow(10.0, gainDb / 20);
        double before = 0, after = 0, held = 1;
        for (std::size_t b = 0; b < _blocks.size(); ++b) {
            // Its own peak and the next block's, which the look-ahead sees coming.
            const double peak = std::max(_peaks[b], b + 1 < _peaks.size() ? _peaks[b + 1] : 0.0f) * factor;
            const double need = peak > ceiling ? ceiling / peak : 1.0;
            held = std::min(need, held + RELEASE_PER_BLOCK);
            if (_blocks[b] < speechFrom)
                continue;
            before += _blocks[b];
            after += _blocks[b] * held * held;
        }
        return before > 0 && after > 0 ? 10 * std::log10(after / before) : 0.0;
    };
    double gain = plain;
    for (int i = 0; i < 8; ++i) {
        const double reached = loudness + gain + lossDb(gain);
        gain = std::clamp(gain + (_targetLufs - reached), plain, plain + MAX_MAKE_UP_DB);
    }
    return gain;
}

SpeechProfile SpeechAnalyzer::finish() {
    closeBlock();
    SpeechProfile profile;
    profile.sampleRate = _rate;
    profile.lengthSamples = _frames;
    profile.loudness = -std::numeric_limits<double>::infinity();
    profile.truePeak = -std::numeric_limits<double>::infinity();
    if (_loudness) {
        double global = 0;
        if (ebur128_loudness_global(meter(_loudness), &global) == EBUR128_SUCCESS)
            profile.loudness = global;
    }
    double peak = 0;
    if (ebur128_state* state = meter(_truePeak))
        for (int c = 0; c < _channels; ++c)
            if (ebur128_true_peak(state, static_cast<unsigned>(c), &peak) == EBUR128_SUCCESS)
                _truePeakSoFar = std::max(_truePeakSoFar, peak);
    if (_truePeakSoFar > 0)
        profile.truePeak = 20 * std::log10(std::max(_truePeakSoFar, 1e-10));
    if (_blocks.empty())
        return profile;
    std::vector<float> sorted = _blocks;
    const auto at = sorted.begin() +
                    static_cast<std::ptrdiff_t>(SPEECH_PERCENTILE * static_cast<double>(sorted.size() - 1));
    std::nth_element(sorted.begin(), at, sorted.end());
    profile.speechLevel = decibels(*at);
    profile.evenGain = evenGain(profile.loudness, profile.speechLevel);
    const double threshold = std::max(profile.speechLevel - PAUSE_BELOW_SPEECH_DB, FLOOR_DB);
    const std::int64_t minBlocks = (MIN_PAUSE_MS + BLOCK_MS - 1) / BLOCK_MS;
    std::int64_t runStart = -1;
    const auto blocks = static_cast<std::int64_t>(_blocks.size());
    for (std::int64_t b = 0; b <= blocks; ++b) {
        const bool quiet = b < blocks && decibels(_blocks[static_cast<std::size_t>(b)]) < threshold;
        if (quiet && runStart < 0)
            runStart = b;
        if (!quiet && runStart >= 0) {
            if (b - runStart >= minBlocks)
                profile.pauses.push_back({runStart * _blockFrames, std::min(b * _blockFrames, _frames)});
            runStart = -1;
        }
    }
    return profile;
}

std::optional<SpeechProfile> SpeechAnalyzer::analyse(Mp3Decoder& decoder,
                                                     const std::function<bool()>& cancelled,
                                                     double targetLufs, double ceilingDb) {
    SpeechAnalyzer analyzer(decoder.sampleRate(), decoder.channels());
    analyzer.setEvenLevel(targetLufs, ceilingDb);
    std::vector<std::int16_t> pcm(8192 * static_cast<std::size_t>(decoder.channels()));
    const std::size_t frameBytes = static_cast<std::size_t>(decoder.channels()) * 2;
    for (;;) {
        if (cancelled && cancelled())
            return std::nullopt;
        const std::size_t n = decoder.read(reinterpret_cast<char*>(pcm.data()), pcm.size() * 2);
        if (n == 0)
            break;
        analyzer.add(pcm.data(), n / frameBytes);
    }
    SpeechProfile profile = analyzer.finish();
    if (profile.lengthSamples == 0)
        return std::nullopt;
    return profile;
}

} // namespace varelta
