#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace varelta {

class Mp3Decoder;

// A run of recording samples (per channel), end exclusive.
struct SampleRange {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t length() const { return end - start; }
    bool operator==(const SampleRange&) const = default;
};

// What a recording's whole PCM says about its speech: where it pauses and how loud it is.
struct SpeechProfile {
    int sampleRate = 0;
    std::int64_t lengthSamples = 0;
    // Integrated loudness (LUFS) and true peak (dBTP) by ITU-R BS.1770 / EBU R128; a recording of
    // silence alone has no loudness, -inf.
    double loudness = 0;
    double truePeak = 0;
    // The level its speech reaches (dBFS of the louder blocks), that pauses are measured against.
    double speechLevel = 0;
    // The gain (dB) that brings it to the level asked of setEvenLevel() with a limiter holding its
    // samples under the ceiling: the loudness the limiter takes is made up (see evenGain()).
    double evenGain = 0;
    // Runs below PAUSE_BELOW_SPEECH_DB under the speech level of at least MIN_PAUSE_MS, in order.
    std::vector<SampleRange> pauses;
};

// Reads a recording's PCM in order and finds its pauses and its loudness; the loudness comes from
// libebur128. Pauses are found only once the whole is known, since they are relative to the
// recording's own speech level.
class SpeechAnalyzer {
public:
    // A pause is quieter than the speech level by this much...
    static constexpr double PAUSE_BELOW_SPEECH_DB = 35;
    // ...and at least this long; shorter gaps are the breath between words.
    static constexpr int MIN_PAUSE_MS = 200;
    // The level is measured in blocks this long: the pauses' edges lie on them.
    static constexpr int BLOCK_MS = 5;

    SpeechAnalyzer(int sampleRate, int channels);
    ~SpeechAnalyzer();
    SpeechAnalyzer(const SpeechAnalyzer&) = delete;
    SpeechAnalyzer& operator=(const SpeechAnalyzer&) = delete;

    // The level and sample ceiling that SpeechProfile::evenGain aims at; -16 LUFS under -2 dBFS
    // unless set.
    void setEvenLevel(double targetLufs, double ceilingDb);
    // At most this much is added for what the limiter takes.
    static constexpr double MAX_MAKE_UP_DB = 6;

    // Takes the next `frames` frames of interleaved 16-bit PCM.
    void add(const std::int16_t* pcm, std::size_t frames);
    SpeechProfile finish();

    // Decodes the whole of `decoder` from where it stands and analyses it; nullopt when `cancelled`
    // says so between two reads, or the stream has no sample.
    static std::optional<SpeechProfile> analyse(Mp3Decoder& decoder,
                                                const std::function<bool()>& cancelled = {},
                                                double targetLufs = -16, double ceilingDb = -2);

    // The true peak's oversampling is the dearest part: a stretch of PCM whose samples stay this far
    // (3 dB) under the loudest sample so far cannot hold the recording's true peak, and is left out.
    static constexpr float TRUE_PEAK_SKIP_BELOW = 0.7079f;
    static constexpr std::size_t TRUE_PEAK_LEAD_FRAMES = 64;

private:
    void closeBlock();
    void measureTruePeak(const std::int16_t* pcm, std::size_t frames, float chunkPeak);
    // Estimates, from the blocks' energies and peaks, the gain that reaches the target level once
    // a limiter like LoudnessLeveler has held the peaks: each block's gain is what its peak allows,
    // coming back as slowly as the limiter's does, and the loss is the energy it takes from the
    // speech.
    double evenGain(double loudness, double speechLevel) const;

    // The library's measurement state (its header stays out of ours).
    void* _loudness = nullptr;
    void* _truePeak = nullptr;
    bool _truePeakGap = false;
    double _truePeakSoFar = 0;
    float _loudestSample = 0;
    std::vector<std::int16_t> _before;
    int _rate;
    int _channels;
    std::int64_t _blockFrames;
    std::int64_t _frames = 0;
    // The running block: its sum of squares and frames so far.
    double _sum = 0;
    std::int64_t _inBlock = 0;
    // Each block's mean square, of the louder channel's.
    std::vector<float> _blocks;
    // Each block's largest sample, as a share of full scale.
    std::vector<float> _peaks;
    float _peak = 0;
    double _targetLufs = -16;
    double _ceilingDb = -2;
    std::vector<double> _channelSums;
};

} // namespace varelta
