// The real output with a recording still arriving: at the edge the sink runs dry without the
// channel ending, the position stands, and the sound goes on by itself once more is stored.
#include "platform/audio/SoundChannel.h"

#include "platform/audio/ArrivalFixture.h"
#include "platform/audio/AudioFixtures.h"
#include "platform/audio/Mp3Sound.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace varelta;
using namespace varelta::testing;

TEST(SoundChannelArrivingTest, RealSinkWaitsAtTheEdgeAndGoesOnWhenMoreIsStored) {
    Arrival a;
    a.bytes = repeatedFrames(cbrSample("S-1-1"), 400); // about 10 s
    const Pcm reference = decodeAll(blobOf(a.bytes));
    a.stored = static_cast<std::uint64_t>(a.bytes.size()) / 3; // about 3 s, of which 2 s before the margin
    std::shared_ptr<Mp3Sound> sound =
        Mp3Sound::loadArriving(a.source(), a.arriving(reference.frames()), false);
    ASSERT_NE(sound, nullptr);
    std::unique_ptr<SoundChannel> channel = sound->play(0, 0.5);
    ASSERT_NE(channel, nullptr) << "no sound server: run the tests through scripts/test.sh";
    QSignalSpy complete(channel.get(), &SoundChannel::soundComplete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return channel->isWaiting() && channel->position() > 500; }, 10000))
        << channel->position();
    // What the sink held plays out, however long a loaded machine takes for it; then the position
    // stands.
    double edge = channel->position();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QTest::qWait(400);
            const double now = channel->position();
            const bool stands = now == edge;
            edge = now;
            return stands;
        },
        15000))
        << "the position never stood still: " << edge;
    EXPECT_LT(edge, 3500);
    EXPECT_EQ(complete.count(), 0) << "a wait at the edge is no end";
    EXPECT_EQ(a.readsPastEdge.load(), 0);

    a.stored = static_cast<std::uint64_t>(a.bytes.size());
    ASSERT_TRUE(QTest::qWaitFor([&] { return channel->position() > edge + 500; }, 5000))
        << channel->position();
    EXPECT_FALSE(channel->isWaiting());
    EXPECT_TRUE(complete.wait(20000));
    EXPECT_NEAR(channel->position(), sound->length(), 30);
}
