#pragma once

#include <cstddef>
#include <cstdint>

namespace varelta {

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
