#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varelta {

// A level as a 16-bit sample: held to the sample's range, then rounded as std::lrint rounds (to
// the nearest, ties to even), without the library call lrint is where errno may be set.
inline std::int16_t toSample(double v) {
    v = std::clamp(v, -32768.0, 32767.0);
#if defined(__SSE2__)
    return static_cast<std::int16_t>(_mm_cvtsd_si32(_mm_set_sd(v)));
#else
    return static_cast<std::int16_t>(std::lrint(v));
#endif
}

// One stage of the sound path before the stretch: it hands out interleaved 16-bit PCM as asked,
// pulling what it needs from the stage before it (the first pulls from the decoder).
class PcmStage {
public:
    virtual ~PcmStage() = default;
    // Up to `maxFrames` frames into `out`; 0 only at the end.
    virtual std::size_t pull(std::int16_t* out, std::size_t maxFrames) = 0;
    // Passes over the next `frames` frames without handing them out, when that is cheaper than
    // reading them (a seek of the decoder); false, having moved nothing, when it is not.
    virtual bool skip(std::size_t frames) {
        (void)frames;
        return false;
    }
};

} // namespace varelta
