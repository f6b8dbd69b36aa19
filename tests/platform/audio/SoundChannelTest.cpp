#include "platform/audio/SoundChannel.h"

#include "platform/audio/AudioFixtures.h"
#include "platform/audio/AudioSinkOutput.h"
#include "platform/audio/ManualClock.h"
#include "platform/audio/ManualClockOutput.h"
#include "platform/audio/Mp3Sound.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QPointer>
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

// Pause, then Play from where the pause was heard: the next channel goes on with the stopped one's
// stream and decoder, from the same sample, without a new output or a decode from the seek point.
TEST(SoundChannelTest, PlayFromWhereAStopWasHeardGoesOnWithTheSameStream) {
    ManualClock clock(/*bufferMs=*/500);
    std::shared_ptr<Mp3Sound> sound = vbrSound();
    std::unique_ptr<SoundChannel> paused = sound->play(1000, 1);
    ASSERT_NE(paused, nullptr);
    ManualClockOutput* out = clock.latest();
    clock.advance(1200);
    paused->stop();
    EXPECT_FALSE(out->isRunning());
    EXPECT_TRUE(out->isSuspended());
    clock.advance(700);
    const double at = paused->position();
    EXPECT_NEAR(at, 2200, 0.5);
    const qint64 pulled = out->pulledUSecs();

    std::unique_ptr<SoundChannel> resumed = sound->play(at, 0.4);
    ASSERT_NE(resumed, nullptr);
    EXPECT_EQ(clock.outputsMade(), 1) << "no new stream";
    EXPECT_EQ(resumed->output(), out);
    EXPECT_TRUE(out->isRunning());
    EXPECT_DOUBLE_EQ(out->volume(), 0.4);
    EXPECT_DOUBLE_EQ(resumed->position(), at) << "the same sample, not one near it";
    EXPECT_EQ(out->pulledUSecs(), pulled) << "what the stream held is heard first, nothing is decoded again";
    EXPECT_EQ(paused->output(), nullptr);
    EXPECT_DOUBLE_EQ(paused->position(), at) << "the spent channel keeps where it stopped";
    paused.reset();
    clock.advance(300);
    EXPECT_NEAR(resumed->position(), 2500, 0.5);

    QSignalSpy complete(resumed.get(), &SoundChannel::soundComplete);
    clock.advance(static_cast<int>(sound->length() - 2500) + 20);
    EXPECT_EQ(complete.count(), 1);
    EXPECT_NEAR(resumed->position(), sound->length(), 0.5);
}

// Whatever does not go on from the stopped channel's exact point gets a stream and a decoder of its
// own, from the point asked for, and the stopped channel stays silent where it was.
TEST(SoundChannelTest, AnyOtherStartMakesANewStream) {
    struct Case {
        const char* name;
        double deltaMs; // from where the stop was heard
        double speed;
        bool otherSound;
    };
    const Case cases[] = {
        {"one sample on", 1000.0 / 44100 * 1.01, 1.0, false},
        {"a second back", -1000, 1.0, false},
        {"another speed", 0, 1.5, false},
        {"another sound of the same recording", 0, 1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock(/*bufferMs=*/500);
        std::shared_ptr<Mp3Sound> sound = vbrSound();
        std::unique_ptr<SoundChannel> paused = sound->play(1000, 1);
        ASSERT_NE(paused, nullptr);
        ManualClockOutput* first = clock.latest();
        clock.advance(1200);
        paused->stop();
        const double at = paused->position() + c.deltaMs;
        std::shared_ptr<Mp3Sound> next = c.otherSound ? vbrSound() : sound;
        std::unique_ptr<SoundChannel> channel = next->play(at, 1, c.speed);
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(clock.outputsMade(), 2);
        EXPECT_NE(channel->output(), first);
        EXPECT_NEAR(channel->position(), at, 0.05);
        EXPECT_FALSE(first->isRunning());
        EXPECT_EQ(paused->output(), first) << "the stopped channel keeps its own output";
    }
}

// A channel that ended, or lost its device, has no stream to go on with; a device that went while
// the channel was stopped leaves none to resume either.
TEST(SoundChannelTest, NoStreamIsKeptWithoutAnythingToGoOnWith) {
    ManualClock clock(/*bufferMs=*/300);
    std::shared_ptr<Mp3Sound> sound = vbrSound();
    std::unique_ptr<SoundChannel> ended = sound->play(3000, 1);
    ASSERT_NE(ended, nullptr);
    clock.advance(static_cast<int>(sound->length()));
    ASSERT_TRUE(ended->isStopped());
    EXPECT_FALSE(clock.latest()->isSuspended());

    std::unique_ptr<SoundChannel> paused = sound->play(1000, 1);
    ASSERT_NE(paused, nullptr);
    // The output goes with the channel that could not resume it.
    QPointer<ManualClockOutput> out = clock.latest();
    clock.advance(500);
    paused->stop();
    ASSERT_TRUE(out->isSuspended());
    clock.setDeviceAvailable(false);
    EXPECT_EQ(sound->play(paused->position(), 1), nullptr) << "the device is gone";
    EXPECT_TRUE(!out || !out->isSuspended()) << "the stream that could not resume is closed";
    clock.setDeviceAvailable(true);
    const int made = clock.outputsMade();
    std::unique_ptr<SoundChannel> again = sound->play(paused->position(), 1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(clock.outputsMade(), made + 1);
    EXPECT_NEAR(again->position(), 1500, 0.5);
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

// The real output: a stop and a start from the point heard go on with the same stream on the null
// sink, with no PCM handed twice or left out, and the recording still ends once, at its end.
TEST(SoundChannelTest, RealSinkGoesOnAfterAStopWithTheSameStream) {
    std::shared_ptr<Mp3Sound> sound = vbrSound();
    const Pcm reference = decodeAll(blobOf(vbrFixture()));
    SinkTaps taps;
    std::unique_ptr<SoundChannel> paused = sound->play(500, 0.5);
    ASSERT_NE(paused, nullptr) << "no sound server: run the tests through scripts/test.sh";
    QTRY_VERIFY_WITH_TIMEOUT(paused->position() > 1000, 5000);
    paused->stop();
    const double at = paused->position();
    AudioOutput* out = paused->output();
    TapDevice* tap = taps.latest();
    ASSERT_NE(tap, nullptr);
    QTest::qWait(100);
    EXPECT_DOUBLE_EQ(paused->position(), at) << "the clock stands while the stream is corked";

    std::unique_ptr<SoundChannel> resumed = sound->play(at, 0.5);
    ASSERT_NE(resumed, nullptr);
    EXPECT_EQ(resumed->output(), out);
    EXPECT_GE(resumed->position(), at);
    QSignalSpy complete(resumed.get(), &SoundChannel::soundComplete);
    EXPECT_TRUE(complete.wait(10000));
    EXPECT_EQ(complete.count(), 1);
    EXPECT_NEAR(resumed->position(), sound->length(), 1);
    EXPECT_EQ(taps.latest(), tap) << "one tap: the stream was not opened again";
    const qsizetype bytesPerFrame = 2 * reference.channels;
    EXPECT_EQ(locateHanded(reference, *tap), 500 * 44100 / 1000);
    EXPECT_NEAR(static_cast<double>(tap->handed.size() / bytesPerFrame),
                static_cast<double>(sound->lengthSamples() - 500 * 44100 / 1000), 1152)
        << "each sample from the start point to the end handed once";
}

} // namespace
