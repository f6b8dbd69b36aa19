#include "listening/StreamLength.h"

namespace varelta {

namespace {

// A frame header's fields; valid() is false for bytes that are no header.
struct FrameHeader {
    bool mpeg1 = false;
    int layer = 0; // 1, 2 or 3
    int bitrate = 0;
    int sampleRate = 0;
    bool mono = false;
    int bytes = 0;

    bool valid() const { return bytes > 0; }
    int samplesPerFrame() const { return layer == 1 ? 384 : (layer == 2 || mpeg1) ? 1152 : 576; }
};

FrameHeader parseHeader(const unsigned char* h) {
    FrameHeader f;
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return f;
    const int version = (h[1] >> 3) & 3; // 0: 2.5, 2: 2, 3: 1
    const int layerBits = (h[1] >> 1) & 3;
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return f;
    static const int rates[3] = {44100, 48000, 32000};
    static const int kbps[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    f.mpeg1 = version == 3;
    f.layer = 4 - layerBits;
    f.sampleRate = rates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    f.bitrate = kbps[f.mpeg1 ? 0 : 1][f.layer - 1][bitrateIndex] * 1000;
    f.mono = (h[3] >> 6) == 3;
    const int padding = (h[2] >> 1) & 1;
    if (f.layer == 1)
        f.bytes = (12 * f.bitrate / f.sampleRate + padding) * 4;
    else
        f.bytes = ((f.layer == 3 && !f.mpeg1) ? 72 : 144) * f.bitrate / f.sampleRate + padding;
    return f;
}

std::uint32_t bigEndian(const QByteArray& b, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Where the audio starts: after an ID3v2 tag (and its footer), when there is one.
qsizetype afterTag(const QByteArray& head) {
    if (head.size() < 10 || !head.startsWith("ID3"))
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(head.constData());
    const qsizetype size = (qsizetype{p[6]} & 0x7F) << 21 | (qsizetype{p[7]} & 0x7F) << 14 |
                           (qsizetype{p[8]} & 0x7F) << 7 | (qsizetype{p[9]} & 0x7F);
    return 10 + size + ((p[5] & 0x10) ? 10 : 0);
}

// The first frame: a header whose next frame begins with a header too, so that a stray sync
// word in a tag's padding is not taken for one.
qsizetype firstFrame(const QByteArray& head, qsizetype from, FrameHeader* frame) {
    const auto* p = reinterpret_cast<const unsigned char*>(head.constData());
    for (qsizetype at = from; at + 4 <= head.size(); ++at) {
        const FrameHeader f = parseHeader(p + at);
        if (!f.valid())
            continue;
        const qsizetype next = at + f.bytes;
        if (next + 4 <= head.size() && !parseHeader(p + next).valid())
            continue;
        *frame = f;
        return at;
    }
    return -1;
}

} // namespace

std::optional<StreamLength> StreamLength::of(const QByteArray& head, std::int64_t wholeBytes) {
    FrameHeader f;
    const qsizetype at = firstFrame(head, afterTag(head), &f);
    if (at < 0)
        return std::nullopt;
    StreamLength length;
    length.sampleRate = f.sampleRate;
    length.audioStart = at;
    if (f.layer == 3) {
        const qsizetype xing = at + 4 + (f.mpeg1 ? (f.mono ? 17 : 32) : (f.mono ? 9 : 17));
        if (xing + 12 <= head.size()) {
            const QByteArray tag = head.mid(xing, 4);
            if ((tag == "Xing" || tag == "Info") && (bigEndian(head, xing + 4) & 1)) {
                length.samples = std::int64_t{bigEndian(head, xing + 8)} * f.samplesPerFrame();
                length.exact = length.samples > 0;
            }
        }
        const qsizetype vbri = at + 4 + 32;
        if (!length.exact && vbri + 18 <= head.size() && head.mid(vbri, 4) == "VBRI") {
            length.samples = std::int64_t{bigEndian(head, vbri + 14)} * f.samplesPerFrame();
            length.exact = length.samples > 0;
        }
    }
    if (!length.exact) {
        if (wholeBytes <= at)
            return std::nullopt;
        // Constant bit rate taken for the whole: approximate for VBR, and the screen says so.
        const double seconds = static_cast<double>(wholeBytes - at) * 8.0 / f.bitrate;
        length.samples = static_cast<std::int64_t>(seconds * f.sampleRate);
    }
    return length;
}

std::int64_t StreamLength::bytesPerSecond(const QByteArray& head) {
    FrameHeader f;
    return firstFrame(head, afterTag(head), &f) < 0 ? 0 : f.bitrate / 8;
}

} // namespace varelta
