#pragma once

#include "platform/audio/SpeechAnalyzer.h"

#include <optional>
#include <vector>

namespace varelta {

// What a channel does to the decoded sound before its speed: the parts of pauses it leaves out
// (PauseSkipper) and the gain it gives, limited to a ceiling (LoudnessLeveler). Empty: untouched.
struct SoundShaping {
    // Recording samples left out, sorted.
    std::vector<SampleRange> cuts;
    // The gain in dB; none leaves the level as it is.
    std::optional<double> gainDb;
    // Where the limiter holds the samples (dBFS), when it is needed at all.
    double ceilingDb = 0;
    bool limit = false;

    bool empty() const { return cuts.empty() && !gainDb; }
    bool operator==(const SoundShaping&) const = default;
};

} // namespace varelta
