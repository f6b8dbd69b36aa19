/*
 * Checks the play bar's speed, skips and fade against a clock that is moved by hand. Two time
 * scales meet here: the clock counts what the output has played, while positions and resume points
 * count recording time, which runs faster by the speed factor. Where sound is needed, a test
 * builds the clock, a one-item database and the bar in that order, so the bar is destroyed first.
 */
#include "views/PlayBar.h"
#include "support/StoredRecordings.h"

#include "dataobj/ADM.h"
#include "platform/audio/AudioFixtures.h"
#include "platform/audio/ManualClock.h"
#include "platform/audio/SoundChannel.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace varelta;
using namespace varelta::testing;
using data::Value;

namespace {

// A database of its own with one item whose recording lasts 60 003 ms (2 297 frames of a sample).
struct OneItem {
    QTemporaryDir dir;
    std::shared_ptr<EmpThree> item = std::make_shared<EmpThree>();
    std::shared_ptr<EmpDetail> detail = std::make_shared<EmpDetail>();

    explicit OneItem(double position = 0) {
        // An instance left from before is released, so that the next call opens the database named
        // in the setup. The item is inserted before the detail row that carries its uid.
        ADM::releaseInstance();
        ADM::instance({.shippedFile = dir.filePath("none.db"), .workingFile = dir.filePath("w/v.db")});
        item->setType("S");
        item->setSeq(1);
        item->setPart(1);
        item->setHasFile(true);
        insert(item);
        detail->setEtId(item->uid());
        detail->setPosition(position);
        insert(detail);
        varelta::testing::storeRecording(item, repeatedFrames(cbrSample("S-1-1"), 2297));
    }
    // Releases the database while dir still exists, as members are destroyed after this body.
    ~OneItem() { ADM::releaseInstance(); }
    static void insert(const data::EntityPtr& e) {
        bool ok = false;
        data::Responder r;
        // The flag is checked straight after the call, so insert() has to answer before it
        // returns.
        r.result = [&](const Value&, const Value&) { ok = true; };
        ADM::DMan().insert(e, &r);
        EXPECT_TRUE(ok);
    }
    double stored() const {
        const auto row = ADM::DMan()
                             .executeSQL("SELECT position FROM empDetail WHERE et_id = :u",
                                         std::vector<std::string>{":u"}, {Value(item->uid())})
                             .resultObject();
        return row ? row->get("position").toNumber().value_or(-1) : -1;
    }
};

void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(PlayBarComfortTest, AtTwiceTheSpeedHalfTheSinkTimeIsHalfTheRecordingAndTheEndComesAtHalfTheLength) {
    ManualClock clock;
    OneItem shelf;
    PlayBar bar;
    bar.load(shelf.item, shelf.detail);
    bar.setSpeed(2.0);
    QSignalSpy ended(&bar, &PlayBar::playedToEnd);
    ASSERT_TRUE(bar.play());
    clock.advance(15000);
    // No event loop runs here to fire the frame timer, so the update is called directly.
    bar.frame();
    EXPECT_EQ(bar.trackTime(), QStringLiteral("00:30"));
    bar.pause();
    EXPECT_NEAR(bar.pausePosition(), 30000, 200);
    bar.exit();
    EXPECT_NEAR(shelf.stored(), 30000, 200) << "the resume point is in recording time";

    ASSERT_TRUE(bar.play());
    int sinkMs = 0;
    // About 30,003 ms of recording remain, some 15,000 ms at double speed. The limit of 40,000
    // just stops the loop if the end does not come.
    while (ended.isEmpty() && sinkMs < 40000) {
        clock.advance(100);
        sinkMs += 100;
    }
    EXPECT_EQ(ended.size(), 1);
    EXPECT_NEAR(sinkMs, 15000, 1000);
    settle();
}

TEST(PlayBarComfortTest, SpeedChangeWhilePlayingGoesOnFromThePointHeard) {
    ManualClock clock;
    OneItem shelf;
    PlayBar bar;
    bar.load(shelf.item, shelf.detail);
    ASSERT_TRUE(bar.play());
    clock.advance(10000);
    bar.setSpeed(3.0);
    EXPECT_NEAR(bar.position(), 10000, 50);
    ASSERT_NE(bar.channel(), nullptr);
    EXPECT_DOUBLE_EQ(bar.channel()->speed(), 3.0);
    clock.advance(5000);
    // 10,000 ms at normal speed and then 5,000 ms at three times: 10,000 + 15,000 = 25,000.
    EXPECT_NEAR(bar.position(), 25000, 200);
    settle();
}

TEST(PlayBarComfortTest, SpeedIsClampedAndRoundedToItsSteps) {
    // Speeds stay between 0.5 and 3.0 in steps of 0.1, so 1.26 becomes 1.3. NaN slips through
    // ordinary range comparisons and therefore has its own case: it falls back to 1.0.
    struct Case {
        double asked, kept;
    } cases[] = {{0.1, 0.5}, {0.5, 0.5}, {1.26, 1.3}, {2.0, 2.0}, {3.0, 3.0}, {7.0, 3.0}, {-1, 0.5}, {NAN, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        PlayBar bar;
        bar.setSpeed(c.asked);
        EXPECT_NEAR(bar.speed(), c.kept, 1e-9);
    }
}

TEST(PlayBarComfortTest, SkipsClampAtBothEndsPlayingOrPaused) {
    struct Case {
        double from, delta, to;
    } cases[] = {{5000, -10000, 0}, {25000, -10000, 15000}, {20000, 30000, 50000}, {45000, 30000, -1}};
    // -1: the end of the recording.
    for (bool playing : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.from << " + " << c.delta << (playing ? " playing" : " paused"));
            ManualClock clock;
            OneItem shelf(c.from);
            PlayBar bar;
            bar.load(shelf.item, shelf.detail);
            if (playing) {
                ASSERT_TRUE(bar.play());
            }
            ASSERT_TRUE(bar.skip(c.delta));
            const double to = c.to < 0 ? bar.length() : c.to;
            EXPECT_NEAR(bar.position(), to, 5);
            // The slider holds whole percent, cut off: 15,000 of 60,003 ms is 24.99 and gives 24.
            EXPECT_EQ(bar.value(), static_cast<int>(to / bar.length() * 100));
            if (playing && c.to >= 0) {
                clock.advance(1000);
                EXPECT_NEAR(bar.position(), to + 1000, 5) << "sounds on from the new point";
            }
            bar.stop();
            settle();
        }
    }
}

TEST(PlayBarComfortTest, FadeLowersTheChannelAndLeavesTheUsersVolume) {
    ManualClock clock;
    OneItem shelf;
    PlayBar bar;
    bar.load(shelf.item, shelf.detail);
    bar.setVolume(0.8);
    ASSERT_TRUE(bar.play());
    bar.setFade(0.25);
    // The channel gets the user's volume times the fade: 0.8 × 0.25 = 0.2.
    EXPECT_NEAR(bar.channel()->volume(), 0.2, 1e-9);
    EXPECT_NEAR(bar.volume(), 0.8, 1e-9);
    bar.setFade(1);
    EXPECT_NEAR(bar.channel()->volume(), 0.8, 1e-9);
    settle();
}

} // namespace
