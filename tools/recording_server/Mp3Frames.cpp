/*
 * Cuts the sound frames out of an MP3 file by walking from header to header. parse skips a leading
 * ID3v2 tag, searches for a position where two headers follow each other, then steps on by each
 * frame's computed length until something else turns up. The kept bytes are one contiguous slice,
 * and the playing time comes from the samples counted on the way.
 */
#include "Mp3Frames.h"

namespace varelta::recordings {

namespace {

struct Header {
    int length = 0; // bytes of the whole frame; 0 when no valid header
    int samples = 0;
    int rate = 0;
};

// Reserved versions and rates, other layers, and the free and forbidden bitrate indexes give an
// empty Header. For the bytes FF FB 90 the result is 128 kbit/s at 44100 Hz: 144 * 128000 / 44100
// is 417 bytes, or 418 with the padding bit set.
Header readHeader(const unsigned char* p, qsizetype available) {
    if (available < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return {};
    const int version = (p[1] >> 3) & 3; // 0: 2.5, 2: 2, 3: 1
    const int layer = (p[1] >> 1) & 3;   // 1: Layer III
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return {};
    static const int bitratesV1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int bitratesV2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int ratesV1[] = {44100, 48000, 32000};
    const bool v1 = version == 3;
    const int bitrate = (v1 ? bitratesV1 : bitratesV2)[bitrateIndex] * 1000;
    const int rate = ratesV1[rateIndex] / (v1 ? 1 : version == 2 ? 2 : 4);
    const int padding = (p[2] >> 1) & 1;
    const int length = (v1 ? 144 : 72) * bitrate / rate + padding;
    return {length, v1 ? 1152 : 576, rate};
}

// The first frame of an encoder often carries stream information ("Xing" or "Info") instead of sound.
bool isInfoFrame(const unsigned char* p, int length) {
    // The marker follows the side information, at most 36 bytes into the frame, so 64 bytes are
    // enough; the minimum keeps the view inside a shorter frame.
    const QByteArray head(reinterpret_cast<const char*>(p), qMin(length, 64));
    return head.contains("Xing") || head.contains("Info");
}

qsizetype skipId3v2(const QByteArray& file) {
    if (file.size() < 10 || !file.startsWith("ID3"))
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(file.constData());
    // Each size byte carries seven bits: 0, 0, 2, 1 means 2 * 128 + 1 = 257, so the sound starts
    // at 267 without a footer. A result past the end of the file makes parse return no frames.
    const qsizetype size = (qsizetype(p[6] & 0x7F) << 21) | ((p[7] & 0x7F) << 14) | ((p[8] & 0x7F) << 7) | (p[9] & 0x7F);
    const bool footer = p[5] & 0x10;
    return 10 + size + (footer ? 10 : 0);
}

} // namespace

Mp3Frames Mp3Frames::parse(const QByteArray& file) {
    Mp3Frames result;
    const auto* data = reinterpret_cast<const unsigned char*>(file.constData());
    qsizetype pos = skipId3v2(file);
    // Find the first header that a second one follows, so stray sync bytes do not count.
    while (pos + 4 <= file.size()) {
        const Header h = readHeader(data + pos, file.size() - pos);
        if (h.length > 0 && pos + h.length + 4 <= file.size() && readHeader(data + pos + h.length, 4).length > 0)
            break;
        ++pos;
    }
    qsizetype start = -1;
    qint64 samples = 0;
    int rate = 0;
    bool first = true;
    while (pos + 4 <= file.size()) {
        const Header h = readHeader(data + pos, file.size() - pos);
        if (h.length == 0 || pos + h.length > file.size())
            break; // a tag at the end, or a cut frame
        // Only the first frame can be stream information; since it comes before `start`, leaving
        // it out does not split the slice.
        if (!(first && isInfoFrame(data + pos, h.length))) {
            if (start < 0)
                start = pos;
            ++result.frames;
            samples += h.samples;
            rate = h.rate;
        }
        first = false;
        pos += h.length;
    }
    if (start < 0)
        return {};
    result.bytes = file.mid(start, pos - start);
    // Uses the rate of the last frame for all of them: 100 frames of 1152 samples at 44100 Hz last
    // about 2.61 seconds.
    result.seconds = rate > 0 ? double(samples) / rate : 0.0;
    return result;
}

} // namespace varelta::recordings
