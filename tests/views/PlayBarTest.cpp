#include "views/PlayBar.h"
#include "support/StoredRecordings.h"

#include "dataobj/ADM.h"
#include "platform/audio/AudioFixtures.h"
#include "platform/audio/ManualClock.h"
#include "platform/audio/ManualClockOutput.h"
#include "platform/audio/SoundChannel.h"
#include "ui/alert/AlertBox.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using namespace varelta;
using namespace varelta::testing;
using data::Value;

namespace {

// A database of its own holding one catalogue item with its recording and resume position.
struct Shelf {
    QTemporaryDir dir;
    std::shared_ptr<EmpThree> item = std::make_shared<EmpThree>();
    std::shared_ptr<EmpDetail> detail = std::make_shared<EmpDetail>();

    // The item goes in first, because the detail row and the recording both belong to it. A
    // position of 0 means there is no place to resume from.
    Shelf(const QByteArray& recording, double position) {
        open();
        item->setType("S");
        item->setSeq(1);
        item->setPart(1);
        item->setName("A sermon");
        item->setHasFile(true);
        insert(item);
        detail->setEtId(item->uid());
        detail->setPosition(position);
        insert(detail);
        varelta::testing::storeRecording(item, recording);
    }
    // Closes the database before dir removes the folder it lies in.
    ~Shelf() { ADM::releaseInstance(); }

    void open() {
        ADM::releaseInstance();
        ADM& adm = ADM::instance({.shippedFile = dir.filePath("no-catalogue.db"),
                                  .workingFile = dir.filePath("com.orbekin.vr/com.orbekin.vr.db")});
        EXPECT_TRUE(adm.startupError().isEmpty()) << adm.startupError().toStdString();
    }
    // Another start of the program on the same file: the rows are read again from it.
    void reopen() {
        // The uid is copied because the item goes next. This fixture drops both entities before
        // the old instance is released, so that the new ones are read from the file.
        const std::string uid = item->uid();
        item.reset();
        detail.reset();
        open();
        item = ADM::instance().getEmpThree(uid);
        detail = ADM::instance().getEmpDetail(uid);
        ASSERT_NE(item, nullptr);
        ASSERT_NE(detail, nullptr);
    }

    static void insert(const data::EntityPtr& e) {
        bool ok = false;
        data::Responder r;
        r.result = [&](const Value&, const Value&) { ok = true; };
        ADM::DMan().insert(e, &r);
        EXPECT_TRUE(ok) << "fixture row not written";
    }
    // A second stored item, with its detail row.
    std::pair<std::shared_ptr<EmpThree>, std::shared_ptr<EmpDetail>> another(const QByteArray& recording) {
        // The new detail row gets no position; a test that needs one sets it on the returned
        // entity.
        auto e = std::make_shared<EmpThree>();
        e->setType("S");
        e->setSeq(2);
        e->setPart(1);
        e->setName("Another sermon");
        insert(e);
        auto d = std::make_shared<EmpDetail>();
        d->setEtId(e->uid());
        insert(d);
        varelta::testing::storeRecording(e, recording);
        return {e, d};
    }
    // The position in the file, read past the entity.
    double stored() const {
        // at(0) throws if the row is missing, so a vanished row cannot pass for a position.
        const auto result = ADM::DMan().executeSQL("SELECT position FROM empDetail WHERE et_id = '" + item->uid() + "'");
        EXPECT_FALSE(result.hadError);
        return result.sqlResult->rows.at(0)->get("position").toNumber().value_or(-1);
    }
    // Changes the file behind the entity's back, so a later write shows itself.
    void mark(double ms) const {
        // Tests write -1 here and then call exit(): if -1 is still there afterwards, the bar wrote
        // nothing.
        const auto result = ADM::DMan().executeSQL("UPDATE empDetail SET position = " + std::to_string(ms) +
                                                   " WHERE et_id = '" + item->uid() + "'");
        EXPECT_FALSE(result.hadError);
    }
};

// The open message box, if any, as "title|text".
std::optional<std::string> openAlert() {
    if (auto* box = qobject_cast<AlertBox*>(PopUp::topmost()))
        return (box->title() + "|" + box->text()).toStdString();
    return std::nullopt;
}

void closeAlerts() {
    // The loop ends because closing a box takes it off the top at once.
    while (auto* box = qobject_cast<AlertBox*>(PopUp::topmost()))
        box->closeWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Lets channels that were dropped go.
void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// 2 489 frames of the catalogue sample: 65 018 ms.
QByteArray minuteAndFive() {
    return repeatedFrames(cbrSample("S-1-1"), 2489);
}

class PlayBarTest : public ::testing::Test {
protected:
    // The bar belongs to the window and is deleted with it. The wait makes sure the window is on
    // screen before mouse events are sent.
    void SetUp() override {
        window.resize(480, 200);
        bar = new PlayBar(&window);
        bar->setGeometry(20, 120, 440, 48);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The topmost popup is shared by the whole process, so a box left open would show up in the
    // next test's openAlert().
    void TearDown() override { closeAlerts(); }

    // Presses the thumb, drags it to `percent` of the groove and lets go, as a finger does.
    void drag(int percent, bool release = true) {
        QStyleOptionSlider opt;
        // The slider's own way of filling this option is protected, so it is rebuilt from the
        // current values, on which the thumb's rectangle depends.
        opt.initFrom(bar);
        opt.orientation = Qt::Horizontal;
        opt.minimum = bar->minimum();
        opt.maximum = bar->maximum();
        opt.sliderPosition = bar->sliderPosition();
        opt.sliderValue = bar->value();
        const QRect handle = bar->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, bar);
        const QRect groove = bar->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, bar);
        QTest::mousePress(bar, Qt::LeftButton, {}, handle.center());
        // The thumb's centre can travel the groove's width less one thumb. With a groove of 440
        // and a thumb of 20, 50 percent gives 10 + 210 = 220 from the left, the middle.
        const int span = groove.width() - handle.width();
        const QPoint to(groove.left() + handle.width() / 2 + span * percent / 100, handle.center().y());
        // Built by hand so that it carries the left button as held, which is what makes a move a
        // drag.
        QMouseEvent move(QEvent::MouseMove, to, bar->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(bar, &move);
        if (release)
            QTest::mouseRelease(bar, Qt::LeftButton, {}, to);
    }

    QWidget window;
    PlayBar* bar = nullptr;
};

TEST_F(PlayBarTest, TimeTexts) {
    // Times are cut and not rounded, so 999.9 ms is still 00:00. Minutes run on past 59 instead of
    // turning into hours.
    const std::vector<std::pair<double, const char*>> cases = {
        {0, "00:00"},         {999.9, "00:00"},       {9500, "00:09"},     {65000, "01:05"},
        {599999, "09:59"},    {600000, "10:00"},      {5999999, "99:59"},  {6000000, "100:00"},
        {6059000, "100:59"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(PlayBar::formatTime(ms).toStdString(), text) << ms;
}

TEST_F(PlayBarTest, DataTipShowsTheValueAsTheTimeLabelsWriteIt) {
    ManualClock clock;
    Shelf shelf(minuteAndFive(), 0); // 65 018 ms
    bar->load(shelf.item, shelf.detail);
    const std::vector<std::pair<double, const char*>> cases = {
        {0, "00:00"},  {1, "00:00"},    {2, "00:01"},  {14.6, "00:09"},
        {50, "00:32"}, {92.3, "01:00"}, {100, "01:05"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(bar->dataTip(value).toStdString(), text) << value;
}

TEST_F(PlayBarTest, StopGoesBackToTheStartForGood) {
    ManualClock clock;
    Shelf shelf(minuteAndFive(), 9500);
    bar->load(shelf.item, shelf.detail);
    ASSERT_TRUE(bar->play());
    clock.advance(2000);
    bar->stop();
    // A pause after the stop must not bring back the place last heard, 11,500 ms. exit() then has
    // to write 0 over the stored 9,500.
    bar->pause();
    EXPECT_DOUBLE_EQ(bar->pausePosition(), 0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(bar->trackTime(), QStringLiteral("00:00"));
    bar->exit();
    EXPECT_EQ(shelf.stored(), 0);
}

TEST_F(PlayBarTest, LoadStopsAtTheStoredPositionOrAtTheStart) {
    // Slider values are cut to whole percent: 9,500 of 65,018 ms is 14.6 and gives 14, and 30,000
    // is 46.1 and gives 46.
    struct Case {
        const char* name;
        double stored;
        bool fromStart;
        double pause;
        int value;
        const char* track;
    };
    const std::vector<Case> cases = {
        {"stored 9 500", 9500, false, 9500, 14, "00:09"},
        {"nothing stored", 0, false, 0, 0, "00:00"},
        {"play from start ignores 30 000", 30000, true, 0, 0, "00:00"},
        {"stored 30 000", 30000, false, 30000, 46, "00:30"},
    };
    for (const Case& c : cases) {
        ManualClock clock;
        Shelf shelf(minuteAndFive(), c.stored);
        // Each case needs a new bar, since the disabled state before the first load is checked
        // too.
        PlayBar fresh(&window);
        QSignalSpy loaded(&fresh, &PlayBar::soundLoaded);
        EXPECT_FALSE(fresh.isEnabled()) << c.name;
        fresh.load(shelf.item, shelf.detail, c.fromStart);
        EXPECT_EQ(loaded.count(), 1) << c.name;
        EXPECT_TRUE(fresh.isEnabled()) << c.name;
        EXPECT_FALSE(fresh.isPlaying()) << c.name;
        EXPECT_DOUBLE_EQ(fresh.pausePosition(), c.pause) << c.name;
        EXPECT_EQ(fresh.value(), c.value) << c.name;
        EXPECT_EQ(fresh.trackTime().toStdString(), c.track) << c.name;
        EXPECT_EQ(fresh.totTrackTime().toStdString(), "01:05") << c.name;
        // The probe channel fell silent at once.
        ASSERT_NE(clock.latest(), nullptr) << c.name;
        EXPECT_FALSE(clock.latest()->isRunning()) << c.name;
        EXPECT_FALSE(openAlert()) << c.name;
    }
}

TEST_F(PlayBarTest, MinutesOfAHundredAndMoreAreWrittenInFull) {
    ManualClock clock;
    // 100 min 30 s of the catalogue sample's 26.1 ms frames.
    Shelf shelf(repeatedFrames(cbrSample("S-1-1"), static_cast<int>(6030000LL * 22050 / 1000 / 576 + 1)), 6000000);
    // 6,030,000 ms × 22,050 / 1,000 / 576, cut and plus one, gives 230,836 frames, just over
    // 100:30. The LL is needed because the first product, about 133 thousand million, overflows a
    // 32-bit int. The stored 6,000,000 ms are 99.5 percent of the length, shown as 99.
    bar->load(shelf.item, shelf.detail);
    EXPECT_EQ(bar->trackTime(), QStringLiteral("100:00"));
    EXPECT_EQ(bar->totTrackTime(), QStringLiteral("100:30"));
    EXPECT_EQ(bar->value(), 99);
}

TEST_F(PlayBarTest, FramesFollowTheHeardPositionWhilePlaying) {
    // A buffer lets the channel run ahead of the sound, and the bar has to show what was heard.
    ManualClock clock(/*bufferMs=*/400);
    Shelf shelf(minuteAndFive(), 0);
    QSignalSpy track(bar, &PlayBar::trackTimeChanged);
    bar->load(shelf.item, shelf.detail);
    ASSERT_TRUE(bar->play());
    clock.advance(9500);
    bar->frame();
    EXPECT_EQ(bar->trackTime(), QStringLiteral("00:09"));
    EXPECT_EQ(bar->value(), 14);
    // Values set from outside do not seek; the next frame puts the sounding position back.
    bar->setValue(80);
    bar->frame();
    EXPECT_EQ(bar->value(), 14);
    EXPECT_NEAR(bar->channel()->position(), 9500, 1);
    bar->pause();
    EXPECT_NEAR(bar->pausePosition(), 9500, 1);
    EXPECT_FALSE(bar->isPlaying());
    // Time goes on, but the paused bar must stay where it was.
    clock.advance(3000);
    bar->frame();
    EXPECT_EQ(bar->trackTime(), QStringLiteral("00:09"));
    EXPECT_EQ(track.last().at(0).toString(), QStringLiteral("00:09"));
}

TEST_F(PlayBarTest, FrameTimerRunsOnlyWhileSounding) {
    ManualClock clock;
    Shelf shelf(minuteAndFive(), 0);
    bar->load(shelf.item, shelf.detail);
    EXPECT_FALSE(bar->frameTimer()->isActive());
    ASSERT_TRUE(bar->play());
    EXPECT_TRUE(bar->frameTimer()->isActive());
    clock.advance(2400);
    // The real timer, not a direct call.
    QTRY_COMPARE_WITH_TIMEOUT(bar->trackTime(), QStringLiteral("00:02"), 2000);
    bar->pause();
    EXPECT_FALSE(bar->frameTimer()->isActive());
}

TEST_F(PlayBarTest, SeekDuringPlaybackKeepsVolumeAndEnd) {
    ManualClock clock;
    Shelf shelf(minuteAndFive(), 0);
    QSignalSpy ended(bar, &PlayBar::playedToEnd);
    bar->load(shelf.item, shelf.detail);
    bar->setVolume(0.3);
    ASSERT_TRUE(bar->play());
    clock.advance(1000);
    // Counted after the load and the play, so that the one extra output found later is the channel
    // opened by the release.
    const int before = clock.outputsMade();
    drag(90, /*release=*/false);
    EXPECT_TRUE(bar->isDragging());
    EXPECT_TRUE(bar->isPlaying()) << "a drag during playback resumes on release";
    EXPECT_FALSE(clock.latest()->isRunning()) << "the press silences the channel";
    ASSERT_NE(bar->dataTipLabel(), nullptr);
    EXPECT_TRUE(bar->dataTipLabel()->isVisible());
    EXPECT_EQ(bar->dataTipLabel()->text(), bar->dataTip(bar->sliderPosition()));
    const QPoint to = bar->mapFromGlobal(QCursor::pos());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, to);
    EXPECT_FALSE(bar->isDragging());
    EXPECT_FALSE(bar->dataTipLabel()->isVisible());
    // The slider holds whole percent, so the seek point is worked out from it: 90 means 0.90 ×
    // 65,018, about 58,516 ms. Volume and end signal then have to carry over to the new channel.
    const double seekTo = bar->value() * 0.01 * bar->length();
    EXPECT_GE(bar->value(), 85);
    EXPECT_EQ(clock.outputsMade(), before + 1);
    EXPECT_NEAR(bar->channel()->position(), seekTo, 1);
    EXPECT_DOUBLE_EQ(clock.latest()->volume(), 0.3);
    // Goes 50 ms past the end as seen from the new place. From the old place, 1,000 ms, the end
    // would still be far off.
    clock.advance(static_cast<int>(bar->length() - seekTo) + 50);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(shelf.stored(), 0);
}

TEST_F(PlayBarTest, ResetRestartsWithTheVolumeAndTheEnd) {
    ManualClock clock;
    Shelf shelf(minuteAndFive(), 20000);
    QSignalSpy ended(bar, &PlayBar::playedToEnd);
    bar->load(shelf.item, shelf.detail);
    bar->setVolume(0.6);
    ASSERT_TRUE(bar->play());
    clock.advance(1000);
    bar->reset();
    EXPECT_TRUE(bar->isPlaying());
    EXPECT_NEAR(bar->channel()->position(), 0, 0.1);
    EXPECT_DOUBLE_EQ(clock.latest()->volume(), 0.6);
    // The replaced channel waits for a deferred delete; until that is delivered its output may
    // still be listed.
    settle();
    EXPECT_EQ(clock.outputs().size(), 1) << "one channel sounds, not two";
    // Only the new channel is running.
    int running = 0;
    for (ManualClockOutput* out : clock.outputs())
        running += out->isRunning();
    EXPECT_EQ(running, 1);
    // The whole 65,018 ms have to play again from the start before the single end is reported.
    clock.advance(66000);
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(PlayBarTest, DragWhilePausedOnlyMovesThePausePosition) {
    ManualClock clock;
    Shelf shelf(minuteAndFive(), 0);
    bar->load(shelf.item, shelf.detail);
    // Loading has already made an output, so the later count is compared with this one.
    const int made = clock.outputsMade();
    drag(50);
    EXPECT_FALSE(bar->isPlaying());
    EXPECT_EQ(clock.outputsMade(), made) << "nothing sounds";
    EXPECT_NEAR(bar->pausePosition(), bar->value() * 0.01 * bar->length(), 0.001);
    EXPECT_GT(bar->pausePosition(), 25000);
    EXPECT_EQ(bar->trackTime(), PlayBar::formatTime(bar->pausePosition()));
    // The wheel moves nothing.
    const int value = bar->value();
    // 120 units are one notch of a common mouse wheel; a plain QSlider would step on it.
    QWheelEvent wheel(QPointF(100, 20), bar->mapToGlobal(QPointF(100, 20)), {}, QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(bar, &wheel);
    EXPECT_EQ(bar->value(), value);
    // Nor does a tap on the groove away from the thumb.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 5, bar->height() / 2));
    EXPECT_EQ(bar->value(), value);
    EXPECT_FALSE(bar->isDragging());
    // A pause of the paused bar keeps the new place, and the next play starts there.
    const double seekTo = bar->pausePosition();
    // Nothing is sounding whose position could be taken, so this pause must not replace the place
    // the thumb was dragged to.
    bar->pause();
    EXPECT_DOUBLE_EQ(bar->pausePosition(), seekTo);
    ASSERT_TRUE(bar->play());
    EXPECT_NEAR(bar->channel()->position(), bar->pausePosition(), 1);
}

TEST_F(PlayBarTest, VolumeAppliesToTheSoundingChannelAtOnce) {
    ManualClock clock;
    Shelf shelf(minuteAndFive(), 0);
    bar->load(shelf.item, shelf.detail);
    EXPECT_DOUBLE_EQ(bar->volume(), 1);
    ASSERT_TRUE(bar->play());
    bar->setVolume(0.4);
    EXPECT_DOUBLE_EQ(clock.latest()->volume(), 0.4);
    EXPECT_DOUBLE_EQ(bar->volume(), 0.4);
}

TEST_F(PlayBarTest, ExitWritesThePositionOnlyWhenItChanged) {
    ManualClock clock;
    Shelf shelf(minuteAndFive(), 9500);
    bar->load(shelf.item, shelf.detail);
    // Unchanged: nothing is written (the mark stays).
    shelf.mark(-1);
    bar->exit();
    EXPECT_EQ(shelf.stored(), -1);

    ASSERT_TRUE(bar->play());
    clock.advance(1234);
    bar->exit();
    EXPECT_FALSE(bar->isPlaying());
    // 9,500 + 1,234 = 10,734 ms. The position is stored without its fraction, so a later exit()
    // finds the same whole milliseconds and has nothing to write.
    EXPECT_NEAR(shelf.stored(), 10734, 1);
    EXPECT_EQ(shelf.detail->position(), std::trunc(bar->pausePosition()));
    // A fraction of a millisecond more is no change.
    shelf.mark(-1);
    bar->exit();
    EXPECT_EQ(shelf.stored(), -1);
}

TEST_F(PlayBarTest, PlayedToEndStoresZeroAndALaterExitWritesNothing) {
    ManualClock clock;
    Shelf shelf(minuteAndFive(), 60000);
    QSignalSpy ended(bar, &PlayBar::playedToEnd);
    bar->load(shelf.item, shelf.detail);
    ASSERT_TRUE(bar->play());
    // 60,000 + 6,000 ms passes the end at 65,018. Reaching it stores 0 without a call to exit().
    clock.advance(6000);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(bar->isPlaying());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(bar->trackTime(), QStringLiteral("00:00"));
    EXPECT_EQ(shelf.stored(), 0);
    shelf.mark(-1);
    bar->exit();
    EXPECT_EQ(shelf.stored(), -1);
}

TEST_F(PlayBarTest, UndecodableBytesTellTheUserAndLoseNothing) {
    ManualClock clock;
    // 8,100 bytes of text stored as if they were a recording, so that the item has data but no
    // frame to play.
    Shelf shelf(QByteArray("<html>Quota exceeded</html>").repeated(300), 30000);
    QSignalSpy loaded(bar, &PlayBar::soundLoaded);
    bar->load(shelf.item, shelf.detail);
    EXPECT_EQ(openAlert(), "Play|Unable to play sound");
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_FALSE(bar->play());
    // After a failed load the bar has no place of its own, so exit() must leave the stored one
    // alone.
    bar->exit();
    EXPECT_EQ(shelf.stored(), 30000) << "the resume position of the item survives";
    EXPECT_EQ(clock.outputsMade(), 0);
}

TEST_F(PlayBarTest, NoAudioDeviceMeansNoChannel) {
    ManualClock clock;
    clock.setDeviceAvailable(false);
    Shelf shelf(minuteAndFive(), 30000);
    QSignalSpy loaded(bar, &PlayBar::soundLoaded);
    bar->load(shelf.item, shelf.detail);
    EXPECT_EQ(openAlert(), "Play|Unable to play sound");
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_FALSE(bar->isEnabled());
    // The first box is closed so that the next check sees the one raised by play().
    closeAlerts();
    EXPECT_FALSE(bar->play());
    EXPECT_EQ(openAlert(), "Play|Unable to play sound");
    EXPECT_FALSE(bar->isPlaying());
    bar->exit();
    EXPECT_EQ(shelf.stored(), 30000);
}

TEST_F(PlayBarTest, ANewLoadStopsTheSoundingChannel) {
    ManualClock clock;
    Shelf shelf(minuteAndFive(), 0);
    bar->load(shelf.item, shelf.detail);
    ASSERT_TRUE(bar->play());
    ManualClockOutput* first = clock.latest();
    auto [nextItem, next] = shelf.another(vbrFixture());
    next->setPosition(1000);
    QSignalSpy loaded(bar, &PlayBar::soundLoaded);
    // Playing from the start overrides the 1,000 ms set on the entity, so the pause position below
    // is 0.
    bar->load(nextItem, next, /*playFromStart=*/true);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_FALSE(first->isRunning());
    settle();
    // The output may be deleted by now, so its pointer is compared but not followed.
    EXPECT_FALSE(clock.outputs().contains(first)) << "the old channel is gone";
    EXPECT_EQ(bar->totTrackTime(), QStringLiteral("00:04"));
    EXPECT_DOUBLE_EQ(bar->pausePosition(), 0);
}

// The real output on the test command's null sink: pause at a known point, leave, come back, and the
// first PCM the sink is handed is the sample where the pause was heard.
TEST_F(PlayBarTest, ResumeOnTheRealSinkStartsWhereThePauseWasHeard) {
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"VBR", vbrFixture()},
        {"CBR", cbrSample("S-1-1")},
    };
    for (const auto& [name, recording] : cases) {
        SCOPED_TRACE(name);
        // The recording is decoded in full once, so that the PCM handed to the sink can be looked
        // up in it.
        const Pcm reference = decodeAll(blobOf(recording));
        SinkTaps taps;
        Shelf shelf(recording, 0);
        {
            PlayBar first(&window);
            first.load(shelf.item, shelf.detail);
            ASSERT_TRUE(first.play()) << "no sound server: run the tests through scripts/test.sh";
            QTRY_VERIFY_WITH_TIMEOUT(first.channel()->position() > 1500, 5000);
            first.pause();
            const TapDevice* tap = taps.latest();
            ASSERT_NE(tap, nullptr);
            // Each sample takes two bytes: at 44,100 Hz in stereo, 176,400 bytes would be one
            // second. The sink is handed data ahead of the sound, so this figure has to lie beyond
            // the pause position.
            const double handedMs = tap->handed.size() * 1000.0 / (reference.rate * reference.channels * 2);
            EXPECT_LT(first.pausePosition(), handedMs) << "the decoder's position is not what was heard";
            first.exit();
            EXPECT_EQ(shelf.stored(), std::trunc(first.pausePosition()));
        }
        const double stored = shelf.stored();
        // The block above has destroyed the first bar, so it no longer holds the old entities when
        // the file is opened again.
        shelf.reopen();
        PlayBar again(&window);
        again.load(shelf.item, shelf.detail);
        EXPECT_DOUBLE_EQ(again.pausePosition(), stored);
        ASSERT_TRUE(again.play());
        TapDevice* tap = taps.latest();
        ASSERT_NE(tap, nullptr);
        // Waits for enough PCM to find its place in the recording without mistaking it for a
        // similar passage.
        QTRY_VERIFY_WITH_TIMEOUT(tap->handed.size() >= 32 * 1024, 5000);
        const std::int64_t at = locateHanded(reference, *tap);
        ASSERT_GE(at, 0) << "the resumed PCM is nowhere in the recording";
        // Dividing the place by the sample rate and multiplying by 1,000 turns it into
        // milliseconds.
        EXPECT_NEAR(at * 1000.0 / reference.rate, stored, 50);
        again.stop();
    }
}

// Continuous play: the owner loads the next recording from its "playedToEnd" handler, while the
// finished channel's output is still unwinding.
TEST_F(PlayBarTest, TheNextRecordingMayBeLoadedWhenOneEnds) {
    SinkTaps taps;
    Shelf shelf(vbrFixture(), 3500);
    auto [nextItem, next] = shelf.another(cbrSample("Y-1-1"));
    int loads = 0;
    QObject::connect(bar, &PlayBar::soundLoaded, bar, [&] { ++loads; });
    // This runs while the finished channel is still sending its signal, so load() has to replace
    // that channel without deleting it on the spot. The captures hold their own copies of the
    // shared pointers.
    QObject::connect(bar, &PlayBar::playedToEnd, bar, [&, nextItem = nextItem, next = next] {
        bar->load(nextItem, next, /*playFromStart=*/true);
        bar->play();
    });
    bar->load(shelf.item, shelf.detail);
    ASSERT_TRUE(bar->play()) << "no sound server: run the tests through scripts/test.sh";
    // One load comes from the test and the second from the handler.
    QTRY_COMPARE_WITH_TIMEOUT(loads, 2, 10000);
    EXPECT_TRUE(bar->isPlaying());
    EXPECT_EQ(bar->empDetail(), next);
    QTRY_VERIFY_WITH_TIMEOUT(bar->channel()->position() > 300, 5000);
    bar->stop();
}

TEST_F(PlayBarTest, RealSinkPlaysToTheEnd) {
    SinkTaps taps;
    Shelf shelf(vbrFixture(), 2500);
    QSignalSpy ended(bar, &PlayBar::playedToEnd);
    bar->load(shelf.item, shelf.detail);
    ASSERT_TRUE(bar->play()) << "no sound server: run the tests through scripts/test.sh";
    // wait() runs the event loop while the real output plays. The spy was made before play(), so
    // the signal cannot be missed.
    EXPECT_TRUE(ended.wait(10000));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(bar->isPlaying());
    EXPECT_EQ(shelf.stored(), 0);
    EXPECT_EQ(bar->trackTime(), QStringLiteral("00:00"));
    EXPECT_EQ(bar->totTrackTime(), QStringLiteral("00:04"));
}

} // namespace

TEST_F(PlayBarTest, AScreenReaderReadsAndSetsThePositionAsATime) {
    ManualClock clock;
    Shelf shelf(minuteAndFive(), 9500); // 65 018 ms
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Slider);
    EXPECT_EQ(iface->text(QAccessible::Name), "Position");
    QAccessibleValueInterface* value = iface->valueInterface();
    ASSERT_NE(value, nullptr);
    value->setCurrentValue(30.0);
    EXPECT_DOUBLE_EQ(bar->position(), 0) << "nothing to seek before a recording has loaded";

    bar->load(shelf.item, shelf.detail);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 9.5);
    EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), 0);
    EXPECT_NEAR(value->maximumValue().toDouble(), 65.018, 0.001);
    EXPECT_EQ(iface->text(QAccessible::Description), "00:09 of 01:05");

    value->setCurrentValue(30.0);
    EXPECT_NEAR(bar->position(), 30000, 30);
    EXPECT_EQ(bar->value(), 46) << "the thumb goes along";
    EXPECT_NEAR(value->currentValue().toDouble(), 30.0, 0.03);
    EXPECT_EQ(iface->text(QAccessible::Description), "00:30 of 01:05");
    value->setCurrentValue(600.0);
    EXPECT_NEAR(bar->position(), 65018, 30) << "a value past the end seeks to the end";
}
