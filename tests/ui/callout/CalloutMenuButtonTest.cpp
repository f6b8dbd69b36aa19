/*
 * Drives a CalloutMenuButton in a shown window with synthetic mouse and key events, and checks
 * when its drop-down is created, where it is placed, how it closes and what is selected at that
 * moment. Each test gets a new window, button and three-entry menu from the fixture, opens with
 * openByTap and chooses with tapRow. Several tests read the selection inside a slot on the closed
 * signal, because listeners depend on it being settled by then.
 */
#include "ui/callout/CalloutMenuButton.h"

#include "ui/components/ButtonEx.h"
#include "ui/components/MenuList.h"
#include "ui/components/PopUp.h"

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using varelta::CalloutMenuButton;
using varelta::MenuList;
using varelta::PopUp;

namespace {

class CalloutMenuButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(480, 640);
        button = new CalloutMenuButton(window.get());
        button->setGeometry(420, 4, 56, 52); // the title bar's action area, top right
        // Tests address these entries by row: 0 is About, 1 is Settings and 2 is the disabled one.
        button->setMenuItems({
            {{"id", "M_ABOUT"}, {"name", "About"}},
            {{"id", "M_SETTINGS"}, {"name", "Settings"}, {"description", "Continuous play"}},
            {{"id", "M_OFF"}, {"name", "Unavailable"}, {"enabled", false}},
        });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Events queued by the click are processed before the open state is checked. A failing ASSERT
    // returns from this helper only, so the calling test would still go on.
    void openByTap() {
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_TRUE(button->isOpen());
    }
    void tapRow(int row) {
        MenuList* menu = button->menu();
        // An item view takes its mouse input on the viewport, and visualRect() is in viewport
        // coordinates, so the click must be sent there and not to the menu itself.
        QTest::mouseClick(menu->viewport(), Qt::LeftButton, {},
                          menu->visualRect(menu->model()->index(row, 0)).center());
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    // Owned by the window as its parent. A test may still delete it early, since a QObject child
    // removes itself from its parent.
    CalloutMenuButton* button = nullptr;
};

} // namespace

TEST_F(CalloutMenuButtonTest, DropDownIsMadeOnFirstOpeningAndReused) {
    EXPECT_EQ(button->dropDown(), nullptr);
    MenuList* menu = button->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->count(), 3) << "the menu can be filled before the first opening";

    openByTap();
    PopUp* first = button->dropDown();
    ASSERT_NE(first, nullptr);
    // The menu fetched before the first opening must be the very one shown in the panel, so
    // entries set early are not lost.
    EXPECT_TRUE(first->panel()->isAncestorOf(menu));
    button->closeDropDown();
    openByTap();
    EXPECT_EQ(button->dropDown(), first);
    EXPECT_EQ(button->menu(), menu);
    button->closeDropDown();
}

TEST_F(CalloutMenuButtonTest, DropDownHangsBelowTheButtonInsideTheWindow) {
    openByTap();
    const QRect panel = button->dropDown()->panel()->geometry();
    const QRect anchor(button->mapTo(window.get(), QPoint(0, 0)), button->size());
    // QRect::bottom() is top + height - 1. The button covers rows 4 to 55, so the panel has to
    // start at row 56, touching it without overlapping.
    EXPECT_EQ(panel.top(), anchor.bottom() + 1);
    EXPECT_EQ(panel.right(), anchor.right()) << "right-aligned under a button on the right";
    EXPECT_GE(panel.left(), 0);
    // Three entries of at least 48 pixels each, so 144 in all.
    EXPECT_GE(panel.height(), 3 * 48);
    button->closeDropDown();

    button->move(4, 4); // on the left the drop-down grows to the right
    openByTap();
    EXPECT_EQ(button->dropDown()->panel()->geometry().left(), 4);
    button->closeDropDown();
}

TEST_F(CalloutMenuButtonTest, ChoosingAnEntryClosesWithItSelected) {
    QSignalSpy closed(button, &CalloutMenuButton::closed);
    QString chosen;
    // The id is read while the signal is being delivered, which proves that the selection is set
    // before closed is emitted and not just afterwards.
    QObject::connect(button, &CalloutMenuButton::closed, [&] {
        if (button->selectedItem())
            chosen = button->selectedItem()->id();
    });
    openByTap();
    tapRow(1);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(chosen, "M_SETTINGS");
    EXPECT_FALSE(button->isOpen());
}

TEST_F(CalloutMenuButtonTest, EveryOpeningStartsWithNothingSelected) {
    openByTap();
    tapRow(0);
    ASSERT_NE(button->selectedItem(), nullptr);
    // Created after the first opening, so the count of 1 belongs to the second opening alone.
    QSignalSpy opened(button, &CalloutMenuButton::opened);
    openByTap();
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(button->selectedItem(), nullptr);
    EXPECT_EQ(button->menu()->selectedIndex(), -1);
    button->closeDropDown();
}

TEST_F(CalloutMenuButtonTest, TappingElsewhereClosesWithNothingSelected) {
    openByTap();
    tapRow(0);
    openByTap();
    QSignalSpy closed(button, &CalloutMenuButton::closed);
    bool nullAtClose = false;
    QObject::connect(button, &CalloutMenuButton::closed,
                     [&] { nullAtClose = button->selectedItem() == nullptr; });
    // The click goes to the PopUp widget itself and not to its panel, which is what a tap outside
    // the menu amounts to. The earlier choice of row 0 must not show up again at this close.
    QTest::mouseClick(button->dropDown(), Qt::LeftButton, {}, QPoint(20, 600));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(nullAtClose);
    EXPECT_FALSE(button->isOpen());
}

TEST_F(CalloutMenuButtonTest, DisabledEntryLeavesTheDropDownOpen) {
    openByTap();
    QSignalSpy closed(button, &CalloutMenuButton::closed);
    tapRow(2);
    EXPECT_TRUE(button->isOpen());
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(button->selectedItem(), nullptr);
    button->closeDropDown();
    // The first closed signal comes from closeDropDown(), which shows that the tap on the disabled
    // row sent none.
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(CalloutMenuButtonTest, PressShowsThePressedColourAndReleaseRestoresTheBody) {
    button->setChromeColor(QColor(QRgb(0x000000)));
    // Press and release are sent separately, because after a complete click the pressed colour
    // would already be gone.
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_EQ(button->bodyColor(), QColor(QRgb(varelta::ButtonEx::PRESSED_COLOR)));
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(button->bodyColor(), QColor(QRgb(0x000000)));
    button->closeDropDown();
}

TEST_F(CalloutMenuButtonTest, DropDownGoesWithTheButton) {
    openByTap();
    QPointer<PopUp> dropDown = button->dropDown();
    delete button;
    // Nothing runs the event loop between the delete and this check, so the drop-down has to be
    // destroyed together with the button and not by a later deferred delete.
    EXPECT_TRUE(dropDown.isNull());
    EXPECT_EQ(PopUp::topmost(), nullptr);
}

TEST_F(CalloutMenuButtonTest, HidingTheButtonDismissesTheDropDown) {
    openByTap();
    QSignalSpy closed(button, &CalloutMenuButton::closed);
    button->hide();
    EXPECT_FALSE(button->isOpen());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(button->selectedItem(), nullptr);
}

TEST_F(CalloutMenuButtonTest, KeyboardChoosesAndEscapeDismisses) {
    QSignalSpy closed(button, &CalloutMenuButton::closed);
    // The starting text differs from the empty string that the slot stores for no selection, so a
    // slot that never ran can be told from one that found nothing.
    QString chosen = "none";
    QObject::connect(button, &CalloutMenuButton::closed,
                     [&] { chosen = button->selectedItem() ? button->selectedItem()->id() : QString(); });
    openByTap();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_EQ(focus, button->menu());
    // An opening starts with no row selected, so the first Down reaches row 0 and the second row
    // 1, which is M_SETTINGS.
    QTest::keyClick(focus, Qt::Key_Down);
    QTest::keyClick(focus, Qt::Key_Down);
    EXPECT_TRUE(button->isOpen()) << "arrows only move";
    QTest::keyClick(focus, Qt::Key_Return);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(chosen, "M_SETTINGS");

    openByTap();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 2);
    EXPECT_EQ(chosen, "");
}
