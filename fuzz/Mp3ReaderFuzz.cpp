// Our mpg123 reader over any bytes: load (the full scan and the length), a seek to a sample the
// bytes choose, and decoding to the end. Nothing may crash, hang or read outside the bytes.
#include "platform/audio/Mp3Decoder.h"
#include "platform/audio/Mp3Sound.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace varelta;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    // The bytes are copied into a block of exactly their size, so reading past it is caught.
    std::vector<std::byte> bytes(size);
    if (size)
        std::memcpy(bytes.data(), data, size);
    const data::Blob blob(std::move(bytes));
    const auto sound = Mp3Sound::load(blob);
    if (!sound)
        return 0;
    if (sound->length() < 0 || sound->lengthSamples() < 0)
        std::abort();
    std::int64_t at = 0;
    if (size >= 4)
        at = (std::int64_t(data[0]) | std::int64_t(data[1]) << 8 | std::int64_t(data[2]) << 16) %
             (sound->lengthSamples() + 1);
    auto decoder = sound->decoderAt(at);
    if (!decoder)
        return 0;
    std::vector<char> pcm(16 * 1024);
    // Bounded: no Layer III frame is shorter than 24 bytes or holds more than 1152 samples, and one
    // output rate for the whole stream resamples a later frame at most 6 times (8 to 48 kHz), so a
    // decoder that yields more than that from these bytes is looping. (The scanned length is no bound:
    // it counts each frame at its own rate.)
    const std::int64_t limit =
        (std::int64_t(size) / 24 + 2) * 1152 * 6 * std::max(1, decoder->channels()) * 2 +
        std::int64_t(pcm.size());
    std::int64_t total = 0;
    while (std::size_t n = decoder->read(pcm.data(), pcm.size())) {
        total += std::int64_t(n);
        if (total > limit)
            std::abort();
    }
    decoder->seekSample(0);
    decoder->read(pcm.data(), pcm.size());
    return 0;
}
