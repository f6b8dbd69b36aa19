#include "listening/StreamLength.h"

#include <gtest/gtest.h>

using namespace varelta;

namespace {

// MPEG 1 layer III, 128 kbps, 44.1 kHz: 417 bytes a frame, 1152 samples.
QByteArray frame(bool mono = false, const QByteArray& tagAt = {}, int tagOffset = 0) {
    QByteArray f(417, '\0');
    f[0] = char(0xFF);
    f[1] = char(0xFB);
    f[2] = char(0x90);
    f[3] = char(mono ? 0xC0 : 0x00);
    if (!tagAt.isEmpty())
        f.replace(tagOffset, tagAt.size(), tagAt);
    return f;
}

QByteArray bigEndian(quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (24 - 8 * i));
    return b;
}

QByteArray xing(const char* name, quint32 frames, bool withCount = true) {
    return QByteArray(name) + bigEndian(withCount ? 1 : 0) + bigEndian(frames);
}

QByteArray vbri(quint32 frames) {
    return QByteArray("VBRI") + QByteArray(6, '\0') + bigEndian(123456) + bigEndian(frames);
}

QByteArray id3(int size) {
    QByteArray tag("ID3\x04\x00\x00", 6);
    tag += char((size >> 21) & 0x7F);
    tag += char((size >> 14) & 0x7F);
    tag += char((size >> 7) & 0x7F);
    tag += char(size & 0x7F);
    // A sync word in the tag's padding is no frame.
    QByteArray body(size, '\0');
    body[10] = char(0xFF);
    body[11] = char(0xFB);
    body[12] = char(0x90);
    return tag + body;
}

} // namespace

TEST(StreamLengthTest, TheHeadersFrameCountIsExactElseTheSizeAndBitRateEstimateIt) {
    struct Case {
        const char* name;
        QByteArray head;
        std::int64_t wholeBytes;
        bool found;
        bool exact;
        std::int64_t samples;
        std::int64_t audioStart;
    };
    const QByteArray plain = frame() + frame();
    const Case cases[] = {
        {"Xing in stereo", frame(false, xing("Xing", 1000), 36) + frame(), 500000, true, true, 1152000, 0},
        {"Info in mono", frame(true, xing("Info", 77), 21) + frame(true), 500000, true, true, 77 * 1152, 0},
        {"Xing without a frame count", frame(false, xing("Xing", 1000, false), 36) + frame(), 417 * 100, true,
         false, 114936, 0},
        {"VBRI", frame(false, vbri(4321), 36) + frame(), 500000, true, true, 4321 * 1152, 0},
        {"no header: size and bit rate", plain, 417 * 1000, true, false, 1149356, 0},
        {"after an ID3v2 tag", id3(300) + plain, 310 + 417 * 10, true, false, 11494, 310},
        {"no header and no size", plain, 0, false, false, 0, 0},
        {"no frame at all", QByteArray(5000, 'x'), 500000, false, false, 0, 0},
        {"a lone sync word", QByteArray("\xFF\xFB\x90\x00", 4) + QByteArray(600, 'x'), 500000, false, false,
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto length = StreamLength::of(c.head, c.wholeBytes);
        ASSERT_EQ(length.has_value(), c.found);
        if (!length)
            continue;
        EXPECT_EQ(length->exact, c.exact);
        EXPECT_EQ(length->sampleRate, 44100);
        EXPECT_EQ(length->audioStart, c.audioStart);
        // 417 bytes at 128 kbps: the estimate is the size over the nominal rate.
        EXPECT_NEAR(double(length->samples), double(c.samples), c.exact ? 0.0 : 1.0);
    }
    EXPECT_EQ(StreamLength::bytesPerSecond(plain), 16000);
    EXPECT_EQ(StreamLength::bytesPerSecond(QByteArray(100, 'x')), 0);
}
