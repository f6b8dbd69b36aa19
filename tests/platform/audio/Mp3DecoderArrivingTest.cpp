// A recording decoded while its bytes still arrive: the decoder never asks for a byte past the
// stored edge, waits there instead of ending, and the PCM is the same as decoding the whole.
#include "platform/audio/Mp3Decoder.h"

#include "platform/audio/ArrivalFixture.h"
#include "platform/audio/AudioFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace varelta;
using namespace varelta::testing;

namespace {

std::vector<std::int16_t> readAvailable(Mp3Decoder& decoder) {
    std::vector<std::int16_t> out;
    std::vector<char> buffer(16 * 1024);
    while (std::size_t n = decoder.read(buffer.data(), buffer.size())) {
        const auto* s = reinterpret_cast<const std::int16_t*>(buffer.data());
        out.insert(out.end(), s, s + n / 2);
    }
    return out;
}

struct Fixture {
    const char* name;
    QByteArray bytes;
};

std::vector<Fixture> fixtures() {
    return {{"VBR with a Xing header", vbrFixture()},
            {"CBR mono, 40 s", repeatedFrames(cbrSample("S-1-1"), 1800)},
            {"MPEG 2 VBR speech", readFile(repoPath(QStringLiteral("tests/fixtures/quiet-onsets-16k.mp3")))}};
}

} // namespace

TEST(Mp3DecoderArrivingTest, DecodingAsTheBytesArriveWaitsAtTheEdgeAndGivesTheWholesPcm) {
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.name);
        ASSERT_GT(f.bytes.size(), 12000);
        const Pcm reference = decodeAll(blobOf(f.bytes));
        Arrival a;
        a.bytes = f.bytes;
        a.stored = 6000;
        std::unique_ptr<Mp3Decoder> decoder = Mp3Decoder::open(a.source(), a.arriving(reference.frames()));
        ASSERT_NE(decoder, nullptr);
        std::vector<std::int16_t> pcm;
        int waits = 0;
        // Arrives in uneven steps that end inside frames.
        for (std::uint64_t step = 3001; a.stored < static_cast<std::uint64_t>(f.bytes.size());
             step = step * 3 / 2 % 40000 + 2000) {
            const std::vector<std::int16_t> got = readAvailable(*decoder);
            pcm.insert(pcm.end(), got.begin(), got.end());
            ASSERT_FALSE(decoder->atEnd()) << "ended at " << a.stored << " of " << f.bytes.size();
            ASSERT_TRUE(decoder->waiting());
            waits += 1;
            EXPECT_LE(a.furthestRead.load(), a.stored.load());
            a.stored = std::min<std::uint64_t>(a.stored + step, static_cast<std::uint64_t>(f.bytes.size()));
        }
        const std::vector<std::int16_t> rest = readAvailable(*decoder);
        pcm.insert(pcm.end(), rest.begin(), rest.end());
        EXPECT_TRUE(decoder->atEnd());
        EXPECT_FALSE(decoder->waiting());
        EXPECT_GE(waits, 2);
        EXPECT_EQ(a.readsPastEdge.load(), 0);
        ASSERT_EQ(pcm.size(), reference.samples.size());
        EXPECT_TRUE(pcm == reference.samples);
    }
}

TEST(Mp3DecoderArrivingTest, ASeekPastTheEdgeWaitsThereAndThenPlaysFromItsPlace) {
    const Fixture longer[] = {{"CBR mono, 40 s", repeatedFrames(cbrSample("S-1-1"), 1800)},
                              {"VBR stereo, 40 s", repeatedFrames(vbrFixture(), 1500)}};
    for (const Fixture& f : longer) {
        SCOPED_TRACE(f.name);
        const Pcm reference = decodeAll(blobOf(f.bytes));
        Arrival a;
        a.bytes = f.bytes;
        a.stored = static_cast<std::uint64_t>(f.bytes.size()) / 5;
        std::unique_ptr<Mp3Decoder> decoder = Mp3Decoder::open(a.source(), a.arriving(reference.frames()));
        ASSERT_NE(decoder, nullptr);
        const std::int64_t target = reference.frames() * 3 / 5;
        ASSERT_TRUE(decoder->seekSample(target));
        char buffer[4096];
        EXPECT_EQ(decoder->read(buffer, sizeof buffer), 0u);
        EXPECT_TRUE(decoder->waiting());
        EXPECT_FALSE(decoder->atEnd());
        EXPECT_LE(a.furthestRead.load(), a.stored.load());
        // A seek inside the stored part plays at once.
        const std::int64_t near = reference.frames() / 20;
        ASSERT_TRUE(decoder->seekSample(near));
        ASSERT_GT(decoder->read(buffer, sizeof buffer), 0u);
        ASSERT_TRUE(decoder->seekSample(target));
        a.stored = static_cast<std::uint64_t>(f.bytes.size());
        const std::vector<std::int16_t> got = readAvailable(*decoder);
        const std::size_t at = static_cast<std::size_t>(target * reference.channels);
        ASSERT_EQ(got.size(), reference.samples.size() - at);
        EXPECT_TRUE(
            samePcm(got.data(), reference.samples.data() + at, std::min<std::size_t>(got.size(), 20000)));
        EXPECT_EQ(a.readsPastEdge.load(), 0);
    }
}
