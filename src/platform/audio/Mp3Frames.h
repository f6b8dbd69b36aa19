#pragma once

#include "data/ByteSource.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace varelta {

// The frames of an MP3 (MPEG 1, 2 or 2.5 Layer III) stream as its bytes hold them, read from the
// headers alone, so a part can be cut out on frame boundaries without decoding. A leading ID3v2 tag
// and the Xing/Info frame are passed over; the Info frame's encoder delay tells where the sample
// count of a gapless decoder (mpg123's, the program's) starts.
struct Mp3Frames {
    struct Frame {
        std::uint64_t offset = 0;
        std::uint32_t size = 0;
        std::uint32_t sideOffset = 0; // from the frame's start: after the header and its checksum
        std::uint32_t sideSize = 0;
        std::uint32_t mainDataBegin = 0; // bytes of earlier frames its main data starts in
        bool protectedByCrc = false;
        // The bytes after the side information, which later frames may borrow (the bit reservoir).
        std::uint32_t mainDataSize() const { return size - sideOffset - sideSize; }
    };

    int sampleRate = 0;
    int channels = 0;
    int samplesPerFrame = 0;
    // The samples a gapless decoder drops at the start: the Info frame's encoder delay and the
    // decoder's own 529; 0 without an Info frame that says.
    std::int64_t gaplessDelay = 0;
    std::vector<Frame> frames; // audio frames only

    // The frames of the stream `reader` holds; none when it holds no Layer III frame. Reading stops
    // at the first bytes that are no frame of the same stream (a closing tag, a cut-off end).
    static std::optional<Mp3Frames> read(data::ByteReader& reader);
    // A frame header's CRC-16 over header bytes 2..3 and the side information, as Layer III has it.
    static std::uint16_t crcOf(const std::uint8_t* frame, std::uint32_t sideOffset, std::uint32_t sideSize);
};

} // namespace varelta
