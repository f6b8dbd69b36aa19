#include "listening/ListeningSession.h"

#include "dataobj/ADM.h"
#include "dataobj/ResumePoint.h"
#include "listening/Playback.h"
#include "listening/SleepTimer.h"
#include "platform/audio/AudioFixtures.h"
#include "platform/audio/ManualClock.h"
#include "platform/audio/ManualClockOutput.h"
#include "platform/audio/SoundChannel.h"
#include "platform/media/MediaSession.h"
#include "support/StoredRecordings.h"
#include "support/TempCatalogue.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace varelta;
using namespace varelta::testing;
using data::Value;

namespace {

// 2 489 frames of the catalogue sample: 65 018 ms; 200 frames: about 5.2 s.
QByteArray minuteAndFive() {
    // One frame lasts 65018 / 2489, about 26.12 ms, so the 30 ms tolerance used below is a little
    // more than one frame.
    return repeatedFrames(cbrSample("S-1-1"), 2489);
}
QByteArray fiveSeconds() {
    return repeatedFrames(cbrSample("S-1-1"), 200);
}

// The session alone, without a screen: a database of its own, a fake output whose time the test
// moves.
class ListeningSessionTest : public ::testing::Test {
protected:
    // An item of type "S" with its detail row, stored recording and resume position.
    std::shared_ptr<EmpThree> item(int seq, const QByteArray& recording, double position = 0) {
        auto e = TempCatalogue::item("S", seq, "Sermon " + std::to_string(seq));
        auto d = std::make_shared<EmpDetail>();
        // The detail row belongs to the item through this uid; storedPosition() finds it again by
        // the same value in et_id.
        d->setEtId(e->uid());
        d->setPosition(position);
        TempCatalogue::insert(d);
        if (!recording.isEmpty())
            storeRecording(e, recording);
        return e;
    }
    // Reads the database and not an entity in memory, so it sees only what was really written. A
    // row comes back as text such as "position=3000", from which the prefix is cut before the
    // number is parsed. A missing row gives -1, which cannot be mistaken for a stored position of
    // 0.
    static double storedPosition(const EmpThree& e) {
        const auto rows =
            TempCatalogue::rows("SELECT position FROM empDetail WHERE et_id = '" + e.uid() + "'");
        return rows.empty() ? -1 : std::stod(rows.front().substr(std::string("position=").size()));
    }
    static std::optional<std::string> setting(const char* key) { return ADM::instance().getParamValue(key); }
    // Runs the deletions that deleteLater() has scheduled, for every object; without an event loop
    // they would stay pending.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The order of these members matters: the clock and the catalogue are built before the session
    // and destroyed after it, so both are there for its whole life.
    ManualClock clock;
    TempCatalogue catalogue;
    ListeningSession session;
    // Bound once, when the fixture is built, and used across several openings: the tests rely on
    // the session keeping the same Playback when the item changes.
    Playback& playback = *session.playback();
};

TEST_F(ListeningSessionTest, OpensAtTheResumePointAndPlaysPausesSeeksAndStops) {
    auto a = item(1, minuteAndFive(), 9500);
    QSignalSpy states(&session, &ListeningSession::stateChanged);
    session.open(Value(data::EntityPtr(a)));
    ASSERT_TRUE(session.isReady());
    EXPECT_EQ(session.empThree()->uid(), a->uid());
    EXPECT_EQ(session.state(), ListeningSession::State::Stopped);
    EXPECT_DOUBLE_EQ(playback.position(), 9500);
    // Times are cut to whole seconds, not rounded: 9500 ms shows as 00:09, and 65018 ms as 01:05.
    EXPECT_EQ(playback.trackTime(), "00:09");
    EXPECT_EQ(playback.totTrackTime(), "01:05");
    EXPECT_FALSE(playback.isPlaying()) << "the probe channel is silent";

    session.play();
    EXPECT_EQ(session.state(), ListeningSession::State::Playing);
    EXPECT_TRUE(session.played());
    clock.advance(2000);
    EXPECT_NEAR(playback.position(), 11500, 30);
    session.pause();
    EXPECT_EQ(session.state(), ListeningSession::State::Paused);
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_NEAR(playback.pausePosition(), 11500, 30);
    clock.advance(3000);
    EXPECT_NEAR(playback.position(), 11500, 30) << "nothing moves while paused";

    // Still paused here, so the position after the skip back can be compared exactly.
    ASSERT_TRUE(playback.seekTo(30000));
    session.skipBack();
    EXPECT_DOUBLE_EQ(playback.position(), 30000 - ListeningSession::SKIP_BACK_MS);
    session.togglePlay();
    EXPECT_EQ(session.state(), ListeningSession::State::Playing);
    session.skipForward();
    // The 20000 is the 30000 sought to less the skip back, so this holds only while SKIP_BACK_MS
    // is 10000. The clock has not moved since playing went on.
    EXPECT_NEAR(playback.position(), 20000 + ListeningSession::SKIP_FORWARD_MS, 30);
    session.stop();
    EXPECT_EQ(session.state(), ListeningSession::State::Stopped);
    EXPECT_DOUBLE_EQ(playback.position(), 0);
    // Play, pause, toggle and stop account for four changes; the spy was attached before open(),
    // so a signal sent while opening counts too.
    EXPECT_GE(states.count(), 5);
}

TEST_F(ListeningSessionTest, SpeedIsBoundedStoredAndCountsInRecordingTime) {
    auto a = item(1, minuteAndFive());
    session.open(Value(data::EntityPtr(a)));
    session.play();
    session.setSpeed(2.04);
    // The 2.04 asked for comes out as 2.0 both in Playback and in the stored text, which keeps one
    // decimal.
    EXPECT_DOUBLE_EQ(playback.speed(), 2.0);
    EXPECT_EQ(setting(ListeningSession::PLAYBACK_SPEED), std::optional<std::string>("2.0"));
    clock.advance(1000);
    // The tolerance doubles with the speed: 30 ms of listening are 60 ms of the recording.
    EXPECT_NEAR(playback.position(), 2000, 60) << "a second heard at 2x is two of the recording";
    session.changeSpeed(20);
    // A change that is too large is held at the limit, not refused.
    EXPECT_DOUBLE_EQ(playback.speed(), Playback::MAX_SPEED);

    // The next opening takes the stored speed.
    ListeningSession other;
    // The first session is still open, so the speed must have been stored when it was set and not
    // when the session closes.
    other.open(Value(data::EntityPtr(a)));
    EXPECT_DOUBLE_EQ(other.playback()->speed(), Playback::MAX_SPEED);
}

TEST_F(ListeningSessionTest, SleepTimerCountsOnlyWhilePlayingThenPausesWhereItWas) {
    auto a = item(1, minuteAndFive());
    session.open(Value(data::EntityPtr(a)));
    session.cycleSleep();
    ASSERT_EQ(session.sleepTimer()->mode(), SleepTimer::Mode::Minutes);
    EXPECT_FALSE(session.sleepTimer()->isRunning()) << "nothing sounds yet";
    session.play();
    EXPECT_TRUE(session.sleepTimer()->isRunning());
    clock.advance(4000);
    // The timer is told directly that 900000 ms have passed, while the audio clock stays where it
    // is. That is why the pause is expected at 4000 ms and not a quarter of an hour later.
    session.sleepTimer()->elapse(15 * 60000);
    EXPECT_EQ(session.state(), ListeningSession::State::Paused);
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_NEAR(playback.pausePosition(), 4000, 30);
    EXPECT_EQ(session.sleepTimer()->mode(), SleepTimer::Mode::Off);
    session.play();
    EXPECT_DOUBLE_EQ(playback.fade(), 1) << "full volume again after the fade";
}

TEST_F(ListeningSessionTest, TheSleepTimerStopsCountingWhenPlaybackEnds) {
    struct Case {
        const char* what;
        bool continuous;
    };
    for (const Case& c : {Case{"alone", false}, Case{"continuous play with nothing after it", true}}) {
        SCOPED_TRACE(c.what);
        ADM::instance().setParamValue(ADM::CONTINUOUS_PLAY, c.continuous ? "TRUE" : "FALSE");
        auto last = item(c.continuous ? 20 : 10, fiveSeconds());
        session.open(Value(data::EntityPtr(last)));
        session.cycleSleep();
        ASSERT_EQ(session.sleepTimer()->mode(), SleepTimer::Mode::Minutes);
        session.play();
        ASSERT_TRUE(session.sleepTimer()->isRunning());
        clock.advance(8000);
        settle();
        ASSERT_FALSE(playback.isPlaying()) << "played to its end";
        EXPECT_FALSE(session.sleepTimer()->isRunning()) << "nothing sounds: nothing is used up";
        const qint64 left = session.sleepTimer()->remainingMs();
        QTest::qWait(3 * SleepTimer::TICK_MS);
        EXPECT_EQ(session.sleepTimer()->remainingMs(), left);
        session.close();
        session.sleepTimer()->setOff();
    }
}

TEST_F(ListeningSessionTest, NextAndPreviousFollowTheCatalogueAndKeepThePlaceLeft) {
    auto one = item(1, minuteAndFive());
    auto two = item(2, minuteAndFive());
    auto three = item(3, {});
    session.open(Value(data::EntityPtr(two)));
    EXPECT_TRUE(session.canGo(-1));
    EXPECT_FALSE(session.canGo(1)) << "the next has no recording on the device";
    session.play();
    clock.advance(3000);

    session.goTo(1);
    EXPECT_EQ(session.empThree()->uid(), two->uid()) << "nothing to go to: this one plays on";
    EXPECT_TRUE(playback.isPlaying());

    session.goTo(-1);
    settle();
    EXPECT_EQ(session.empThree()->uid(), one->uid());
    EXPECT_TRUE(playback.isPlaying()) << "playing goes on in the previous one";
    // Leaving an item writes its place to its own detail row: 3000 ms were heard before the move.
    EXPECT_NEAR(storedPosition(*two), 3000, 30);
    EXPECT_DOUBLE_EQ(playback.pausePosition(), 0) << "from its start";
    session.goTo(-1);
    EXPECT_EQ(session.empThree()->uid(), one->uid()) << "nothing before the first";
}

TEST_F(ListeningSessionTest, NextInAPlaylistIsItsNextEntryAndAGapEndsIt) {
    auto list = TempCatalogue::playlist("Morning");
    auto a = item(5, minuteAndFive());
    auto b = item(9, minuteAndFive());
    auto c = item(11, minuteAndFive());
    auto first = TempCatalogue::entry(list, a, 1);
    auto second = TempCatalogue::entry(list, b, 2);
    TempCatalogue::entry(list, c, 4);
    // Opening an entry and not an item is what makes the session follow the list. The items have
    // the numbers 5, 9 and 11, so a step by catalogue number would not lead from the first to the
    // second.
    session.open(Value(data::EntityPtr(first)));
    ASSERT_TRUE(session.canGo(1));
    session.goTo(1);
    ASSERT_NE(session.entry(), nullptr);
    EXPECT_EQ(session.entry()->uid(), second->uid());
    EXPECT_EQ(session.empThree()->uid(), b->uid());
    // The next entry is looked for by number, 2 + 1 = 3; the entry numbered 4 is not taken in its
    // place.
    EXPECT_FALSE(session.canGo(1)) << "entry 3 is missing";
}

TEST_F(ListeningSessionTest, ContinuousPlayGoesOnFromTheStartOfTheNextWhenOneEnds) {
    ADM::instance().setParamValue(ADM::CONTINUOUS_PLAY, "TRUE");
    auto one = item(1, fiveSeconds(), 2000);
    auto two = item(2, minuteAndFive(), 40000);
    session.open(Value(data::EntityPtr(one)));
    // Attached after the first opening, so the one change counted is the automatic move to the
    // second item.
    QSignalSpy items(&session, &ListeningSession::itemChanged);
    session.play();
    // From 2000 ms the first item has about 3.2 s left of its 5.2 s, so this step passes its end
    // by some 4.8 s. That surplus must not count as time heard in the second item, whose position
    // is expected below 1 s.
    clock.advance(8000);
    settle();
    EXPECT_EQ(items.count(), 1);
    EXPECT_EQ(session.empThree()->uid(), two->uid());
    EXPECT_TRUE(session.wasAutoPlayed());
    EXPECT_TRUE(playback.isPlaying());
    EXPECT_LT(playback.position(), 1000) << "from the start, not the stored 40 s";
    // A finished item goes back to 0, so that opening it again does not resume at its very end.
    EXPECT_DOUBLE_EQ(storedPosition(*one), 0) << "played to its end";
}

// What "Remove all played" reads: whether the last play of an item ran to its end.
TEST_F(ListeningSessionTest, APlayThatRunsToTheEndMarksTheItemPlayedThroughAndTheNextPlayClearsIt) {
    auto playedThrough = [](const EmpThree& e) {
        for (const auto& stored : ADM::instance().storedRecordings())
            if (stored.uid == e.uid())
                return stored.playedThrough;
        // Reached only if the item is not among the stored recordings; the failure is recorded
        // here, and the false after it only satisfies the return type.
        ADD_FAILURE() << e.uid() << " has no recording";
        return false;
    };
    ADM::instance().setParamValue(ADM::CONTINUOUS_PLAY, "TRUE");
    auto one = item(1, fiveSeconds());
    auto two = item(2, minuteAndFive());
    ADM::instance().setPlayedThrough(two->uid(), true); // heard to its end some day before
    session.open(Value(data::EntityPtr(one)));
    session.play();
    clock.advance(2000);
    session.pause();
    session.play();
    EXPECT_FALSE(playedThrough(*one)) << "paused and played on: not at the end yet";
    // With the 2000 ms already heard this makes 8000 ms, past the end at about 5.2 s.
    clock.advance(6000);
    settle();
    ASSERT_EQ(session.empThree()->uid(), two->uid());
    EXPECT_TRUE(playedThrough(*one));
    EXPECT_FALSE(playedThrough(*two)) << "continuous play started it again";

    // Stopped part way, the mark stays cleared; played again from the start, it is cleared again.
    session.stop();
    EXPECT_FALSE(playedThrough(*two));
    session.open(Value(data::EntityPtr(one)));
    EXPECT_TRUE(playedThrough(*one)) << "opening alone is no play";
    session.play();
    EXPECT_FALSE(playedThrough(*one));
}

TEST_F(ListeningSessionTest, CheckpointFollowsPlayingAndCloseWritesThePositionInstead) {
    auto a = item(1, minuteAndFive());
    session.open(Value(data::EntityPtr(a)));
    EXPECT_FALSE(session.checkpointTimer()->isActive());
    session.play();
    ASSERT_TRUE(session.checkpointTimer()->isActive());
    EXPECT_EQ(session.checkpointTimer()->interval(), ListeningSession::CHECKPOINT_MS);
    clock.advance(6000);
    // The session hands out its timer as const. Restarted with 0 ms it fires on the next pass of
    // the event loop that wait() runs, so the test need not sit through CHECKPOINT_MS.
    QTimer* timer = const_cast<QTimer*>(session.checkpointTimer());
    QSignalSpy fired(timer, &QTimer::timeout);
    timer->start(0);
    ASSERT_TRUE(fired.wait(2000));
    auto point = ResumePoint::load();
    ASSERT_TRUE(point);
    EXPECT_EQ(point->empThreeUid, a->uid());
    EXPECT_NEAR(point->position, 6000, 30);
    EXPECT_DOUBLE_EQ(storedPosition(*a), 0) << "the detail row is not rewritten while playing";

    clock.advance(1000);
    session.close();
    EXPECT_FALSE(ResumePoint::load()) << "closed normally";
    // The 6000 ms at the checkpoint and 1000 ms more. Closing moves the place into the detail row
    // and removes the resume point, so one that is still found later comes from a session that did
    // not close.
    EXPECT_NEAR(storedPosition(*a), 7000, 30);
    EXPECT_EQ(setting(ADM::LAST_PLAYED_EMPTHREE_UID), std::optional<std::string>(a->uid()));
    EXPECT_FALSE(session.hasItem());
    EXPECT_FALSE(playback.isPlaying());
}

TEST_F(ListeningSessionTest, LostDevicePausesWhereItWasHeard) {
    auto a = item(1, minuteAndFive());
    session.open(Value(data::EntityPtr(a)));
    session.play();
    clock.advance(2500);
    ManualClockOutput* output = clock.latest();
    ASSERT_NE(output, nullptr);
    emit output->deviceLost();
    // The reaction to the lost device may be a queued call, so posted events are delivered before
    // the state is checked.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(session.state(), ListeningSession::State::Paused);
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_NEAR(playback.pausePosition(), 2500, 30);
    EXPECT_NEAR(ResumePoint::load()->position, 2500, 30) << "the place is kept as on Pause";
}

TEST_F(ListeningSessionTest, OpeningAnotherItemSavesTheFirstOnesPlace) {
    auto a = item(1, minuteAndFive());
    auto b = item(7, minuteAndFive(), 12000);
    session.open(Value(data::EntityPtr(a)));
    session.play();
    clock.advance(7000);
    // Watched, not compared by address: a new channel may be made where the old one was.
    const QPointer<SoundChannel> first = playback.channel();
    ASSERT_FALSE(first.isNull());

    session.open(Value(data::EntityPtr(b)));
    settle();
    EXPECT_NEAR(storedPosition(*a), 7000, 30);
    // The second item is open but has not been played, so the last one played is still the first.
    EXPECT_EQ(setting(ADM::LAST_PLAYED_EMPTHREE_UID), std::optional<std::string>(a->uid()));
    EXPECT_EQ(session.empThree()->uid(), b->uid());
    EXPECT_FALSE(session.played());
    EXPECT_DOUBLE_EQ(playback.position(), 12000);
    session.play();
    ASSERT_NE(playback.channel(), nullptr);
    EXPECT_TRUE(first.isNull() || first.data() != playback.channel()) << "the second item has a channel of its own";
    clock.advance(1000);
    EXPECT_NEAR(playback.position(), 13000, 30) << "the second item sounds";
    // Counts over all outputs the clock knows, so a first channel left sounding behind the second
    // would make this 2.
    int running = 0;
    for (ManualClockOutput* output : clock.outputs())
        running += output->isRunning() ? 1 : 0;
    EXPECT_EQ(running, 1) << "one channel at a time";
}

TEST_F(ListeningSessionTest, WithoutAnAudioDeviceNothingIsReadyAndItSaysSo) {
    auto a = item(1, minuteAndFive(), 3000);
    // Must come before open(), which already tries the device: the failure is reported there and
    // not first on Play.
    clock.setDeviceAvailable(false);
    QSignalSpy unable(&playback, &Playback::unableToPlay);
    session.open(Value(data::EntityPtr(a)));
    EXPECT_EQ(unable.count(), 1);
    EXPECT_FALSE(session.isReady());
    session.togglePlay();
    EXPECT_FALSE(playback.isPlaying());
    session.close();
    // Writing the position of a playback that never loaded would overwrite the 3000 ms kept from
    // before.
    EXPECT_DOUBLE_EQ(storedPosition(*a), 3000) << "nothing loaded, nothing written";
}

// The desktop's controls as the session sees them; signals are sent as the bus would.
class CuedSessionTest : public ListeningSessionTest {
protected:
    // The fixture's session is built before SetUp() runs, so it has to find the MediaSession when
    // it needs it and not in its constructor. Ownership goes to setInstance(); the raw pointer is
    // only for the test to look at and to send signals through.
    void SetUp() override {
        auto owned = std::make_unique<MediaSession>();
        media = owned.get();
        MediaSession::setInstance(std::move(owned));
    }
    // Runs before the fixture's members are destroyed, so the session ends with no MediaSession
    // installed, and media must not be used after this.
    void TearDown() override { MediaSession::setInstance(nullptr); }
    // Stands for an earlier run of the program: cueLastPlayed() starts from this stored uid.
    static void playedLast(const EmpThree& e) { ADM::instance().setParamValue(ADM::LAST_PLAYED_EMPTHREE_UID, e.uid()); }

    MediaSession* media = nullptr;
};

TEST_F(CuedSessionTest, TheLastItemIsOfferedWithoutLoadingAndTheDesktopsPlaySoundsItFromItsPlace) {
    auto a = item(1, minuteAndFive(), 9500);
    playedLast(*a);
    session.cueLastPlayed();
    ASSERT_TRUE(session.isCued());
    EXPECT_FALSE(session.hasItem());
    EXPECT_FALSE(media->trackId().isEmpty()) << "the desktop may ask for Play";
    EXPECT_EQ(media->title().toStdString(), a->name());
    EXPECT_EQ(clock.outputsMade(), 0) << "nothing is decoded or opened before Play";
    EXPECT_NEAR(media->lengthMs(), 65018, 30) << "the stored scan tells the length before Play";

    emit media->playRequested();
    EXPECT_FALSE(session.isCued());
    ASSERT_TRUE(session.hasItem());
    EXPECT_EQ(session.empThree()->uid(), a->uid());
    EXPECT_EQ(session.state(), ListeningSession::State::Playing);
    EXPECT_TRUE(session.played());
    clock.advance(2000);
    EXPECT_NEAR(playback.position(), 11500, 30) << "from the place left";
    EXPECT_NEAR(media->lengthMs(), 65018, 30);
    EXPECT_EQ(media->status(), MediaSession::Status::Playing);

    // Answered once: the session's own controls take the next ones.
    emit media->playPauseRequested();
    EXPECT_EQ(session.state(), ListeningSession::State::Paused);
}

TEST_F(CuedSessionTest, NothingIsOfferedWithoutAStoredLastItemAndUncueWithdrawsIt) {
    session.cueLastPlayed();
    EXPECT_FALSE(session.isCued()) << "nothing played yet";
    EXPECT_TRUE(media->trackId().isEmpty());

    // The uid is stored and the item exists, but without a recording there is nothing Play could
    // start, so no offer is made.
    auto unstored = item(1, QByteArray());
    playedLast(*unstored);
    session.cueLastPlayed();
    EXPECT_FALSE(session.isCued()) << "its recording is not on the device";

    auto a = item(2, minuteAndFive());
    playedLast(*a);
    session.cueLastPlayed();
    ASSERT_TRUE(session.isCued());
    session.uncue();
    EXPECT_TRUE(media->trackId().isEmpty());
    // Sent although the offer is gone: the request itself must find no one to answer it, beyond
    // the track id being cleared.
    emit media->playRequested();
    EXPECT_FALSE(session.hasItem());
    EXPECT_EQ(clock.outputsMade(), 0);
}

TEST_F(CuedSessionTest, OpeningAnItemReplacesTheOfferAndARecordingThatCannotSoundSaysSo) {
    auto a = item(1, minuteAndFive());
    auto b = item(2, minuteAndFive());
    playedLast(*a);
    session.cueLastPlayed();
    session.open(Value(data::EntityPtr(b)));
    EXPECT_FALSE(session.isCued());
    emit media->playRequested();
    EXPECT_EQ(session.empThree()->uid(), b->uid()) << "the screen's item, not the offered one";
    session.close();

    clock.setDeviceAvailable(false);
    // An offer opens no output, so it is made even without a device; the failure shows only when
    // Play is asked for.
    session.cueLastPlayed();
    ASSERT_TRUE(session.isCued());
    QSignalSpy unable(&playback, &Playback::unableToPlay);
    emit media->playRequested();
    EXPECT_GE(unable.count(), 1);
    EXPECT_NE(session.state(), ListeningSession::State::Playing);
    EXPECT_FALSE(playback.isPlaying());
}

} // namespace
