/*
 * Plays a short VBR recording through the channels that a sound hands out, and checks position,
 * end, stop and volume. Apart from the last test, a ManualClock stands in for the audio device:
 * while one exists, play() opens its outputs on it, and sound is heard only as far as advance()
 * lets time pass. It is therefore created before the channel and outlives it. The last test plays
 * in real time through the sink and compares the PCM handed over with a full decode.
 */
#include "platform/audio/SoundChannel.h"

#include "platform/audio/AudioFixtures.h"
#include "platform/audio/AudioSinkOutput.h"
#include "platform/audio/ManualClock.h"
#include "platform/audio/ManualClockOutput.h"
#include "platform/audio/Mp3Sound.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace varelta;
using namespace varelta::testing;

namespace {

std::shared_ptr<Mp3Sound> vbrSound() {
    std::shared_ptr<Mp3Sound> sound = Mp3Sound::load(blobOf(vbrFixture()));
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_NE(sound, nullptr);
    return sound;
}

TEST(SoundChannelTest, PositionIsWhatWasHeardNotWhatWasDecoded) {
    ManualClock clock(/*bufferMs=*/500);
    std::shared_ptr<Mp3Sound> sound = vbrSound();
    std::unique_ptr<SoundChannel> channel = sound->play(1000, 1);
    ASSERT_NE(channel, nullptr);
    ManualClockOutput* out = clock.latest();
    ASSERT_NE(out, nullptr);
    EXPECT_NEAR(channel->position(), 1000, 0.1);
    clock.advance(1200);
    // pulledUSecs counts from the start of the output, not of the recording: 1200 ms heard plus
    // 500 ms of buffer make 1700 ms, while the position is 1000 + 1200 = 2200 ms.
    EXPECT_NEAR(out->pulledUSecs(), 1700000, 100); // the decoder is half a second ahead
    EXPECT_NEAR(channel->position(), 2200, 0.5);
    channel->stop();
    clock.advance(500);
    EXPECT_FALSE(out->isRunning());
    EXPECT_NEAR(channel->position(), 2200, 0.5) << "a stopped channel keeps where it stopped";
}

TEST(SoundChannelTest, EndOfSoundComesOnceWhenTheLastSampleWasHeard) {
    ManualClock clock(/*bufferMs=*/300);
    std::shared_ptr<Mp3Sound> sound = vbrSound();
    // Leaves 1000 ms of the 4 s recording. After 800 ms the 300 ms buffer has asked for 1100 ms,
    // more than there is.
    std::unique_ptr<SoundChannel> channel = sound->play(3000, 1);
    ASSERT_NE(channel, nullptr);
    QSignalSpy complete(channel.get(), &SoundChannel::soundComplete);
    clock.advance(800); // everything is decoded now, but 200 ms still wait in the buffer
    EXPECT_EQ(complete.count(), 0);
    EXPECT_NEAR(channel->position(), 3800, 0.5);
    clock.advance(300);
    EXPECT_EQ(complete.count(), 1);
    // The clock has run 1100 ms since 3000, but the position stops at the length and does not go
    // on to 4100.
    EXPECT_NEAR(channel->position(), sound->length(), 0.5);
    clock.advance(1000);
    EXPECT_EQ(complete.count(), 1);
}

TEST(SoundChannelTest, AStoppedChannelNeverEnds) {
    ManualClock clock;
    std::shared_ptr<Mp3Sound> sound = vbrSound();
    std::unique_ptr<SoundChannel> channel = sound->play(3900, 1);
    ASSERT_NE(channel, nullptr);
    QSignalSpy complete(channel.get(), &SoundChannel::soundComplete);
    channel->stop();
    clock.advance(5000);
    // Runs the event loop, so that a completion that was queued instead of emitted directly would
    // be seen too.
    QTest::qWait(30);
    EXPECT_EQ(complete.count(), 0);
}

TEST(SoundChannelTest, VolumeReachesTheOutputAtStartAndOnEveryChange) {
    ManualClock clock;
    std::shared_ptr<Mp3Sound> sound = vbrSound();
    std::unique_ptr<SoundChannel> channel = sound->play(0, 0.25);
    ASSERT_NE(channel, nullptr);
    EXPECT_DOUBLE_EQ(clock.latest()->volume(), 0.25);
    channel->setVolume(0.8);
    EXPECT_DOUBLE_EQ(clock.latest()->volume(), 0.8);
    EXPECT_DOUBLE_EQ(channel->volume(), 0.8);
}

TEST(SoundChannelTest, NoChannelWithoutAnAudioDevice) {
    ManualClock clock;
    clock.setDeviceAvailable(false);
    std::shared_ptr<Mp3Sound> sound = vbrSound();
    EXPECT_EQ(sound->play(0, 1), nullptr);
}

TEST(SoundChannelTest, FactoryComesBackWhenTheClockGoes) {
    std::shared_ptr<Mp3Sound> sound = vbrSound();
    {
        ManualClock clock;
        std::unique_ptr<SoundChannel> channel = sound->play(0, 1);
        ASSERT_NE(channel, nullptr);
        EXPECT_NE(dynamic_cast<ManualClockOutput*>(channel->output()), nullptr);
    }
    std::unique_ptr<AudioOutput> output = createAudioOutput();
    EXPECT_NE(dynamic_cast<AudioSinkOutput*>(output.get()), nullptr);
}

// The real output, on the test command's PulseAudio null sink: a recording plays to its end, the
// position heard trails what was handed to the sink, and the first PCM handed is the sample asked for.
TEST(SoundChannelTest, RealSinkPlaysFromTheExactSampleToTheEnd) {
    std::shared_ptr<Mp3Sound> sound = vbrSound();
    const Pcm reference = decodeAll(blobOf(vbrFixture()));
    SinkTaps taps;
    std::unique_ptr<SoundChannel> channel = sound->play(2500, 0.5);
    ASSERT_NE(channel, nullptr) << "no sound server: run the tests through scripts/test.sh";
    TapDevice* tap = taps.latest();
    ASSERT_NE(tap, nullptr);
    QSignalSpy complete(channel.get(), &SoundChannel::soundComplete);
    // 32 KiB are 8192 stereo frames, about 186 ms, for the search in the reference to match
    // against.
    QTRY_VERIFY_WITH_TIMEOUT(tap->handed.size() >= 32 * 1024, 5000);
    EXPECT_EQ(locateHanded(reference, *tap), 2500 * 44100 / 1000);

    QTRY_VERIFY_WITH_TIMEOUT(channel->position() > 2600, 5000);
    // Read before the handed bytes are counted: what is handed over in between can then only widen
    // the gap.
    const double heard = channel->position();
    // A frame is two 16-bit samples, so 176400 bytes last 1000 ms.
    const double handedMs = 2500 + tap->handed.size() * 1000.0 / (44100 * 4);
    // On a loaded machine the wait may end only after the last sample was heard; then nothing is
    // left in the sink and the two meet.
    if (handedMs >= sound->length() - 1)
        EXPECT_LE(heard, handedMs);
    else
        EXPECT_LT(heard, handedMs) << "the position must trail what the sink still holds";
    EXPECT_TRUE(complete.wait(10000));
    EXPECT_EQ(complete.count(), 1);
    EXPECT_NEAR(channel->position(), sound->length(), 1);
}

} // namespace
