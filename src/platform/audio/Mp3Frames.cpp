#include "platform/audio/Mp3Frames.h"

#include <array>
#include <cstring>

namespace varelta {

namespace {

// mpg123 counts this many samples of decoder delay beyond the encoder's, as LAME reckons it.
constexpr std::int64_t DECODER_DELAY = 529;

// Reads the stream in large blocks, so walking tens of thousands of headers costs a few reads.
class Cursor {
public:
    explicit Cursor(data::ByteReader& reader) : _reader(reader), _size(reader.size()) {}
    std::uint64_t size() const { return _size; }
    // `n` bytes at `offset` (n <= BLOCK), or null past the end.
    const std::uint8_t* at(std::uint64_t offset, std::size_t n) {
        if (offset + n > _size)
            return nullptr;
        if (offset < _start || offset + n > _start + _filled) {
            _start = offset;
            _filled = _reader.readAt(offset, reinterpret_cast<std::byte*>(_block.data()), BLOCK);
            if (n > _filled)
                return nullptr;
        }
        return _block.data() + (offset - _start);
    }

private:
    static constexpr std::size_t BLOCK = 256 * 1024;
    data::ByteReader& _reader;
    std::uint64_t _size;
    std::vector<std::uint8_t> _block = std::vector<std::uint8_t>(BLOCK);
    std::uint64_t _start = 0;
    std::size_t _filled = 0;
};

struct Header {
    int version = 0; // 1: MPEG 1, 2: MPEG 2, 25: MPEG 2.5
    int sampleRate = 0;
    int channels = 0;
    int samplesPerFrame = 0;
    std::uint32_t size = 0;
    bool crc = false;
    std::uint32_t sideSize = 0;
};

std::optional<Header> parseHeader(const std::uint8_t* b) {
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int versionBits = (b[1] >> 3) & 3;
    const int layerBits = (b[1] >> 1) & 3;
    const int bitrateIndex = b[2] >> 4;
    const int rateIndex = (b[2] >> 2) & 3;
    if (versionBits == 1 || layerBits != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    static constexpr int BITRATES_1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr int BITRATES_2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static constexpr int RATES_1[] = {44100, 48000, 32000};
    Header h;
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h.sampleRate = RATES_1[rateIndex] / (h.version == 1 ? 1 : h.version == 2 ? 2 : 4);
    const int kbps = (h.version == 1 ? BITRATES_1 : BITRATES_2)[bitrateIndex];
    h.samplesPerFrame = h.version == 1 ? 1152 : 576;
    const int padding = (b[2] >> 1) & 1;
    h.size = static_cast<std::uint32_t>(h.samplesPerFrame / 8 * kbps * 1000 / h.sampleRate + padding);
    h.channels = (b[3] >> 6) == 3 ? 1 : 2;
    h.crc = (b[1] & 1) == 0;
    h.sideSize = h.version == 1 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
    if (h.size < 4 + (h.crc ? 2 : 0) + h.sideSize)
        return std::nullopt;
    return h;
}

bool sameStream(const Header& a, const Header& b) {
    return a.version == b.version && a.sampleRate == b.sampleRate;
}

std::uint64_t id3v2Size(Cursor& in) {
    const std::uint8_t* b = in.at(0, 10);
    if (!b || std::memcmp(b, "ID3", 3) != 0)
        return 0;
    const std::uint64_t size = (std::uint64_t(b[6] & 0x7F) << 21) | (std::uint64_t(b[7] & 0x7F) << 14) |
                               (std::uint64_t(b[8] & 0x7F) << 7) | std::uint64_t(b[9] & 0x7F);
    const bool footer = (b[5] & 0x10) != 0;
    return 10 + size + (footer ? 10 : 0);
}

// The encoder delay of an Info frame's LAME tag (-1 when it has none), or none when the frame is no
// Info frame.
std::optional<std::int64_t> infoDelay(Cursor& in, const Mp3Frames::Frame& frame) {
    const std::uint8_t* f = in.at(frame.offset, frame.size);
    if (!f)
        return std::nullopt;
    const std::uint32_t at = frame.sideOffset + frame.sideSize;
    if (at + 8 > frame.size || (std::memcmp(f + at, "Xing", 4) != 0 && std::memcmp(f + at, "Info", 4) != 0))
        return std::nullopt;
    const std::uint32_t flags = (std::uint32_t(f[at + 4]) << 24) | (std::uint32_t(f[at + 5]) << 16) |
                                (std::uint32_t(f[at + 6]) << 8) | f[at + 7];
    std::uint32_t lame = at + 8 + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) +
                         ((flags & 8) ? 4 : 0);
    // The LAME extension: a 9-byte version, then 12 bytes of gains and flags, then the delay.
    if (lame + 24 > frame.size ||
        (std::memcmp(f + lame, "LAME", 4) != 0 && std::memcmp(f + lame, "Lavc", 4) != 0 &&
         std::memcmp(f + lame, "Lavf", 4) != 0))
        return std::int64_t{-1};
    const std::uint8_t* d = f + lame + 21;
    return (std::int64_t(d[0]) << 4) | (d[1] >> 4);
}

} // namespace

std::uint16_t Mp3Frames::crcOf(const std::uint8_t* frame, std::uint32_t sideOffset, std::uint32_t sideSize) {
    std::uint16_t crc = 0xFFFF;
    auto feed = [&crc](std::uint8_t byte) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = (crc & 0x8000) != 0;
            const bool in = ((byte >> bit) & 1) != 0;
            crc = static_cast<std::uint16_t>(crc << 1);
            if (top != in)
                crc ^= 0x8005;
        }
    };
    feed(frame[2]);
    feed(frame[3]);
    for (std::uint32_t i = 0; i < sideSize; ++i)
        feed(frame[sideOffset + i]);
    return crc;
}

std::optional<Mp3Frames> Mp3Frames::read(data::ByteReader& reader) {
    Cursor in(reader);
    std::uint64_t offset = id3v2Size(in);
    // The first frame: the first header followed by another of the same stream (a lone 0xFFE in a
    // tag's padding is no frame).
    std::optional<Header> first;
    for (; offset + 4 <= in.size(); ++offset) {
        const std::uint8_t* b = in.at(offset, 4);
        if (!b)
            return std::nullopt;
        first = parseHeader(b);
        if (!first)
            continue;
        const std::uint8_t* next = in.at(offset + first->size, 4);
        const auto second = next ? parseHeader(next) : std::nullopt;
        if (second && sameStream(*first, *second))
            break;
        if (!next && offset + first->size == in.size())
            break; // a stream of one frame
        first.reset();
    }
    if (!first)
        return std::nullopt;

    Mp3Frames result;
    result.sampleRate = first->sampleRate;
    result.channels = first->channels;
    result.samplesPerFrame = first->samplesPerFrame;
    bool firstFrame = true;
    while (const std::uint8_t* b = in.at(offset, 6)) {
        const auto h = parseHeader(b);
        if (!h || !sameStream(*h, *first) || offset + h->size > in.size())
            break;
        Frame frame;
        frame.offset = offset;
        frame.size = h->size;
        frame.protectedByCrc = h->crc;
        frame.sideOffset = 4 + (h->crc ? 2 : 0);
        frame.sideSize = h->sideSize;
        const std::uint8_t* side = in.at(offset + frame.sideOffset, 2);
        if (!side)
            break;
        frame.mainDataBegin = h->version == 1 ? ((std::uint32_t(side[0]) << 1) | (side[1] >> 7)) : side[0];
        offset += h->size;
        if (firstFrame) {
            firstFrame = false;
            if (const auto delay = infoDelay(in, frame)) {
                result.gaplessDelay = *delay >= 0 ? *delay + DECODER_DELAY : 0;
                continue;
            }
        }
        result.frames.push_back(frame);
    }
    if (result.frames.empty())
        return std::nullopt;
    return result;
}

} // namespace varelta
