#pragma once

#include "platform/audio/PcmStage.h"
#include "platform/audio/SpeechAnalyzer.h"

#include <memory>
#include <vector>

namespace varelta {

// Shortens long pauses by leaving out their middles, with short fades on both sides of each cut,
// and tells which recording sample each sample it hands out is, so positions stay in recording
// time. The speech around a pause is never touched: at least EDGE_MS of the pause next to it stays.
class PauseSkipper : public PcmStage {
public:
    static constexpr int FADE_MS = 10;
    static constexpr int EDGE_MS = 100;

    // The parts of `pauses` to leave out so that each longer than `overMs` lasts `toMs`: its middle,
    // keeping half of `toMs` (never less than EDGE_MS) at each end.
    static std::vector<SampleRange> cutsFor(const std::vector<SampleRange>& pauses, int sampleRate,
                                            int overMs, int toMs);
    // Samples the cuts leave out from `from` on.
    static std::int64_t cutSamples(const std::vector<SampleRange>& cuts, std::int64_t from = 0);

    // Reads `source`, which starts at recording sample `start`, leaving out `cuts` (sorted).
    PauseSkipper(std::unique_ptr<PcmStage> source, int sampleRate, int channels, std::int64_t start,
                 std::vector<SampleRange> cuts);

    std::size_t pull(std::int16_t* out, std::size_t maxFrames) override;
    // The recording sample of the `handed`-th sample handed out from the start.
    std::int64_t recordingSampleAt(std::int64_t handed) const;

private:
    double fadeAt(std::int64_t sample) const;

    std::unique_ptr<PcmStage> _source;
    int _channels;
    std::int64_t _fade;
    std::int64_t _start;
    // The cuts after the start, the first clipped to it.
    std::vector<SampleRange> _cuts;
    std::size_t _next = 0;
    std::int64_t _at;
    std::vector<std::int16_t> _buffer;
};

} // namespace varelta
