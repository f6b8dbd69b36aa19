/*
 * Checks that the decoder device changes the duration of a recording by the speed while leaving
 * normal speed bit-exact. The first two tests drain the device directly and compare the result
 * with a full decode. The last one plays through a channel on a ManualClock, where sink time and
 * recording time run apart at any speed other than 1.
 */
#include "platform/audio/DecoderDevice.h"

#include "platform/audio/AudioFixtures.h"
#include "platform/audio/ManualClock.h"
#include "platform/audio/ManualClockOutput.h"
#include "platform/audio/Mp3Decoder.h"
#include "platform/audio/Mp3Sound.h"
#include "platform/audio/SoundChannel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <vector>

using namespace varelta;
using namespace varelta::testing;

namespace {

// 2 297 frames of the catalogue sample (22.05 kHz mono): 60 003 ms.
QByteArray oneMinute() {
    // At 576 samples a frame this makes 1323072 samples, and divided by 22050 Hz that is 60.003 s.
    return repeatedFrames(cbrSample("S-1-1"), 2297);
}

std::vector<std::int16_t> readAll(QIODevice& device) {
    std::vector<std::int16_t> out;
    // The size is even, so a full read holds whole 16-bit samples.
    std::vector<char> buffer(10000); // not a multiple of the stretch block
    while (qint64 n = device.read(buffer.data(), static_cast<qint64>(buffer.size()))) {
        // A negative result counts as true in the loop condition, so an error needs its own way
        // out; 0 ends the loop by itself.
        if (n < 0)
            break;
        const auto* s = reinterpret_cast<const std::int16_t*>(buffer.data());
        out.insert(out.end(), s, s + n / 2);
    }
    return out;
}

TEST(TimeStretchTest, NormalSpeedPassesEverySampleUntouched) {
    const data::Blob bytes = blobOf(vbrFixture());
    const Pcm reference = decodeAll(bytes);
    std::unique_ptr<Mp3Decoder> decoder = Mp3Decoder::open(bytes);
    ASSERT_NE(decoder, nullptr);
    DecoderDevice device(std::move(decoder), reference.frames(), 1.0);
    EXPECT_EQ(readAll(device), reference.samples);
    EXPECT_TRUE(device.atEnd());
}

TEST(TimeStretchTest, OtherSpeedsHandOutTheRecordingInItsLengthOverTheSpeed) {
    const data::Blob bytes = blobOf(oneMinute());
    const Pcm reference = decodeAll(bytes);
    for (double speed : {0.5, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE(speed);
        std::unique_ptr<Mp3Decoder> decoder = Mp3Decoder::open(bytes);
        ASSERT_NE(decoder, nullptr);
        DecoderDevice device(std::move(decoder), reference.frames(), speed);
        const std::vector<std::int16_t> out = readAll(device);
        const double expected = static_cast<double>(reference.frames()) / speed;
        // Samples can be compared with frames because the recording is mono. At speed 2, 661536
        // samples are expected, and the tolerance of 50 ms allows about 1102 either way.
        EXPECT_NEAR(static_cast<double>(out.size()), expected, reference.rate * 0.05);
        EXPECT_TRUE(device.atEnd());
        // Speech is still there, not silence.
        std::int64_t loud = 0;
        for (std::int16_t s : out)
            loud += std::abs(s) > 500;
        EXPECT_GT(loud, static_cast<std::int64_t>(out.size() / 20));
    }
}

// Sink time is what ManualClock lets pass; positions stay in recording time.
TEST(TimeStretchTest, ChannelEndsAfterTheLengthOverTheSpeedAndCountsRecordingTime) {
    for (double speed : {0.5, 2.0, 3.0}) {
        SCOPED_TRACE(speed);
        ManualClock clock(/*bufferMs=*/200);
        std::shared_ptr<Mp3Sound> sound = Mp3Sound::load(blobOf(oneMinute()));
        ASSERT_NE(sound, nullptr);
        std::unique_ptr<SoundChannel> channel = sound->play(0, 1, speed);
        ASSERT_NE(channel, nullptr);
        QSignalSpy complete(channel.get(), &SoundChannel::soundComplete);
        // In sink time: at speed 2 the minute lasts about 30 s, so 15000 ms of clock bring the
        // position to about 30 s of the recording.
        const int halfway = static_cast<int>(sound->length() / speed / 2);
        clock.advance(halfway);
        EXPECT_NEAR(channel->position(), sound->length() / 2, 200);
        int sinkMs = halfway;
        // The limit lies above the longest run, about 120 s at speed 0.5, so a channel that never
        // completes fails the assertion below instead of looping forever.
        while (complete.isEmpty() && sinkMs < 200000) {
            clock.advance(100);
            sinkMs += 100;
        }
        ASSERT_EQ(complete.size(), 1);
        EXPECT_NEAR(sinkMs, sound->length() / speed, 1000);
        EXPECT_NEAR(channel->position(), sound->length(), 1);
    }
}

} // namespace
