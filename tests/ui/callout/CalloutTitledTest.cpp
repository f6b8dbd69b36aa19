/*
 * Opens a titled callout under a plain widget and checks its text, its position and how it closes.
 * setCallout fills and opens it in one call, a tap or dismiss() closes it, and the same object can
 * then be opened again.
 */
#include "ui/callout/CalloutTitled.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using varelta::CalloutTitled;

namespace {

class CalloutTitledTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(480, 640);
        button = new QWidget(window.get());
        button->setGeometry(400, 0, 60, 48);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    std::unique_ptr<QWidget> window;
    QWidget* button = nullptr;
};

} // namespace

TEST_F(CalloutTitledTest, OpensBelowItsOwnerWithTitleAndLines) {
    auto* hint = new CalloutTitled(window.get());
    // The width is fixed before setCallout opens and places the panel: 2 * 60 = 120.
    hint->panel()->setFixedWidth(2 * button->width());
    hint->setCallout("Add Playlists", "Press this\rbutton to add\rmore Playlists.", button);
    ASSERT_TRUE(hint->isOpen());
    EXPECT_EQ(hint->owner(), button);
    EXPECT_EQ(hint->titleLabel()->text(), "Add Playlists");
    EXPECT_EQ(hint->textLabel()->text(), "Press this\nbutton to add\nmore Playlists.");
    const QRect panel = hint->panel()->geometry();
    EXPECT_EQ(panel.width(), 120);
    // The button covers rows 0 to 47, so the panel starts at row 48. Both right edges lie at x =
    // 459, and the extra width extends to the left.
    EXPECT_EQ(panel.top(), button->geometry().bottom() + 1);
    EXPECT_EQ(panel.right(), button->geometry().right()) << "grows towards the side with room";
    EXPECT_GE(panel.height(), hint->textLabel()->sizeHint().height());
}

TEST_F(CalloutTitledTest, ATapOnItClosesItOnceAndClosingAgainDoesNothing) {
    auto* hint = new CalloutTitled(window.get());
    QSignalSpy closed(hint, &CalloutTitled::closed);
    hint->setCallout("Title", "Text", button);
    QTest::mouseClick(hint->panel(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(hint->isOpen());
    EXPECT_EQ(closed.count(), 1);
    // Dismissing a closed callout must not emit closed a second time.
    hint->dismiss();
    EXPECT_EQ(closed.count(), 1);
    // A tap elsewhere closes it too.
    hint->setCallout("Title", "Text", button);
    // Sent to the callout itself and not to its panel, so it counts as a tap outside.
    QTest::mouseClick(hint, Qt::LeftButton, {}, QPoint(10, 600));
    EXPECT_FALSE(hint->isOpen());
    EXPECT_EQ(closed.count(), 2);
}
