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

    // Takes the next `frames` frames of interleaved 16-bit PCM.
    void add(const std::int16_t* pcm, std::size_t frames);
    SpeechProfile finish();

    // Decodes the whole of `decoder` from where it stands and analyses it; nullopt when `cancelled`
    // says so between two reads, or the stream has no sample.
    static std::optional<SpeechProfile> analyse(Mp3Decoder& decoder,
                                                const std::function<bool()>& cancelled = {});

private:
    void closeBlock();

    // The library's measurement state (its header stays out of ours).
    void* _loudness = nullptr;
    int _rate;
    int _channels;
    std::int64_t _blockFrames;
    std::int64_t _frames = 0;
    // The running block: its sum of squares and frames so far.
    double _sum = 0;
    std::int64_t _inBlock = 0;
    // Each block's mean square, of the louder channel's.
    std::vector<float> _blocks;
    std::vector<double> _channelSums;
};

} // namespace varelta
