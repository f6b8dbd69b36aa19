#include "listening/BookmarkKeeper.h"

#include "dataobj/ADM.h"
#include "listening/ListeningSession.h"
#include "listening/Playback.h"
#include "platform/audio/AudioFixtures.h"
#include "platform/audio/ManualClock.h"
#include "platform/audio/ManualClockOutput.h"
#include "platform/audio/SoundChannel.h"
#include "support/StoredRecordings.h"
#include "support/TempCatalogue.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace varelta;
using namespace varelta::testing;
using data::Value;

namespace {

class BookmarkKeeperTest : public ::testing::Test {
protected:
    std::shared_ptr<EmpThree> item(int seq, int frames = 2489) {
        auto e = TempCatalogue::item("S", seq, "Sermon " + std::to_string(seq));
        auto d = std::make_shared<EmpDetail>();
        d->setEtId(e->uid());
        TempCatalogue::insert(d);
        storeRecording(e, repeatedFrames(cbrSample("S-1-1"), frames));
        return e;
    }
    ManualClockOutput* output() const {
        return playback.channel() ? qobject_cast<ManualClockOutput*>(playback.channel()->output()) : nullptr;
    }

    // A sink that reads ahead, as a real one does: what was decoded is not what was heard.
    ManualClock clock{/*bufferMs=*/300};
    TempCatalogue catalogue;
    ListeningSession session;
    Playback& playback = *session.playback();
    BookmarkKeeper& keeper = *session.bookmarks();
};

} // namespace

// The place stored is the sample the output has played (its clock, not what was decoded ahead),
// at any speed, and marking it touches neither the channel nor its output.
TEST_F(BookmarkKeeperTest, AddingWhilePlayingStoresThePlayedSampleAndTheSoundGoesOn) {
    auto a = item(1);
    session.open(Value(data::EntityPtr(a)));
    ASSERT_TRUE(session.isReady());
    const int rate = playback.sampleRate();
    ASSERT_GT(rate, 0);
    const std::int64_t frame = 1152;
    const struct {
        double speed;
        int advanceMs;
    } cases[] = {{1.0, 1234}, {1.0, 20011}, {1.5, 3000}, {0.5, 777}};
    for (const auto& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed) + ", " + std::to_string(c.advanceMs) + " ms");
        session.setSpeed(c.speed);
        ASSERT_TRUE(playback.seekTo(5000));
        session.play();
        clock.advance(c.advanceMs);
        SoundChannel* channel = playback.channel();
        ManualClockOutput* out = output();
        ASSERT_TRUE(channel && out && out->isRunning());
        const qint64 pulledBefore = out->pulledUSecs();
        ASSERT_GT(pulledBefore, out->processedUSecs()) << "the decoder runs ahead of what is heard";
        // What the output has let sound, in samples of the recording from the seek.
        const double played = 5000.0 * rate / 1000 + out->processedUSecs() / 1e6 * rate * c.speed;

        const auto id = keeper.addHere(QStringLiteral("while playing"));
        ASSERT_TRUE(id);
        const auto stored = ADM::instance().bookmark(*id);
        ASSERT_TRUE(stored);
        EXPECT_NEAR(static_cast<double>(stored->sample), played, frame);
        EXPECT_EQ(stored->rate, rate);
        EXPECT_EQ(stored->uid, a->uid());
        EXPECT_EQ(stored->note, "while playing");

        EXPECT_EQ(playback.channel(), channel) << "the same channel";
        EXPECT_TRUE(out->isRunning()) << "the sound never stopped";
        EXPECT_TRUE(playback.isPlaying());
        const double before = playback.position();
        clock.advance(200);
        EXPECT_GT(playback.position(), before + 90) << "and it goes on";
        session.pause();
    }
}

TEST_F(BookmarkKeeperTest, PausedItMarksWherePlayWouldStartAndWithNothingLoadedNothing) {
    EXPECT_FALSE(keeper.addHere());
    auto a = item(1);
    session.open(Value(data::EntityPtr(a)));
    ASSERT_TRUE(playback.seekTo(12345.5));
    QSignalSpy added(&keeper, &BookmarkKeeper::added);
    const auto id = keeper.addHere();
    ASSERT_TRUE(id);
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(ADM::instance().bookmark(*id)->sample, std::llround(12345.5 * playback.sampleRate() / 1000));
    EXPECT_EQ(keeper.ofLoadedItem().size(), 1u);
}

TEST_F(BookmarkKeeperTest, ANoteIsEditedAndADeletionCanBeUndoneUntilItsTimeRunsOut) {
    auto a = item(1, 200);
    session.open(Value(data::EntityPtr(a)));
    const auto first = keeper.addHere();
    ASSERT_TRUE(playback.seekTo(2000));
    const auto second = keeper.addHere();
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(keeper.setNote(*first, QStringLiteral("Été — the first\nsecond line")));
    EXPECT_EQ(ADM::instance().bookmark(*first)->note, "Été — the first\nsecond line");
    EXPECT_EQ(BookmarkKeeper::firstLine(ADM::instance().bookmark(*first)->note),
              QStringLiteral("Été — the first"));

    const auto kept = *ADM::instance().bookmark(*first);
    ASSERT_TRUE(keeper.remove(*first));
    EXPECT_EQ(keeper.ofLoadedItem().size(), 1u);
    EXPECT_TRUE(keeper.canUndo());
    ASSERT_TRUE(keeper.undo());
    EXPECT_EQ(*ADM::instance().bookmark(*first), kept) << "back whole, under its id";
    EXPECT_FALSE(keeper.undo()) << "once";

    // Another deletion replaces the one that can be undone; then its time runs out, in real time.
    ASSERT_TRUE(keeper.remove(*first));
    ASSERT_TRUE(keeper.remove(*second));
    QSignalSpy expired(&keeper, &BookmarkKeeper::undoExpired);
    ASSERT_TRUE(expired.wait(BookmarkKeeper::UNDO_MS + 2000));
    EXPECT_FALSE(keeper.canUndo());
    EXPECT_FALSE(keeper.undo());
    EXPECT_TRUE(keeper.ofLoadedItem().empty());
}

TEST_F(BookmarkKeeperTest, PlayingFromABookmarkLandsOnItsSampleLoadedOrNot) {
    auto a = item(1);
    auto b = item(2);
    session.open(Value(data::EntityPtr(a)));
    ASSERT_TRUE(playback.seekTo(40000));
    const auto inA = keeper.addHere();
    ASSERT_TRUE(inA);
    const auto bookmark = *ADM::instance().bookmark(*inA);
    ASSERT_TRUE(playback.seekTo(100));

    keeper.playFrom(bookmark);
    EXPECT_EQ(session.state(), ListeningSession::State::Playing);
    EXPECT_EQ(playback.positionSample(), bookmark.sample) << "the exact sample";

    // From another item: the place is taken once the bookmark's item has loaded.
    session.open(Value(data::EntityPtr(b)));
    keeper.playFrom(bookmark);
    EXPECT_NE(session.state(), ListeningSession::State::Playing);
    session.open(Value(data::EntityPtr(a)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.state() == ListeningSession::State::Playing; }, 2000));
    EXPECT_EQ(playback.positionSample(), bookmark.sample);
}

// On the real sink (the test command's null sink): each mark lies between the sample heard just
// before it and one frame past the one heard just after, and the one output started by Play is the
// only one, still sounding.
TEST(BookmarkKeeperOnTheSinkTest, MarkingNeitherStopsNorRestartsTheSound) {
    SinkTaps taps;
    TempCatalogue catalogue;
    auto a = TempCatalogue::item("S", 1, "Sermon 1");
    auto d = std::make_shared<EmpDetail>();
    d->setEtId(a->uid());
    TempCatalogue::insert(d);
    storeRecording(a, repeatedFrames(cbrSample("S-1-1"), 2489));
    ListeningSession session;
    session.open(Value(data::EntityPtr(a)));
    session.play();
    Playback& playback = *session.playback();
    ASSERT_TRUE(playback.isPlaying()) << "no sound server: run the tests through scripts/test.sh";
    ASSERT_TRUE(QTest::qWaitFor([&] { return playback.position() > 300; }, 5000));
    const int made = taps.made();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const std::int64_t before = playback.positionSample();
        const auto id = session.bookmarks()->addHere();
        const std::int64_t after = playback.positionSample();
        ASSERT_TRUE(id);
        const std::int64_t stored = ADM::instance().bookmark(*id)->sample;
        EXPECT_GE(stored, before);
        EXPECT_LE(stored, after + 576) << "within one frame of what was heard";
        QTest::qWait(120);
    }
    EXPECT_EQ(taps.made(), made) << "no second output";
    EXPECT_TRUE(playback.isPlaying());
    const double at = playback.position();
    ASSERT_TRUE(QTest::qWaitFor([&] { return playback.position() > at + 100; }, 3000))
        << "it still sounds on";
    session.stop();
}
