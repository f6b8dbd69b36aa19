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
    _loudness = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate),
                             EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
}

SpeechAnalyzer::~SpeechAnalyzer() {
    if (ebur128_state* state = meter(_loudness))
        ebur128_destroy(&state);
}

void SpeechAnalyzer::add(const std::int16_t* pcm, std::size_t frames) {
    if (_loudness)
        ebur128_add_frames_short(meter(_loudness), pcm, frames);
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < _channels; ++c) {
            const double v =
                pcm[f * static_cast<std::size_t>(_channels) + static_cast<std::size_t>(c)] / 32768.0;
            _channelSums[static_cast<std::size_t>(c)] += v * v;
        }
        if (++_inBlock == _blockFrames)
            closeBlock();
    }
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
    _inBlock = 0;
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
        double peak = 0;
        for (int c = 0; c < _channels; ++c)
            if (ebur128_true_peak(meter(_loudness), static_cast<unsigned>(c), &peak) == EBUR128_SUCCESS)
                profile.truePeak = std::max(profile.truePeak, 20 * std::log10(std::max(peak, 1e-10)));
    }
    if (_blocks.empty())
        return profile;
    std::vector<float> sorted = _blocks;
    const auto at = sorted.begin() +
                    static_cast<std::ptrdiff_t>(SPEECH_PERCENTILE * static_cast<double>(sorted.size() - 1));
    std::nth_element(sorted.begin(), at, sorted.end());
    profile.speechLevel = decibels(*at);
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
                                                     const std::function<bool()>& cancelled) {
    SpeechAnalyzer analyzer(decoder.sampleRate(), decoder.channels());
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
