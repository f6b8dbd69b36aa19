#include "views/PlaySermonView.h"
#include "support/StoredRecordings.h"

#include "components/MediaButton.h"
#include "components/VolumeControlVert.h"
#include "dataobj/ADM.h"
#include "dataobj/ResumePoint.h"
#include "platform/Device.h"
#include "platform/ViewNavigator.h"
#include "platform/audio/AudioFixtures.h"
#include "platform/audio/AudioSinkOutput.h"
#include "platform/audio/ManualClock.h"
#include "platform/audio/SoundChannel.h"
#include "platform/media/MprisSession.h"
#include "support/PrivateBus.h"
#include "support/PropertiesRecorder.h"
#include "support/TempCatalogue.h"
#include "ui/components/ButtonEx.h"
#include "ui/utils/UIManager.h"
#include "views/PlayBar.h"
#include "listening/SleepTimer.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QLabel>
#include <QMediaDevices>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace varelta;
using namespace varelta::testing;
using data::Value;

namespace {

// Lies under the play screen, so a pop has somewhere to return to and `nav.length() == 1` means
// the play screen has gone.
class Below : public View {};

// The fixtures' rows go in as a screen would write them.
const auto insert = varelta::testing::TempCatalogue::insert;

// A database of its own with one downloaded item of 60 003 ms, and a navigator in a phone frame.
class PlaySermonComfortTest : public ::testing::Test {
protected:
    // The order matters: an instance left from before is released first, so that the next one
    // opens this fixture's files, and both addresses are set before a screen can read them. The
    // item must be stored before its detail row is fetched.
    void SetUp() override {
        Device::resetForTests();
        ADM::releaseInstance();
        ADM& adm = ADM::instance({.shippedFile = dir.filePath("none.db"), .workingFile = dir.filePath("w/v.db")});
        // A screen with the download panel probes and downloads; nothing listens on this loopback port.
        adm.setParamValue(ADM::DOWNLOAD_HOST, "http://127.0.0.1:9");
        adm.setParamValue(ADM::PROBE_ADDRESS, "http://127.0.0.1:9");
        item = stored("S", 1, 1, 2297);
        detail = ADM::instance().getEmpDetail(item->uid());
        frame.resize(480, 800);
        // A view is made part of the visible frame as soon as it is created. Without a parent, a
        // size and `show()`, the later checks of visibility, focus, widths and pixels would have
        // nothing real to look at.
        QObject::connect(&nav, &ViewNavigator::viewCreated, &frame, [this](View* v) {
            v->setParent(&frame);
            v->setGeometry(frame.rect());
            v->show();
        });
        frame.show();
        nav.push<Below>();
    }
    // Views waiting for deletion go first, while the database their destructors may still use is
    // open. Only then is the instance released.
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ADM::releaseInstance();
        Device::resetForTests();
    }
    // An item of the catalogue and its detail row; with frames, a recording of that many frames
    // (2297 make 60 003 ms) is stored and the item marked as downloaded.
    static std::shared_ptr<EmpThree> stored(const char* type, int seq, int part, int frames) {
        // The name and the download name are both built from type, number and part, so "S", 1, 1
        // gives the title "S 1.1" that the bus tests look for and the file name "S-1-1".
        auto e = std::make_shared<EmpThree>();
        e->setType(type);
        e->setSeq(seq);
        e->setPart(part);
        e->setName(std::string(type) + " " + std::to_string(seq) + "." + std::to_string(part));
        e->setDownload(std::string(type) + "-" + std::to_string(seq) + "-" + std::to_string(part));
        // Zero frames leave an item that is in the catalogue but has no recording, as the tests of
        // missing neighbours need.
        e->setHasFile(frames > 0);
        insert(e);
        // The detail row is tied to its item only by the item's uid. It is written even when there
        // is no recording.
        auto d = std::make_shared<EmpDetail>();
        d->setEtId(e->uid());
        insert(d);
        if (frames > 0)
            varelta::testing::storeRecording(e, repeatedFrames(cbrSample("S-1-1"), frames));
        return e;
    }
    // Expects a play bar that can be used, which holds only for a downloaded item. A test that
    // opens an item without a recording goes through `openOn` instead.
    PlaySermonView* open() {
        PlaySermonView* view = openOn(data::EntityPtr(item));
        EXPECT_TRUE(view && view->playBar()->isEnabled());
        return view;
    }
    // Accepts a catalogue item or a playlist entry, since both travel as an entity. The cast gives
    // null if some other view ended up on top.
    PlaySermonView* openOn(const data::EntityPtr& what) {
        nav.push<PlaySermonView>(Value(what));
        return qobject_cast<PlaySermonView*>(nav.activeView());
    }
    // Back to the screen below at once, the play screen gone.
    void closePlayScreen() {
        // A popped view may only be marked for deletion, which would otherwise wait for the event
        // loop. Sending the deferred deletes now means its destructor has run before the next
        // screen opens.
        nav.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Asks the database itself rather than the `detail` object, which could hold an older value. A
    // missing row or a position that is no number gives -1, so it can't be mistaken for a stored
    // 0.
    double storedPosition() const {
        auto row = ADM::DMan()
                       .executeSQL("SELECT position FROM empDetail WHERE et_id = :u", std::vector<std::string>{":u"},
                                   {Value(item->uid())})
                       .resultObject();
        return row ? row->get("position").toNumber().value_or(-1) : -1;
    }
    // Makes the screen's own checkpoint timer fire now instead of after `CHECKPOINT_MS`, so the
    // real connection is tested. A failed assertion here ends only this helper, not the test that
    // called it.
    static void tick(PlaySermonView* view) {
        QTimer* timer = const_cast<QTimer*>(view->checkpointTimer());
        ASSERT_TRUE(timer->isActive());
        ASSERT_EQ(timer->interval(), PlaySermonView::CHECKPOINT_MS);
        QSignalSpy fired(timer, &QTimer::timeout);
        timer->start(0);
        ASSERT_TRUE(fired.wait(2000));
        // `start(0)` also changed the interval. Putting it back keeps the check above true for a
        // second tick in the same test.
        timer->start(PlaySermonView::CHECKPOINT_MS);
    }

    // Declared before the navigator and the frame, so it is destroyed after them and outlives the
    // views that play by it.
    ManualClock clock;
    QTemporaryDir dir;
    std::shared_ptr<EmpThree> item;
    std::shared_ptr<EmpDetail> detail;
    ViewNavigator nav;
    QWidget frame;
};

// Nothing is played, so the skips act on the paused position: 0 + 30 000 + 30 000 = 60 000 ms,
// just inside the 60 003 ms recording, then 10 000 less. The label has to follow without any sound
// running.
TEST_F(PlaySermonComfortTest, SkipButtonsMoveBackTenAndForwardThirtySeconds) {
    PlaySermonView* view = open();
    ASSERT_TRUE(view->butSkipBack()->isVisibleTo(view));
    view->butSkipForward()->click();
    view->butSkipForward()->click();
    EXPECT_NEAR(view->playBar()->pausePosition(), 60000, 5);
    EXPECT_EQ(view->trackTimeLabel()->text(), QStringLiteral("01:00"));
    view->butSkipBack()->click();
    EXPECT_NEAR(view->playBar()->pausePosition(), 50000, 5);
    EXPECT_EQ(view->trackTimeLabel()->text(), QStringLiteral("00:50"));
}

TEST_F(PlaySermonComfortTest, SpaceAndArrowKeysWorkWhereverTheFocusIsInTheScreen) {
    PlaySermonView* view = open();
    // A focused button would take Space for itself; the screen's keys come first.
    view->butSkipForward()->setFocus();
    QTest::keyClick(view->butSkipForward(), Qt::Key_Space);
    EXPECT_TRUE(view->playBar()->isPlaying());
    EXPECT_FALSE(view->butPlay()->isEnabled());
    EXPECT_TRUE(view->butPause()->isEnabled());
    EXPECT_NEAR(view->playBar()->pausePosition(), 0, 5) << "Space did not also click the button";
    // Only the clock moves the sound on, so exactly 2000 ms are heard between the two presses of
    // Space.
    clock.advance(2000);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_FALSE(view->playBar()->isPlaying());
    EXPECT_TRUE(view->butPlay()->isEnabled());
    EXPECT_NEAR(view->playBar()->pausePosition(), 2000, 5);
    QTest::keyClick(view->butPlay(), Qt::Key_Right);
    EXPECT_NEAR(view->playBar()->pausePosition(), 32000, 5);
    // Four steps of 10 s from 32 000 go to 22 000, 12 000 and 2000. The fourth would give -8000
    // and has to stop at 0.
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_NEAR(view->playBar()->pausePosition(), 0, 5) << "clamped at the start";
    // With a modifier the keys are not ours.
    QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_NEAR(view->playBar()->pausePosition(), 0, 5);
}

// WCAG's contrast ratio of two colours.
double contrast(QColor a, QColor b) {
    // Relative luminance: each sRGB channel is made linear first, then weighted by how bright the
    // eye finds it. The weights add up to 1, so black gives 0 and white 1.
    auto lum = [](const QColor& c) {
        auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    const double la = lum(a), lb = lum(b);
    // Dividing the lighter by the darker makes the order of the arguments irrelevant. The result
    // runs from 1 for equal colours to 1.05 / 0.05 = 21 for black and white.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(PlaySermonComfortTest, ThePositionBarShowsItsWholeTrackAndAThumbForAFinger) {
    PlaySermonView* view = open();
    PlayBar* bar = view->playBar();
    // A quarter of the way along, the thumb lies clear of both sample points: 1/16 of the width is
    // in the part heard and 7/8 in the part still to come.
    bar->seekTo(bar->length() / 4);
    // Lets the layout and the repaint after the seek happen before the picture is taken.
    QCoreApplication::processEvents();
    // The bar as it shows on its panel: the panel's picture behind it counts.
    const QImage shot = view->grab(QRect(bar->mapTo(view, QPoint(0, 0)), bar->size())).toImage();
    const int mid = shot.height() / 2;
    // Taken above the track in the same column as the unheard sample, so both have the same piece
    // of panel behind them. The row is held at 0 in case the bar is lower than that distance.
    const QColor ground = shot.pixelColor(shot.width() * 7 / 8, std::max(0, mid - UIManager::dp(20)));
    const QColor unheard = shot.pixelColor(shot.width() * 7 / 8, mid);
    const QColor heard = shot.pixelColor(shot.width() / 16, mid);
    // 3 to 1 is the least WCAG asks of parts of a control that are not text.
    EXPECT_GE(contrast(unheard, ground), 3.0) << "the part not yet heard: " << unheard.name().toStdString()
                                              << " on " << ground.name().toStdString();
    EXPECT_GE(contrast(heard, ground), 3.0) << "the part heard";
    EXPECT_GE(contrast(heard, unheard), 1.5) << "heard and not heard tell apart";
    // The thumb stands out of the track above and below: the tallest column that is not ground is
    // its height, at least a fingertip (about 6 mm).
    int thumb = 0;
    // Each column is scanned from top to bottom, counting pixels in a row that differ from the
    // ground. A pixel close to the ground, below a ratio of 2, starts the count again, so the thin
    // track gives short runs and the thumb the longest.
    for (int x = 0; x < shot.width(); ++x) {
        int run = 0;
        for (int y = 0; y < shot.height(); ++y) {
            run = contrast(shot.pixelColor(x, y), ground) < 2.0 ? 0 : run + 1;
            thumb = std::max(thumb, run);
        }
    }
    EXPECT_GE(thumb, UIManager::dp(34));
}

// The bar has finer and coarser steps of its own than the screen: 5 s for an arrow where the
// screen takes 30 s forward and 10 s back, and 60 s for a page key.
TEST_F(PlaySermonComfortTest, TheFocusedPositionBarSeeksByItsOwnKeys) {
    PlaySermonView* view = open();
    frame.activateWindow();
    // A widget reports `hasFocus()` only in the active window, so the test can't go on before the
    // window system has activated the frame.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    PlayBar* bar = view->playBar();
    EXPECT_EQ(bar->focusPolicy() & Qt::TabFocus, Qt::TabFocus) << "reached by Tab";
    bar->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(bar->hasFocus());
    struct Case {
        Qt::Key key;
        double position;
    };
    // From 0 in a recording of 60 003 ms; the ends bound every step.
    const Case cases[] = {{Qt::Key_Right, 5000},     {Qt::Key_Right, 10000}, {Qt::Key_Left, 5000},
                          {Qt::Key_PageUp, 60003}, {Qt::Key_PageDown, 3},
                          {Qt::Key_Left, 0},         {Qt::Key_End, 60003},   {Qt::Key_Home, 0},
                          {Qt::Key_PageUp, 60000}};
    // The cases build on each other, so their order counts. Page Up from 5000 would be 65 000 and
    // stops at 60 003; Page Down then leaves 3, from where Left stops at 0. After Home, Page Up
    // reaches 60 000 without touching the end.
    for (const Case& c : cases) {
        SCOPED_TRACE("key " + std::to_string(int(c.key)));
        QTest::keyClick(bar, c.key);
        EXPECT_NEAR(bar->pausePosition(), c.position, 5);
        EXPECT_EQ(view->trackTimeLabel()->text(), PlayBar::formatTime(bar->pausePosition()));
    }
    // Space still plays, and a seek while sounding goes on from the new place.
    QTest::keyClick(bar, Qt::Key_Home);
    QTest::keyClick(bar, Qt::Key_Space);
    ASSERT_TRUE(bar->isPlaying());
    clock.advance(1000);
    // 1000 ms heard plus a step of 5000 gives 6000. The sound must keep running, so the live
    // position is read here and not the paused one.
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_TRUE(bar->isPlaying());
    EXPECT_NEAR(bar->position(), 6000, 30);
}

// A button that disables itself when pressed can't keep the focus, and Qt would hand it to
// whichever widget comes next. The screen has to name the successor, or a keyboard user loses
// their place.
TEST_F(PlaySermonComfortTest, TheKeyboardFocusGoesOverToWhatTakesThePressedButtonsPlace) {
    PlaySermonView* view = open();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    view->butPlay()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(view->butPlay()->hasFocus());
    QTest::keyClick(view->butPlay(), Qt::Key_Return);
    ASSERT_TRUE(view->playBar()->isPlaying());
    EXPECT_EQ(QApplication::focusWidget(), view->butPause()) << "Play went disabled";
    // Focus that code moves does not come with the Tab reason, so the ring has to be carried over
    // explicitly.
    EXPECT_TRUE(view->butPause()->property(ButtonEx::KEYBOARD_FOCUS).toBool()) << "its ring shows";
    QTest::keyClick(view->butPause(), Qt::Key_Return);
    ASSERT_FALSE(view->playBar()->isPlaying());
    EXPECT_EQ(QApplication::focusWidget(), view->butPlay());
    view->butStop()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view->butStop(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), view->butPlay()) << "stopped: Play takes over";

    // One step below the top, so a single press reaches the limit and disables the button being
    // pressed.
    view->setSpeed(PlayBar::MAX_SPEED - PlayBar::SPEED_STEP);
    view->butFaster()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view->butFaster(), Qt::Key_Return);
    EXPECT_FALSE(view->butFaster()->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), view->butSlower());
}

TEST_F(PlaySermonComfortTest, TheDetailSaysWherePlayGoesOnAndNothingOnceTheRecordingHasEnded) {
    // Runs before the screen opens, because the screen takes its starting place from this row. The
    // table holds just the fixture's one row, so no condition is needed.
    ADM::DMan().executeSQL("UPDATE empDetail SET position = 30000");
    PlaySermonView* view = open();
    const QString resumes = QStringLiteral("Resumes at ");
    EXPECT_TRUE(view->trackDetail()->text().contains(resumes + "00:30.")) << view->trackDetail()->text().toStdString();
    view->playClicked();
    EXPECT_FALSE(view->trackDetail()->text().contains(resumes)) << "while it sounds, the times tell";
    clock.advance(5000);
    view->pauseClicked();
    // The 30 000 ms start plus 5000 ms heard. The text has to be rebuilt on pausing and not kept
    // from opening.
    EXPECT_TRUE(view->trackDetail()->text().contains(resumes + "00:35."));
    view->playClicked();
    // From 35 000 this would reach 65 000, beyond the 60 003 ms recording, so the end is certain
    // to be passed.
    clock.advance(30000);
    // The clock alone does not tell the screen that the sound is over; that needs the event loop
    // to run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->playBar()->isPlaying(); }, 3000)) << "played to its end";
    // Play would start from the beginning again, which is why no place to resume is shown below.
    EXPECT_DOUBLE_EQ(view->playBar()->pausePosition(), 0);
    EXPECT_FALSE(view->trackDetail()->text().contains(resumes)) << view->trackDetail()->text().toStdString();
    EXPECT_TRUE(view->trackDetail()->text().startsWith(QStringLiteral("Stored on this device")));
}

TEST_F(PlaySermonComfortTest, SpeedStepsAreShownStoredAndTakenByTheNextScreen) {
    PlaySermonView* view = open();
    EXPECT_EQ(view->speedLabel()->text(), QStringLiteral("1.0\u00D7"));
    // Ten steps of 0.1 from 1.0. The label, the bar and the stored text must agree and show no
    // trace of summed fractions.
    for (int i = 0; i < 10; ++i)
        view->butFaster()->click();
    EXPECT_EQ(view->speedLabel()->text(), QStringLiteral("2.0\u00D7"));
    EXPECT_DOUBLE_EQ(view->playBar()->speed(), 2.0);
    EXPECT_EQ(ADM::instance().getParamValue(PlaySermonView::PLAYBACK_SPEED), std::optional<std::string>("2.0"));
    // Fifteen of these clicks bring 2.0 down to 0.5. The button is then disabled and the other
    // five do nothing.
    for (int i = 0; i < 20; ++i)
        view->butSlower()->click();
    EXPECT_EQ(view->speedLabel()->text(), QStringLiteral("0.5\u00D7"));
    EXPECT_FALSE(view->butSlower()->isEnabled());
    view->butFaster()->click();
    view->butFaster()->click();

    // The first screen must be gone, so that the next one can have its speed only from the stored
    // setting: 0.5 and two steps make 0.7.
    closePlayScreen();
    PlaySermonView* next = open();
    EXPECT_EQ(next->speedLabel()->text(), QStringLiteral("0.7\u00D7"));
    next->playClicked();
    // The label alone would not prove that the sound runs at this speed, so the channel itself is
    // asked once playing has begun.
    ASSERT_NE(next->playBar()->channel(), nullptr);
    EXPECT_NEAR(next->playBar()->channel()->speed(), 0.7, 1e-9);
}

TEST_F(PlaySermonComfortTest, SpeedPresetsAreOneTapAwayAndTheChosenOneIsMarked) {
    PlaySermonView* view = open();
    EXPECT_FALSE(view->speedCaption()->text().isEmpty());
    EXPECT_TRUE(view->speedCaption()->isVisibleTo(view));
    EXPECT_TRUE(view->sleepCaption()->isVisibleTo(view));
    const QList<ButtonEx*>& presets = view->speedPresets();
    ASSERT_EQ(presets.size(), qsizetype(PlaySermonView::SPEED_PRESETS.size()));
    // Moves away from the speed the screen opened with, so the first preset is chosen from a
    // different one.
    view->changeSpeed(3);
    for (std::size_t i = 0; i < PlaySermonView::SPEED_PRESETS.size(); ++i) {
        const double speed = PlaySermonView::SPEED_PRESETS[i];
        SCOPED_TRACE(speed);
        ASSERT_TRUE(presets[i]->isVisibleTo(view));
        EXPECT_EQ(presets[i]->text(), QString::number(speed, 'f', 1) + QChar(0x00D7));
        presets[i]->click();
        EXPECT_DOUBLE_EQ(view->playBar()->speed(), speed);
        EXPECT_EQ(view->speedLabel()->text(), presets[i]->text());
        EXPECT_EQ(ADM::instance().getParamValue(PlaySermonView::PLAYBACK_SPEED),
                  std::optional<std::string>(QString::number(speed, 'f', 1).toStdString()));
        // Compares each mark with `i == j`, so the chosen preset must be marked and the one chosen
        // before it must have lost its mark.
        for (std::size_t j = 0; j < PlaySermonView::SPEED_PRESETS.size(); ++j)
            EXPECT_EQ(presets[int(j)]->chromeColor() == QColor(UIManager::CHOSEN_CHROME_COLOR), i == j) << j;
    }
    // The loop ended on 2.0, so one step gives 2.1 and no preset may stay marked.
    view->butFaster()->click();
    for (ButtonEx* b : presets)
        EXPECT_NE(b->chromeColor(), QColor(UIManager::CHOSEN_CHROME_COLOR)) << "2.1x is none of them";
}

TEST_F(PlaySermonComfortTest, AStoredSpeedThatIsNoNumberIsIgnored) {
    // Stored before opening, since the screen reads the setting as it opens. Text that can't be
    // read as a number leaves the normal speed of 1.0.
    ADM::instance().setParamValue(PlaySermonView::PLAYBACK_SPEED, "fast");
    PlaySermonView* view = open();
    EXPECT_DOUBLE_EQ(view->playBar()->speed(), 1.0);
    EXPECT_EQ(view->speedLabel()->text(), QStringLiteral("1.0\u00D7"));
}

TEST_F(PlaySermonComfortTest, AHostileStoredSpeedIsBoundedBeforeUse) {
    struct Case {
        const char* stored;
        double speed;
    };
    const Case cases[] = {
        {"nan", 1.0},      {"NaN", 1.0},  {"inf", 1.0},  {"-inf", 1.0}, {"1e300", PlayBar::MAX_SPEED},
        {"-1e300", PlayBar::MIN_SPEED}, {"9.3e18", PlayBar::MAX_SPEED}, {"-2", PlayBar::MIN_SPEED},
        {"0", PlayBar::MIN_SPEED}, {"1.26", 1.3},
    };
    // Values that are not finite fall back to 1.0, even infinity, while finite ones out of range
    // go to the nearer limit. 1.26 lies within the range and is rounded to a step of 0.1. 9.3e18
    // is more than a 64-bit integer holds, so the limits have to be applied before any conversion
    // to one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ADM::instance().setParamValue(PlaySermonView::PLAYBACK_SPEED, c.stored);
        PlaySermonView* view = open();
        EXPECT_DOUBLE_EQ(view->playBar()->speed(), c.speed);
        view->playClicked();
        ASSERT_NE(view->playBar()->channel(), nullptr);
        EXPECT_NEAR(view->playBar()->channel()->speed(), c.speed, 1e-9);
        // Each round needs a fresh screen, because the stored speed is taken on opening.
        closePlayScreen();
    }
}

// Two places are kept apart here. The resume point follows the sound and exists only while the
// screen is open, so finding one later means the screen was not left normally; the detail row gets
// its position on leaving.
TEST_F(PlaySermonComfortTest, CheckpointFollowsTheSoundInItsOwnRowAndIsClearedOnLeaving) {
    PlaySermonView* view = open();
    view->playClicked();
    clock.advance(7000);
    tick(view);
    auto point = ResumePoint::load();
    ASSERT_TRUE(point);
    EXPECT_EQ(point->empThreeUid, item->uid());
    EXPECT_EQ(point->playItemUid, "");
    EXPECT_NEAR(point->position, 7000, 50);
    EXPECT_EQ(storedPosition(), 0) << "the detail row is not written while playing";

    // 7000 + 3000 = 10 000 ms. No tick comes between, so the value can only have been written by
    // the pause itself.
    clock.advance(3000);
    view->pauseClicked();
    point = ResumePoint::load();
    ASSERT_TRUE(point);
    EXPECT_NEAR(point->position, 10000, 50) << "a pause is kept at once";
    // The clock runs on but a paused sound does not, so the tick must not move the saved place to
    // 15 000.
    clock.advance(5000);
    tick(view);
    EXPECT_NEAR(ResumePoint::load()->position, 10000, 50) << "nothing new while paused";

    view->leave(PlaySermonView::LeaveTo::Previous);
    // Leaving goes through a timer; starting it with 0 cuts the wait but keeps the screen's own
    // path out.
    const_cast<QTimer*>(view->leaveTimer())->start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return nav.length() == 1; }, 5000));
    EXPECT_FALSE(ResumePoint::load()) << "left normally";
    EXPECT_NEAR(storedPosition(), 10000, 50);
}

TEST_F(PlaySermonComfortTest, NothingIsCheckpointedForAScreenWhereNothingWasPlayed) {
    // Stands for a place kept from another recording. Skipping moves the position without any
    // sound, and a save after that must not overwrite it.
    ResumePoint::save({.empThreeUid = "earlier", .playItemUid = "", .position = 1});
    PlaySermonView* view = open();
    view->butSkipForward()->click();
    view->saveCheckpoint();
    EXPECT_EQ(ResumePoint::load()->empThreeUid, "earlier");
}

TEST_F(PlaySermonComfortTest, SuspendingOrHidingTheApplicationWritesTheCheckpointAtOnce) {
    PlaySermonView* view = open();
    view->playClicked();
    struct Case {
        const char* what;
        Qt::ApplicationState state;
        bool written;
    };
    // A phone suspends or hides a program it may then kill; losing the focus is no such sign.
    const Case cases[] = {{"inactive", Qt::ApplicationInactive, false},
                          {"suspended", Qt::ApplicationSuspended, true},
                          {"hidden", Qt::ApplicationHidden, true}};
    // The cases share one playing screen, so the position grows by 1500 ms each time and reaches
    // 4500 by the last. A checkpoint therefore has to carry the current place and not one from the
    // start.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock.advance(1500);
        ASSERT_FALSE(ResumePoint::load()) << "written before the state changed";
        // As the platform announces it.
        emit qApp->applicationStateChanged(c.state);
        const auto point = ResumePoint::load();
        ASSERT_EQ(point.has_value(), c.written);
        if (point) {
            EXPECT_EQ(point->empThreeUid, item->uid());
            EXPECT_NEAR(point->position, view->playBar()->position(), 50);
            EXPECT_EQ(storedPosition(), 0) << "the detail row is not written";
        }
        // The next round first asserts that no checkpoint exists, so what this one wrote has to
        // go.
        ResumePoint::clear();
    }
    EXPECT_GE(view->playBar()->position(), 4000) << "the clock moved on between the cases";
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
}

TEST_F(PlaySermonComfortTest, SleepButtonStepsThroughTheChoicesAndShowsTheTimeLeft) {
    PlaySermonView* view = open();
    const QStringList expected{"Sleep 15:00", "Sleep 30:00", "Sleep 45:00", "Sleep 60:00", "Sleep at end", "Sleep off"};
    EXPECT_EQ(view->butSleep()->text(), QStringLiteral("Sleep off"));
    QCoreApplication::processEvents();
    // Measured with the text "Sleep off", then held against the other choices, whose texts differ
    // in length. A button that grew would push its neighbours away from under the finger.
    const int width = view->butSleep()->width();
    auto x = [view](const QWidget* w) { return w->mapTo(view, QPoint(0, 0)).x(); };
    const int forward = x(view->butSkipForward());
    for (const QString& text : expected) {
        view->butSleep()->click();
        EXPECT_EQ(view->butSleep()->text(), text);
        QCoreApplication::processEvents();
        EXPECT_EQ(view->butSleep()->width(), width) << "one width for every choice";
        EXPECT_EQ(x(view->butSkipForward()), forward) << "the skip beside it stays where it was";
    }
    // The six clicks above came back to off, so this one sets 15 minutes. The countdown itself
    // only starts with playing.
    view->butSleep()->click();
    view->playClicked();
    EXPECT_TRUE(view->sleepTimer()->isRunning());
    // 900 000 - 61 500 leaves 838 500 ms, which is 13 minutes and 58.5 seconds. The half second is
    // rounded up to 13:59 and not cut off.
    view->sleepTimer()->elapse(61500);
    EXPECT_EQ(view->butSleep()->text(), QStringLiteral("Sleep 13:59"));
    view->pauseClicked();
    EXPECT_FALSE(view->sleepTimer()->isRunning()) << "a pause does not use the time up";
}

TEST_F(PlaySermonComfortTest, AScreenReaderHearsTheSleepTimersStateAndTheChosenSpeed) {
    PlaySermonView* view = open();
    const auto name = [](QWidget* w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
    };
    EXPECT_EQ(name(view->butSleep()), "Sleep timer off");
    const QStringList expected{"Sleep timer: 15 minutes left",
                               "Sleep timer: 30 minutes left",
                               "Sleep timer: 45 minutes left",
                               "Sleep timer: 60 minutes left",
                               "Sleep timer: at the end of the recording",
                               "Sleep timer off"};
    for (const QString& said : expected) {
        view->butSleep()->click();
        EXPECT_EQ(name(view->butSleep()), said);
    }
    view->butSleep()->click();
    view->playClicked();
    view->sleepTimer()->elapse(60000 * 13 + 30000);
    EXPECT_EQ(name(view->butSleep()), "Sleep timer: 2 minutes left") << "whole minutes, rounded up";
    view->sleepTimer()->elapse(60000);
    EXPECT_EQ(name(view->butSleep()), "Sleep timer: 1 minute left");
    view->pauseClicked();

    // The chosen preset is checked, not only coloured; a tap on it leaves it chosen.
    const QList<ButtonEx*>& presets = view->speedPresets();
    for (int i = 0; i < presets.size(); ++i) {
        SCOPED_TRACE(i);
        presets[i]->click();
        presets[i]->click();
        for (int j = 0; j < presets.size(); ++j) {
            const QAccessible::State state = QAccessible::queryAccessibleInterface(presets[j])->state();
            EXPECT_TRUE(state.checkable) << j;
            EXPECT_EQ(bool(state.checked), i == j) << j;
        }
    }
}

// The sleep timer and the sound are moved separately: `elapse` uses up sleeping time only, and
// `clock.advance` moves the recording only. That is why 15 minutes can pass while 6 seconds are
// heard.
TEST_F(PlaySermonComfortTest, SleepTimerFadesTheLastTenSecondsThenPausesAndSavesAndPlayBringsTheVolumeBack) {
    PlaySermonView* view = open();
    view->playBar()->setVolume(0.8);
    view->butSleep()->click(); // 15 minutes
    view->playClicked();
    clock.advance(4000);
    SleepTimer* sleep = view->sleepTimer();
    // Leaves 5000 ms of the 10 000 ms fade, so the channel plays at 0.8 * 0.5 = 0.4. The next 2500
    // ms leave a quarter, 0.2.
    sleep->elapse(15 * 60000 - 5000);
    ASSERT_TRUE(view->playBar()->isPlaying());
    EXPECT_NEAR(view->playBar()->channel()->volume(), 0.4, 1e-6) << "half way through the fade";
    sleep->elapse(2500);
    EXPECT_NEAR(view->playBar()->channel()->volume(), 0.2, 1e-6);
    clock.advance(2000);
    sleep->elapse(2500);
    EXPECT_FALSE(view->playBar()->isPlaying()) << "paused at the end";
    EXPECT_TRUE(view->butPlay()->isEnabled());
    // The 4000 and 2000 ms moved on the clock. A stop would have put the position back to 0.
    EXPECT_NEAR(view->playBar()->pausePosition(), 6000, 50) << "paused, not stopped";
    const auto point = ResumePoint::load();
    ASSERT_TRUE(point);
    EXPECT_NEAR(point->position, 6000, 50) << "saved as on Pause";
    EXPECT_EQ(view->butSleep()->text(), QStringLiteral("Sleep off"));

    view->playClicked();
    ASSERT_NE(view->playBar()->channel(), nullptr);
    // The fade lowered the channel and must leave no trace: the new sound starts at the volume the
    // listener had set.
    EXPECT_NEAR(view->playBar()->channel()->volume(), 0.8, 1e-6);
    EXPECT_NEAR(view->playBar()->volume(), 0.8, 1e-6);
}

TEST_F(PlaySermonComfortTest, SleepAtTheEndFadesTheRecordingsLastSecondsAndPlaysNothingAfterIt) {
    // With continuous play on and a second stored recording following, the screen would normally
    // go on to it. Without these the test would pass even if the sleep setting did nothing.
    ADM::instance().setParamValue(ADM::CONTINUOUS_PLAY, "TRUE");
    auto next = std::make_shared<EmpThree>();
    next->setType("S");
    next->setSeq(2);
    next->setPart(1);
    next->setHasFile(true);
    insert(next);
    auto nextDetail = std::make_shared<EmpDetail>();
    nextDetail->setEtId(next->uid());
    insert(nextDetail);
    varelta::testing::storeRecording(next, repeatedFrames(cbrSample("S-1-1"), 300));

    PlaySermonView* view = open();
    // Past 15, 30, 45 and 60 minutes to the fifth choice, the end of the recording.
    for (int i = 0; i < 5; ++i)
        view->butSleep()->click();
    ASSERT_EQ(view->sleepTimer()->mode(), SleepTimer::Mode::EndOfRecording);
    view->setSpeed(2.0);
    view->playBar()->seekTo(50000);
    view->playClicked();
    clock.advance(2500); // 5 s of recording heard; its last 5 s take 2.5 s at 2x
    // The fade is applied on the timer's ticks, which need the event loop. At 2x the sound is now
    // at 55 000, with about 2.5 s of real time left of a 10 s fade, hence a volume of 0.25.
    QSignalSpy ticked(view->sleepTimer(), &SleepTimer::ticked);
    ASSERT_TRUE(ticked.wait(2000));
    EXPECT_NEAR(view->playBar()->channel()->volume(), 0.25, 0.02);
    clock.advance(6000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->playBar()->isPlaying(); }, 3000));
    // Going on to the next item could be queued behind the end of the sound, so it is given time
    // to show itself before the checks.
    QTest::qWait(50);
    EXPECT_EQ(view->empThree()->uid(), item->uid()) << "continuous play did not go on";
    EXPECT_EQ(view->sleepTimer()->mode(), SleepTimer::Mode::Off);
}

// The play screen over a private session bus: a client calls the player as media keys do.
class PlaySermonMprisTest : public PlaySermonComfortTest {
protected:
    // The bus is checked before anything else is built. The session has to be in place before a
    // test opens a screen, and player and client have separate connections so that calls really
    // cross the bus.
    void SetUp() override {
        if (!bus.available())
            GTEST_SKIP() << bus.reason().toStdString();
        PlaySermonComfortTest::SetUp();
        auto session = std::make_unique<MprisSession>(bus.connect(QStringLiteral("player")));
        ASSERT_TRUE(session->isRegistered());
        MediaSession::setInstance(std::move(session));
        client = std::make_unique<QDBusConnection>(bus.connect(QStringLiteral("client")));
        recorder = std::make_unique<PropertiesRecorder>(*client, QLatin1String(MprisSession::OBJECT_PATH));
    }
    // Runs even when `SetUp` skipped the test, in which case nothing was built. The session is
    // held outside the fixture but uses the fixture's bus, so it must be dropped here, before the
    // members are destroyed.
    void TearDown() override {
        if (!bus.available())
            return;
        PlaySermonComfortTest::TearDown();
        recorder.reset();
        MediaSession::setInstance(nullptr);
    }
    // A call as another program makes it; the player answers from this thread's event loop, so the
    // call waits with one running.
    QDBusMessage send(const QString& interface, const QString& method, const QList<QVariant>& args) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QLatin1String(MprisSession::SERVICE), QLatin1String(MprisSession::OBJECT_PATH), interface, method);
        message.setArguments(args);
        return client->call(message, QDBus::BlockWithGui, 5000);
    }
    // The assertion leaves only this helper. It checks that the player answered without an error,
    // not that the call had an effect, so the tests check that themselves.
    void call(const QString& method, const QList<QVariant>& args = {}) {
        const QDBusMessage reply = send(QLatin1String(MprisSession::PLAYER_INTERFACE), method, args);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    // Reads the present value, whether or not a change was announced. D-Bus wraps a property in a
    // variant, which is taken off here; an error reply gives an invalid value instead of a crash.
    QVariant get(const QString& name) {
        const QDBusMessage reply = send(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                        {QLatin1String(MprisSession::PLAYER_INTERFACE), name});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    // The value is wrapped twice: the inner `QDBusVariant` makes it the D-Bus variant that `Set`
    // expects, the outer one lets it stand in the argument list. Unwrapped, the call would not
    // match the method's signature.
    void set(const QString& name, const QVariant& value) {
        const QDBusMessage reply =
            send(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                 {QLatin1String(MprisSession::PLAYER_INTERFACE), name, QVariant::fromValue(QDBusVariant(value))});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    // Waits until the last announced value of the property is `value`.
    bool announced(const QString& name, const QVariant& value) {
        // Announcements arrive through the event loop some time after the change, so this waits
        // where `get` does not. A value announced earlier also counts if it is still the last one.
        return QTest::qWaitFor([&] { return recorder->last(name) == value; }, 3000);
    }

    PrivateBus bus;
    std::unique_ptr<QDBusConnection> client;
    std::unique_ptr<PropertiesRecorder> recorder;
};

TEST_F(PlaySermonMprisTest, CallsOverTheBusDriveThePlayScreen) {
    PlaySermonView* view = open();
    EXPECT_EQ(get("PlaybackStatus").toString(), QStringLiteral("Stopped"));
    call("Play");
    EXPECT_TRUE(view->playBar()->isPlaying());
    EXPECT_FALSE(view->butPlay()->isEnabled());
    clock.advance(3000);
    // MPRIS counts in microseconds and the play bar in milliseconds, hence the factor of 1000.
    EXPECT_EQ(get("Position").toLongLong(), view->playBar()->position() * 1000);
    call("Pause");
    EXPECT_FALSE(view->playBar()->isPlaying());
    EXPECT_NEAR(view->playBar()->pausePosition(), 3000, 5);
    call("PlayPause");
    EXPECT_TRUE(view->playBar()->isPlaying());
    // `Seek` moves by an amount: 3000 ms and 20 s give 23 000. The argument has to be a 64-bit
    // integer, since a plain `int` would go out as another D-Bus type.
    call("Seek", {QVariant::fromValue(qlonglong(20'000'000))});
    EXPECT_NEAR(view->playBar()->position(), 23000, 5);
    call("Seek", {QVariant::fromValue(qlonglong(-90'000'000))});
    EXPECT_NEAR(view->playBar()->position(), 0, 5) << "clamped";

    // A map or object path nested in a reply arrives still packed, so `qdbus_cast` is needed to
    // unpack it.
    const QVariantMap metadata = qdbus_cast<QVariantMap>(get("Metadata"));
    EXPECT_EQ(metadata.value("xesam:title").toString(), QStringLiteral("S 1.1"));
    EXPECT_EQ(metadata.value("mpris:length").toLongLong(), qlonglong(view->playBar()->length() * 1000));
    const QDBusObjectPath track = qdbus_cast<QDBusObjectPath>(metadata.value("mpris:trackid"));
    // `SetPosition` goes to an absolute place and names the track it is meant for. The id lets the
    // player ignore a call that comes late, after the recording has changed, as the next call
    // shows.
    call("SetPosition", {QVariant::fromValue(track), QVariant::fromValue(qlonglong(40'000'000))});
    EXPECT_NEAR(view->playBar()->position(), 40000, 5);
    call("SetPosition", {QVariant::fromValue(QDBusObjectPath("/org/varelta/track/other")),
                         QVariant::fromValue(qlonglong(1'000'000))});
    EXPECT_NEAR(view->playBar()->position(), 40000, 5) << "meant for another recording";
    call("Stop");
    EXPECT_FALSE(view->playBar()->isPlaying());
    EXPECT_NEAR(view->playBar()->pausePosition(), 0, 5);
    EXPECT_FALSE(view->butStop()->isEnabled());
}

TEST_F(PlaySermonMprisTest, TheScreensChangesAreAnnounced) {
    PlaySermonView* view = open();
    // The screen's first announcements must have arrived, so that the ones below are changes made
    // by the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder->last("Metadata").isValid(); }, 3000));
    view->playClicked();
    EXPECT_TRUE(announced("PlaybackStatus", QStringLiteral("Playing")));
    view->pauseClicked();
    EXPECT_TRUE(announced("PlaybackStatus", QStringLiteral("Paused")));
    view->stopClicked();
    EXPECT_TRUE(announced("PlaybackStatus", QStringLiteral("Stopped")));
    EXPECT_TRUE(announced("CanPlay", true));

    view->leave(PlaySermonView::LeaveTo::Previous);
    const_cast<QTimer*>(view->leaveTimer())->start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return nav.length() == 1; }, 5000));
    // Once the navigator is back on the screen below, the view may still be waiting for deletion.
    // It has to be gone before the session can report that there is nothing to play.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(announced("CanPlay", false)) << "nothing on show once the screen is gone";
}

TEST_F(PlaySermonMprisTest, NextAndPreviousAreTheItemsContinuousPlayTakes) {
    // Stored before the screen opens, so that the item on show already has a neighbour.
    auto second = stored("S", 2, 1, 400);

    PlaySermonView* view = open();
    EXPECT_TRUE(announced("CanGoNext", true));
    EXPECT_TRUE(announced("CanGoPrevious", false));
    call("Play");
    clock.advance(4000);
    call("Next");
    // The same view takes over the other recording, so the pointer stays valid. The change comes
    // through the event loop and not within the call.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->empThree()->uid() == second->uid(); }, 3000));
    EXPECT_TRUE(view->playBar()->isPlaying()) << "playing goes on in the next one";
    EXPECT_EQ(qdbus_cast<QVariantMap>(get("Metadata")).value("xesam:title").toString(), QStringLiteral("S 2.1"));
    EXPECT_TRUE(announced("CanGoNext", false)) << "the last one";
    EXPECT_TRUE(announced("CanGoPrevious", true));
    EXPECT_FALSE(get("CanGoNext").toBool());
    EXPECT_TRUE(get("CanGoPrevious").toBool());
    // Still answered without an error although there is nowhere to go. The short wait after it
    // lets a mistaken change come to light.
    call("Next");
    QTest::qWait(50);
    EXPECT_EQ(view->empThree()->uid(), second->uid()) << "nothing after the last";
    call("Previous");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->empThree()->uid() == item->uid(); }, 3000));
    EXPECT_TRUE(view->playBar()->isPlaying());
    EXPECT_TRUE(announced("CanGoNext", true));
    EXPECT_TRUE(announced("CanGoPrevious", false));
}

TEST_F(PlaySermonMprisTest, CanGoNextAndPreviousTellWhetherContinuousPlayHasAnItemThere) {
    // S 1.1 (the fixture's) and S 1.2 stored, S 2.1 not downloaded, S 3.1 stored, L 4.1 stored; a
    // playlist of S 3.1, S 1.1, S 2.1.
    auto part2 = stored("S", 1, 2, 300);
    auto notHere = stored("S", 2, 1, 0);
    auto third = stored("S", 3, 1, 300);
    auto letter = stored("L", 4, 1, 300);
    auto playlist = std::make_shared<PlayHead>();
    playlist->setName("Evening");
    insert(playlist);
    auto entry = [&](const std::shared_ptr<EmpThree>& what, int seq) {
        auto e = std::make_shared<PlayItem>();
        e->setPlayHead(playlist);
        e->setEmpThree(what);
        e->setSeq(seq);
        insert(e);
        return e;
    };
    // The entry is what gets opened, not the item inside it, so the neighbours come from the
    // playlist's order and not from the catalogue's.
    auto first = entry(third, 1);
    auto second = entry(item, 2);
    entry(notHere, 3);

    struct Case {
        const char* what;
        data::EntityPtr opened;
        bool next, previous;
    };
    const Case cases[] = {
        {"the next part of the number; nothing before the first", item, true, false},
        {"the number after has no recording", part2, false, true},
        {"the number before has no recording, and no other type follows", third, false, false},
        {"alone in its type", letter, false, false},
        {"not downloaded itself: the download panel shows", notHere, false, false},
        {"the first playlist entry", first, true, false},
        {"the next playlist entry has no recording", second, false, true},
    };
    // A neighbour without a recording is not jumped over: from S 1.2 the next is S 2.1, which has
    // none, so the answer is no although S 3.1 is stored. S 1.1 shows both orders: from the
    // catalogue it has a next, S 1.2, but as a playlist entry only a previous, S 3.1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Otherwise `announced` could be satisfied by a value left from the case before.
        recorder->changes.clear();
        PlaySermonView* view = openOn(c.opened);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(get("CanGoNext").toBool(), c.next);
        EXPECT_EQ(get("CanGoPrevious").toBool(), c.previous);
        // Each screen starts from none, so what it can do is announced.
        if (c.next || c.previous) {
            EXPECT_TRUE(announced("CanGoNext", c.next));
            EXPECT_TRUE(announced("CanGoPrevious", c.previous));
        }
        closePlayScreen();
        // Nothing once the screen is gone.
        if (c.next) {
            EXPECT_TRUE(announced("CanGoNext", false));
        }
        if (c.previous) {
            EXPECT_TRUE(announced("CanGoPrevious", false));
        }
        EXPECT_FALSE(get("CanGoNext").toBool());
        EXPECT_FALSE(get("CanGoPrevious").toBool());
    }
}

TEST_F(PlaySermonMprisTest, NextAndPreviousWithNothingThereLeaveTheRecordingPlaying) {
    PlaySermonView* view = open();
    call("Play");
    clock.advance(2000);
    // A new output is made when a sound starts, so an unchanged count shows that the calls did not
    // touch the one playing.
    const int channels = clock.outputsMade();
    call("Next");
    call("Previous");
    QTest::qWait(50);
    EXPECT_EQ(view->empThree()->uid(), item->uid());
    EXPECT_TRUE(view->playBar()->isPlaying());
    EXPECT_EQ(clock.outputsMade(), channels) << "the sound was not stopped and started again";
    // 2000 + 1000 ms: the sound went on from where it was.
    clock.advance(1000);
    EXPECT_NEAR(view->playBar()->position(), 3000, 5);
    EXPECT_EQ(storedPosition(), 0) << "nothing was left behind in the detail row";
}

TEST_F(PlaySermonMprisTest, RateIsThePlayScreensSpeedBothWays) {
    // Has to be stored before opening, as the screen takes the speed over from the setting.
    ADM::instance().setParamValue(PlaySermonView::PLAYBACK_SPEED, "1.5");
    PlaySermonView* view = open();
    EXPECT_EQ(get("Rate").toDouble(), 1.5) << "the stored speed";
    EXPECT_EQ(get("MinimumRate").toDouble(), 0.5);
    EXPECT_EQ(get("MaximumRate").toDouble(), 3.0);
    call("Play");

    struct Case {
        double written, speed;
        const char* label;
    };
    // Bounded and in steps of 0.1, as the screen's buttons set it; read back as the plain decimal.
    const Case cases[] = {
        {2.04, 2.0, "2.0\u00D7"}, {5, 3.0, "3.0\u00D7"}, {0.1, 0.5, "0.5\u00D7"},
        {-2, 0.5, "0.5\u00D7"},   {0.66, 0.7, "0.7\u00D7"}, {1.25, 1.3, "1.3\u00D7"},
    };
    // Out of range values go to the nearer limit, 5 to 3.0 and -2 to 0.5. Others go to the nearest
    // tenth: 2.04 to 2.0, 0.66 to 0.7, and 1.25, exactly half way, up to 1.3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        set("Rate", c.written);
        EXPECT_DOUBLE_EQ(view->playBar()->speed(), c.speed);
        EXPECT_EQ(view->speedLabel()->text(), QString::fromUtf8(c.label));
        EXPECT_EQ(ADM::instance().getParamValue(PlaySermonView::PLAYBACK_SPEED),
                  std::optional<std::string>(QString::number(c.speed, 'f', 1).toStdString()));
        ASSERT_NE(view->playBar()->channel(), nullptr);
        EXPECT_NEAR(view->playBar()->channel()->speed(), c.speed, 1e-9) << "the sound follows";
        // An exact comparison on purpose: 7 * 0.1 in floating point is not quite 0.7, and a client
        // must not be shown the difference.
        EXPECT_EQ(get("Rate").toDouble(), c.speed);
        EXPECT_TRUE(announced("Rate", c.speed));
    }
    // The last case left 1.3, so one step gives 1.4.
    view->butFaster()->click();
    EXPECT_TRUE(announced("Rate", 1.4)) << "the screen's own control";
    EXPECT_EQ(get("Rate").toDouble(), 1.4);

    // Rate 0 asks for a pause and keeps the speed.
    set("Rate", 0.0);
    // Zero is not bounded to 0.5 like other low values. The speed of 1.4 stays, ready for the next
    // Play.
    EXPECT_FALSE(view->playBar()->isPlaying());
    EXPECT_TRUE(announced("PlaybackStatus", QStringLiteral("Paused")));
    EXPECT_DOUBLE_EQ(view->playBar()->speed(), 1.4);
    EXPECT_EQ(get("Rate").toDouble(), 1.4);
}

TEST_F(PlaySermonMprisTest, VolumeIsThePlayBarsVolumeBothWays) {
    PlaySermonView* view = open();
    EXPECT_EQ(get("Volume").toDouble(), 1.0);
    call("Play");
    struct Case {
        double written, volume;
    };
    // Bounded and in the volume control's hundredths.
    const Case cases[] = {{0.35, 0.35}, {0.354, 0.35}, {-1, 0}, {2, 1}, {0.5, 0.5}};
    // 0.354 is rounded to 0.35, while -1 and 2 go to the limits 0 and 1. The order leaves 0.5,
    // from which the step down below starts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        set("Volume", c.written);
        EXPECT_DOUBLE_EQ(view->playBar()->volume(), c.volume);
        EXPECT_DOUBLE_EQ(view->volumeCon()->volume(), c.volume) << "the control shows it";
        ASSERT_NE(view->playBar()->channel(), nullptr);
        EXPECT_NEAR(view->playBar()->channel()->volume(), c.volume, 1e-9) << "the sound follows";
        EXPECT_EQ(get("Volume").toDouble(), c.volume);
        EXPECT_TRUE(announced("Volume", c.volume));
    }
    view->volumeCon()->stepDownButton()->click();
    EXPECT_DOUBLE_EQ(view->playBar()->volume(), 0.4);
    EXPECT_TRUE(announced("Volume", 0.4)) << "the screen's own control";
    EXPECT_EQ(get("Volume").toDouble(), 0.4);
    // Set on the bar this time and not through the control, so the control and the bus both have
    // to hear of it.
    view->playBar()->setVolume(0.8);
    EXPECT_DOUBLE_EQ(view->volumeCon()->volume(), 0.8);
    EXPECT_TRUE(announced("Volume", 0.8));
}

// A null sink of the test's own on the test command's sound server, so parallel tests keep theirs.
class OwnSink {
public:
    // The process id keeps the names of tests running side by side apart. On success `pactl`
    // prints the index of the loaded module, which is needed to unload it; anything that is no
    // number means nothing was loaded.
    OwnSink() {
        name = QStringLiteral("varelta_loss_%1").arg(QCoreApplication::applicationPid());
        const QString out = pactl({"load-module", "module-null-sink", "sink_name=" + name});
        bool ok = false;
        module = out.trimmed().toInt(&ok);
        if (!ok)
            module = -1;
    }
    ~OwnSink() { unload(); }
    bool loaded() const { return module >= 0; }
    // May be called more than once: the index is reset, so the destructor does nothing after the
    // test has unloaded the sink itself.
    void unload() {
        if (module >= 0)
            pactl({"unload-module", QString::number(module)});
        module = -1;
    }
    // Gives an empty string when the program can't be started, takes longer than 10 s or reports
    // an error, so a machine without a sound server is a case the caller can handle.
    static QString pactl(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("pactl"), args);
        if (!p.waitForFinished(10000) || p.exitCode() != 0)
            return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    QString name;
    int module = -1;
};

// With PulseAudio the id of a device is the name of its sink, which is why the sink's name can be
// looked up here.
bool listed(const QString& id) {
    for (const QAudioDevice& d : QMediaDevices::audioOutputs())
        if (QString::fromUtf8(d.id()) == id)
            return true;
    return false;
}

TEST_F(PlaySermonComfortTest, RemovingTheOutputDeviceInUsePausesAndKeepsThePlace) {
    OwnSink sink;
    if (!sink.loaded())
        GTEST_SKIP() << "no PulseAudio server to load a null sink on (scripts/test.sh starts one)";
    // Qt learns of the new sink from the sound server only after a while, and an output can't be
    // opened on it before that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed(sink.name); }, 5000)) << "the new sink was not listed";
    const QByteArray id = sink.name.toUtf8();
    // The id is captured by value because the factory is kept and called later, when the play
    // screen starts its sound. The factory it replaces is kept for putting back at the end.
    AudioOutputFactory previous = setAudioOutputFactory([id] { return std::make_unique<AudioSinkOutput>(id); });

    PlaySermonView* view = open();
    view->playClicked();
    ASSERT_TRUE(view->playBar()->isPlaying());
    // This sound runs in real time on the device, so the clock is no use and the test waits until
    // some of it has been heard. The place must be well away from 0, or a lost position would go
    // unnoticed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->playBar()->position() > 800; }, 5000));
    const double before = view->playBar()->position();
    sink.unload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->playBar()->isPlaying(); }, 5000));
    EXPECT_TRUE(view->butPlay()->isEnabled());
    EXPECT_FALSE(view->butPause()->isEnabled());
    // The lower bound shows that the place was not lost. The upper one allows for what was still
    // heard between reading `before` and noticing the loss, but not for a sound that simply ran
    // on.
    EXPECT_GE(view->playBar()->pausePosition(), before - 50);
    EXPECT_LE(view->playBar()->pausePosition(), before + 1500) << "kept where it was heard";
    ASSERT_NE(view->playBar()->channel(), nullptr);
    EXPECT_TRUE(view->playBar()->channel()->isStopped()) << "nothing goes on to another device";
    setAudioOutputFactory(std::move(previous));
}

} // namespace
