#pragma once

#include "platform/audio/PcmStage.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace varelta {

// A fixed gain with a look-ahead peak limiter: every sample comes out at or below the ceiling,
// the gain falling smoothly before a peak and coming back slowly after it, never clipping. It
// reads LOOKAHEAD_MS ahead of what it hands out, so it adds no delay.
class LoudnessLeveler : public PcmStage {
public:
    static constexpr int LOOKAHEAD_MS = 5;
    static constexpr int RELEASE_MS = 40;

    // `gainDb` applied to all; `ceilingDb` (dBFS, of samples) the limit.
    LoudnessLeveler(std::unique_ptr<PcmStage> source, int sampleRate, int channels, double gainDb,
                    double ceilingDb);

    std::size_t pull(std::int16_t* out, std::size_t maxFrames) override;
    // The gain given to the last sample handed out, as a factor.
    double lastGain() const { return _lastGain; }

private:
    // Reads more from the source into the window; false at its end.
    bool fill();
    // How many of the next frames (at most `most`) no limit can touch, the gain being back at 1.
    std::size_t unlimitedRun(std::size_t most) const;

    std::unique_ptr<PcmStage> _source;
    std::size_t _channels;
    double _gain;
    double _ceiling;
    std::size_t _look;
    double _release;
    bool _ended = false;
    // The gain cannot take any sample over the ceiling.
    bool _plain = false;
    // Rings indexed by frame number (masked): the frames read and gained, not yet handed out, and
    // each one's gain limit.
    std::size_t _mask = 0;
    std::vector<float> _pending;
    std::vector<double> _need;
    std::vector<std::int16_t> _read;
    // The sliding minimum of the limits over the look-ahead: frames and limits, from head to tail.
    std::vector<std::int64_t> _minFrame;
    std::vector<double> _minValue;
    std::uint64_t _minHead = 0;
    std::uint64_t _minTail = 0;
    std::int64_t _nextIn = 0;
    std::int64_t _nextOut = 0;
    // Frames whose limits are in the sliding minimum.
    std::int64_t _windowed = 0;
    // The smoothed limits of the last `_look` frames (a ring), and their sum.
    std::vector<double> _recent;
    std::size_t _recentAt = 0;
    double _recentSum = 0;
    // How many of them are below 1.
    std::int64_t _recentBelow = 0;
    // Frames before `_scannedTo` have been seen to have a limit of 1, up to `_lowAt` where one
    // is below (when it is not behind the next frame out).
    mutable std::int64_t _scannedTo = 0;
    mutable std::int64_t _lowAt = -1;
    double _held = 1;
    double _lastGain = 1;
};

} // namespace varelta
