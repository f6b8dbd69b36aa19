#include "platform/audio/Mp3Sound.h"

#include "platform/audio/AudioFixtures.h"
#include "platform/audio/Mp3Decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace varelta;
using namespace varelta::testing;

namespace {

TEST(Mp3SoundTest, LengthIsExactFromTheFullScan) {
    struct Case {
        const char* name;
        QByteArray bytes;
        std::int64_t samples; // known from the encoder's input
        int rate;
    };
    const std::vector<Case> cases = {
        // 4 s cut by sox; the LAME tag's delay and padding make the length exact.
        {"VBR with a LAME tag", vbrFixture(), 4 * 44100, 44100},
        // A plain stream without any tag: VBR frames, so only counting them gives the length.
        {"VBR frames without a tag", repeatedFrames(vbrFixture(), 300), 300 * 1152, 44100},
        {"CBR frames without a tag", repeatedFrames(cbrSample("S-1-1"), 500), 500 * 576, 22050},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.name;
        std::shared_ptr<Mp3Sound> sound = Mp3Sound::load(blobOf(c.bytes));
        ASSERT_NE(sound, nullptr) << c.name;
        EXPECT_EQ(sound->lengthSamples(), c.samples) << c.name;
        EXPECT_EQ(sound->sampleRate(), c.rate) << c.name;
        EXPECT_DOUBLE_EQ(sound->length(), c.samples * 1000.0 / c.rate) << c.name;
        // The decoder gives exactly as many samples as the length says.
        EXPECT_EQ(decodeAll(blobOf(c.bytes)).frames(), c.samples) << c.name;
    }
}

TEST(Mp3SoundTest, BytesThatAreNoMp3GiveNoSound) {
    std::mt19937 random(7);
    QByteArray noise(64 * 1024, '\0');
    for (char& b : noise)
        b = static_cast<char>(random());
    const QByteArray sample = cbrSample("Y-1-1");
    const auto* h = reinterpret_cast<const unsigned char*>(sample.constData());
    const int tagEnd = 10 + (h[6] << 21 | h[7] << 14 | h[8] << 7 | h[9]);
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"text", QByteArray("This is no recording at all, only some words.").repeated(200)},
        {"zeros", QByteArray(100000, '\0')},
        {"noise", noise},
        {"only the ID3 tag of a recording", sample.left(tagEnd)},
        {"the tag and half a frame", sample.left(tagEnd + 40)},
        {"a single frame header", QByteArray("\xFF\xF3\x64\xC4", 4)},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_EQ(Mp3Sound::load(blobOf(bytes)), nullptr) << name;
}

TEST(Mp3SoundTest, DamagedRecordingsPlayWhatTheyHold) {
    const QByteArray whole = repeatedFrames(cbrSample("S-1-1"), 200);
    QByteArray cutInAFrame = whole.left(whole.size() / 2 + 37);
    QByteArray holed = whole;
    holed.replace(whole.size() / 3, 5000, QByteArray(5000, '\x55'));
    for (const auto& [name, bytes] : {std::pair{"cut inside a frame", cutInAFrame}, std::pair{"a hole", holed}}) {
        std::shared_ptr<Mp3Sound> sound = Mp3Sound::load(blobOf(bytes));
        ASSERT_NE(sound, nullptr) << name;
        EXPECT_GT(sound->lengthSamples(), 50 * 576) << name;
        EXPECT_LE(sound->lengthSamples(), 200 * 576) << name;
        // Decoding to the end neither hangs nor reads past the bytes.
        EXPECT_GT(decodeAll(blobOf(bytes)).frames(), 50 * 576) << name;
    }
}

// A decoder placed at a sample gives what decoding from the start gives there, also in VBR frames
// where no byte offset can be computed from the time.
TEST(Mp3SoundTest, DecoderAtASampleMatchesTheDecodeFromTheStart) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"VBR with a LAME tag", vbrFixture()},
        {"VBR frames without a tag", repeatedFrames(vbrFixture(), 600)},
        {"CBR", repeatedFrames(cbrSample("S-1-1"), 600)},
        {"CBR with ID3 and Info tags", cbrSample("S-1-1")},
    };
    for (const Case& c : cases) {
        const data::Blob blob = blobOf(c.bytes);
        const Pcm reference = decodeAll(blob);
        std::shared_ptr<Mp3Sound> sound = Mp3Sound::load(blob);
        ASSERT_NE(sound, nullptr) << c.name;
        const std::int64_t last = sound->lengthSamples();
        std::vector<std::int64_t> points = {0, 1, 575, 1153, last - 700};
        // Every frame offset and reservoir depth comes up somewhere on this walk.
        for (std::int64_t at = 997; at < last - 700; at += 997)
            points.push_back(at);
        for (std::int64_t at : points) {
            std::unique_ptr<Mp3Decoder> decoder = sound->decoderAt(at);
            ASSERT_NE(decoder, nullptr) << c.name << " at " << at;
            std::vector<std::int16_t> got(static_cast<std::size_t>(600 * reference.channels));
            const std::size_t n = decoder->read(reinterpret_cast<char*>(got.data()), got.size() * 2);
            ASSERT_EQ(n, got.size() * 2) << c.name << " at " << at;
            EXPECT_TRUE(samePcm(got.data(), reference.samples.data() + at * reference.channels, got.size()))
                << c.name << " at " << at;
        }
        // At the very end nothing is left.
        std::unique_ptr<Mp3Decoder> atEnd = sound->decoderAt(last);
        ASSERT_NE(atEnd, nullptr) << c.name;
        char buffer[4096];
        EXPECT_EQ(atEnd->read(buffer, sizeof buffer), 0u) << c.name;
    }
}

} // namespace
