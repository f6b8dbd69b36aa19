// Seeks into low bit-rate MPEG 2 VBR speech, where a loud frame right after a silent stretch takes
// most of its data from the bit reservoir of many tiny frames before it.
#include "platform/audio/Mp3Decoder.h"

#include "platform/audio/AudioFixtures.h"
#include "platform/audio/Mp3Sound.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace varelta;
using namespace varelta::testing;

namespace {

// Where the reference turns from silence to speech: the first sample of a loud block (peak above
// `loud`) that follows a block that is all but silent.
std::vector<std::int64_t> quietToLoudOnsets(const Pcm& pcm, std::int64_t block) {
    std::vector<std::int64_t> onsets;
    auto peak = [&](std::int64_t from) {
        int p = 0;
        for (std::int64_t i = from * pcm.channels; i < (from + block) * pcm.channels; ++i)
            p = std::max(p, std::abs(int(pcm.samples[static_cast<std::size_t>(i)])));
        return p;
    };
    for (std::int64_t at = block; at + block <= pcm.frames(); at += 32)
        if (peak(at - block) < 200 && peak(at) > 4000) {
            onsets.push_back(at);
            at += pcm.rate / 2; // one onset per burst
        }
    return onsets;
}

TEST(Mp3DecoderTest, ASeekJustBeforeALoudFrameAfterSilenceDecodesAsFromTheStart) {
    struct Case {
        const char* fixture;
        int rate;
    };
    const Case cases[] = {
        {"tests/fixtures/quiet-onsets-16k.mp3", 16000},
        {"tests/fixtures/quiet-onsets-22k.mp3", 22050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const data::Blob blob = blobOf(readFile(repoPath(QLatin1String(c.fixture))));
        ASSERT_GT(blob.size(), 0u);
        const Pcm reference = decodeAll(blob);
        ASSERT_EQ(reference.rate, c.rate);
        std::shared_ptr<Mp3Sound> sound = Mp3Sound::load(blob);
        ASSERT_NE(sound, nullptr);
        const std::int64_t frame = 576; // samples of an MPEG 2 layer III frame
        const std::vector<std::int64_t> onsets = quietToLoudOnsets(reference, frame);
        ASSERT_GE(onsets.size(), 3u) << "every speech burst after a silent stretch";
        int worst = 0;
        std::string where;
        for (const std::int64_t onset : onsets) {
            // From two frames before the onset to one after, across frame boundaries.
            for (std::int64_t at = onset - 2 * frame; at < onset + frame; at += 97) {
                std::unique_ptr<Mp3Decoder> decoder = sound->decoderAt(at);
                ASSERT_NE(decoder, nullptr) << at;
                const std::int64_t count = std::min<std::int64_t>(4 * frame, reference.frames() - at);
                std::vector<std::int16_t> got(static_cast<std::size_t>(count * reference.channels));
                ASSERT_EQ(decoder->read(reinterpret_cast<char*>(got.data()), got.size() * 2), got.size() * 2) << at;
                for (std::size_t i = 0; i < got.size(); ++i) {
                    const int difference = std::abs(got[i] - reference.samples[static_cast<std::size_t>(at * reference.channels) + i]);
                    if (difference > worst) {
                        worst = difference;
                        where = "a seek to " + std::to_string(at) + " (onset " + std::to_string(onset) + ")";
                    }
                }
            }
        }
        EXPECT_LE(worst, 1) << "differs by " << worst << " after " << where;
    }
}

} // namespace
