#include "views/PlaySermonView.h"

#include "components/MediaButton.h"
#include "dataobj/ADM.h"
#include "platform/Device.h"
#include "platform/ViewNavigator.h"
#include "platform/audio/AudioFixtures.h"
#include "platform/audio/ManualClock.h"
#include "platform/audio/SoundChannel.h"
#include "ui/components/ButtonEx.h"
#include "views/PlayBar.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace varelta;
using namespace varelta::testing;
using data::Value;

namespace {

class Below : public View {};

void insert(const data::EntityPtr& e) {
    bool ok = false;
    data::Responder r;
    r.result = [&](const Value&, const Value&) { ok = true; };
    ADM::DMan().insert(e, &r);
    ASSERT_TRUE(ok) << "fixture row not written";
}

// A database of its own with one downloaded item of 60 003 ms, and a navigator in a phone frame.
class PlaySermonComfortTest : public ::testing::Test {
protected:
    void SetUp() override {
        Device::resetForTests();
        ADM::releaseInstance();
        ADM::instance({.shippedFile = dir.filePath("none.db"), .workingFile = dir.filePath("w/v.db")});
        item = std::make_shared<EmpThree>();
        item->setType("S");
        item->setSeq(1);
        item->setPart(1);
        item->setName("Sermon 1");
        item->setHasFile(true);
        insert(item);
        auto detail = std::make_shared<EmpDetail>();
        detail->setEtId(item->uid());
        detail->setFile(blobOf(repeatedFrames(cbrSample("S-1-1"), 2297)));
        insert(detail);
        frame.resize(480, 800);
        QObject::connect(&nav, &ViewNavigator::viewCreated, &frame, [this](View* v) {
            v->setParent(&frame);
            v->setGeometry(frame.rect());
            v->show();
        });
        frame.show();
        nav.push<Below>();
    }
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ADM::releaseInstance();
        Device::resetForTests();
    }
    PlaySermonView* open() {
        nav.push<PlaySermonView>(Value(data::EntityPtr(item)));
        auto* view = qobject_cast<PlaySermonView*>(nav.activeView());
        EXPECT_TRUE(view && view->playBar()->isEnabled());
        return view;
    }

    ManualClock clock;
    QTemporaryDir dir;
    std::shared_ptr<EmpThree> item;
    ViewNavigator nav;
    QWidget frame;
};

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
    clock.advance(2000);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_FALSE(view->playBar()->isPlaying());
    EXPECT_TRUE(view->butPlay()->isEnabled());
    EXPECT_NEAR(view->playBar()->pausePosition(), 2000, 5);
    QTest::keyClick(view->butPlay(), Qt::Key_Right);
    EXPECT_NEAR(view->playBar()->pausePosition(), 32000, 5);
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_NEAR(view->playBar()->pausePosition(), 0, 5) << "clamped at the start";
    // With a modifier the keys are not ours.
    QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_NEAR(view->playBar()->pausePosition(), 0, 5);
}

TEST_F(PlaySermonComfortTest, SpeedStepsAreShownStoredAndTakenByTheNextScreen) {
    PlaySermonView* view = open();
    EXPECT_EQ(view->speedLabel()->text(), QStringLiteral("1.0\u00D7"));
    for (int i = 0; i < 10; ++i)
        view->butFaster()->click();
    EXPECT_EQ(view->speedLabel()->text(), QStringLiteral("2.0\u00D7"));
    EXPECT_DOUBLE_EQ(view->playBar()->speed(), 2.0);
    EXPECT_EQ(ADM::instance().getParamValue(PlaySermonView::PLAYBACK_SPEED), std::optional<std::string>("2.0"));
    for (int i = 0; i < 20; ++i)
        view->butSlower()->click();
    EXPECT_EQ(view->speedLabel()->text(), QStringLiteral("0.5\u00D7"));
    EXPECT_FALSE(view->butSlower()->isEnabled());
    view->butFaster()->click();
    view->butFaster()->click();

    nav.pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PlaySermonView* next = open();
    EXPECT_EQ(next->speedLabel()->text(), QStringLiteral("0.7\u00D7"));
    next->playClicked();
    ASSERT_NE(next->playBar()->channel(), nullptr);
    EXPECT_NEAR(next->playBar()->channel()->speed(), 0.7, 1e-9);
}

TEST_F(PlaySermonComfortTest, AStoredSpeedThatIsNoNumberIsIgnored) {
    ADM::instance().setParamValue(PlaySermonView::PLAYBACK_SPEED, "fast");
    PlaySermonView* view = open();
    EXPECT_DOUBLE_EQ(view->playBar()->speed(), 1.0);
    EXPECT_EQ(view->speedLabel()->text(), QStringLiteral("1.0\u00D7"));
}

} // namespace
