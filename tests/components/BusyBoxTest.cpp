/*
 * Puts a busy box into plain parent widgets and checks what a user would see: where it stands,
 * whether its spinner turns and how its label is drawn. Placement is checked after a resize of the
 * parent and after a move to another one. The boxes are created with new and owned by their
 * parent, so no test deletes them.
 */
#include "components/BusyBox.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using varelta::BusyBox;

TEST(BusyBoxTest, HiddenUntilShownThenCentredInItsParent) {
    QWidget screen;
    screen.resize(480, 640);
    auto* box = new BusyBox(&screen);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    EXPECT_FALSE(box->isVisible());
    EXPECT_FALSE(box->busyInd()->isSpinning()) << "a hidden spinner does not turn";

    box->show();
    EXPECT_GE(box->width(), BusyBox::WIDTH);
    EXPECT_GE(box->height(), BusyBox::HEIGHT);
    EXPECT_EQ(box->geometry().center(), screen.rect().center());
    EXPECT_TRUE(box->busyInd()->isSpinning());

    screen.resize(800, 500);
    // Lets pending resize and layout events run before the geometry is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(box->geometry().center(), screen.rect().center()) << "stays centred when the screen resizes";

    box->hide();
    EXPECT_FALSE(box->busyInd()->isSpinning());
}

TEST(BusyBoxTest, SpinnerTurnsWhileVisible) {
    QWidget screen;
    screen.resize(300, 300);
    auto* box = new BusyBox(&screen);
    screen.show();
    box->show();
    const int start = box->busyInd()->step();
    // Only a change of step counts, not its size or direction, so the check does not depend on the
    // spinner's speed beyond one second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->busyInd()->step() != start; }, 1000));
}

TEST(BusyBoxTest, LabelShowsAsPlainText) {
    QWidget screen;
    auto* box = new BusyBox(&screen);
    EXPECT_EQ(box->label(), "");
    box->setLabel("Loading <b>Sermons</b>");
    EXPECT_EQ(box->label(), "Loading <b>Sermons</b>");
    const auto labels = box->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first()->text(), "Loading <b>Sermons</b>");
    // With Qt's automatic format the b tags would be taken as markup and vanish from the text.
    EXPECT_EQ(labels.first()->textFormat(), Qt::PlainText);
}

TEST(BusyBoxTest, MovesWithItsParent) {
    QWidget first, second;
    first.resize(200, 200);
    second.resize(600, 400);
    auto* box = new BusyBox(&first);
    box->setParent(&second);
    // QWidget::setParent() leaves the widget hidden, so the box has to be shown again under its
    // new parent.
    box->show();
    second.show();
    EXPECT_EQ(box->geometry().center(), second.rect().center());
    second.resize(700, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(box->geometry().center(), second.rect().center());
}
