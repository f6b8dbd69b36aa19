/*
 * Drives pop-ups through opening, closing, placement and keyboard focus with simulated mouse and
 * key events on an exposed window. Every test gets a fresh 480x640 window holding one owner
 * widget, and builds its pop-ups with a helper that fills the panel with content of a known size.
 * An open pop-up covers the whole window, so click points given in its own coordinates are window
 * coordinates too.
 */
#include "ui/components/PopUp.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using varelta::PopUp;

namespace {

// A pop-up whose panel asks for a fixed size.
PopUp* makePopUp(QWidget* owner, QSize panel = {200, 120}) {
    auto* popUp = new PopUp(owner);
    auto* column = new QVBoxLayout(popUp->panel());
    column->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    content->setFixedSize(panel);
    column->addWidget(content);
    return popUp;
}

class PopUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(480, 640);
        owner = new QWidget(window.get());
        owner->setGeometry(40, 40, 100, 50);
        window->show();
        // A fatal failure in SetUp makes gtest skip the test body, so no test sends events to a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    std::unique_ptr<QWidget> window;
    // Belongs to the window as its Qt child, so the fixture does not delete it and a test may
    // delete it early.
    QWidget* owner = nullptr;
};

} // namespace

TEST_F(PopUpTest, OutsidePressClosesOnlyWhenAskedTo) {
    PopUp* popUp = makePopUp(owner);
    QSignalSpy closed(popUp, &PopUp::closed);
    popUp->open();
    // The point lies ten pixels in from the window's bottom right corner: on the pop-up, but off
    // its panel.
    QTest::mouseClick(popUp, Qt::LeftButton, {}, QPoint(470, 630));
    EXPECT_TRUE(popUp->isOpen()) << "ignored by default";
    popUp->setOutsidePress(PopUp::OutsidePress::Close);
    QTest::mouseClick(popUp, Qt::LeftButton, {}, popUp->panel()->geometry().center());
    EXPECT_TRUE(popUp->isOpen()) << "a press on the panel is not outside";
    QTest::mouseClick(popUp, Qt::LeftButton, {}, QPoint(470, 630));
    EXPECT_FALSE(popUp->isOpen());
    EXPECT_EQ(closed.count(), 1);
    popUp->dismiss();
    EXPECT_EQ(closed.count(), 1) << "closing a closed pop-up does nothing";
}

TEST_F(PopUpTest, EscapeClosesTheTopmostOnly) {
    PopUp* lower = makePopUp(owner);
    PopUp* upper = makePopUp(owner);
    lower->open();
    upper->open();
    EXPECT_EQ(PopUp::topmost(), upper);
    QTest::keyClick(upper, Qt::Key_Escape);
    EXPECT_FALSE(upper->isOpen());
    EXPECT_TRUE(lower->isOpen());
    EXPECT_EQ(PopUp::topmost(), lower);
    lower->dismiss();
    EXPECT_EQ(PopUp::topmost(), nullptr);
}

TEST_F(PopUpTest, OwnerGoneWhileOpenCentresOnTheWindow) {
    PopUp* popUp = makePopUp(owner);
    popUp->open();
    // An open pop-up is a child of the window, not of the owner, so it survives this delete and
    // can still be dismissed below.
    delete owner;
    window->resize(600, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(popUp->geometry(), window->rect());
    // Whole-pixel centres can be off by a rounding step on each axis, hence the tolerance of 2.
    EXPECT_LE((popUp->panel()->geometry().center() - window->rect().center()).manhattanLength(), 2);
    popUp->dismiss();
}

TEST_F(PopUpTest, FollowsItsOwnerIntoTheWindowItIsShownIn) {
    auto* loose = new QWidget; // not yet in any window
    PopUp* popUp = makePopUp(loose);
    // The owner joins the window only after the pop-up was built, so the pop-up has to look for
    // its window when it opens.
    loose->setParent(window.get());
    loose->setGeometry(300, 100, 80, 40);
    loose->show();
    popUp->open();
    EXPECT_EQ(popUp->parentWidget(), window.get());
    EXPECT_EQ(popUp->geometry(), window->rect());
    EXPECT_TRUE(popUp->isVisible());
    popUp->dismiss();
}

TEST_F(PopUpTest, DropDownOpensUpwardsWhenThereIsNoRoomBelow) {
    struct Case {
        const char* name;
        QRect owner;
        bool upwards;
    };
    // With a panel 260 high, the owner at y 580 to 619 leaves 20 rows below, so the panel goes up
    // and ends at 579. The middle owner ends at 339 and leaves 300 rows, so the panel starts at
    // 340.
    const Case cases[] = {
        {"top left", {10, 10, 80, 40}, false},
        {"bottom right", {380, 580, 80, 40}, true},
        {"middle", {200, 300, 80, 40}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner->setGeometry(c.owner);
        PopUp* popUp = makePopUp(owner, {200, 260});
        popUp->setPlacement(PopUp::Placement::BelowOwner);
        popUp->open();
        const QRect panel = popUp->panel()->geometry();
        EXPECT_TRUE(window->rect().contains(panel));
        EXPECT_EQ(panel.height(), 260);
        if (c.upwards)
            EXPECT_EQ(panel.bottom(), c.owner.top() - 1);
        else
            EXPECT_EQ(panel.top(), c.owner.bottom() + 1);
        popUp->dismiss();
        delete popUp;
    }
}

TEST_F(PopUpTest, KeyboardFocusReturnsWhereItWasAndKeysMeanwhileStayInThePopUp) {
    auto* field = new QLineEdit(window.get());
    field->show();
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    PopUp* popUp = makePopUp(owner);
    popUp->open();
    EXPECT_FALSE(field->hasFocus());
    // QTest delivers these keys to the field itself, whatever has focus, so losing focus would not
    // be enough to keep the text empty.
    QTest::keyClicks(field, "typed");
    EXPECT_EQ(field->text(), "") << "keys aimed under an open pop-up go nowhere";
    popUp->dismiss();
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClicks(field, "ok");
    EXPECT_EQ(field->text(), "ok");
}
