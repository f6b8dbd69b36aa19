/*
 * Puts the progress box inside a plain parent widget and checks that value and label text pass
 * through to its children, that it stays centred when the parent is resized, and that its cancel
 * button leaves the box unchanged. The box is made with new but belongs to the parent on the
 * stack, which deletes it when the test ends.
 */
#include "components/ProgBarBox.h"
#include "components/ProgressBar.h"
#include "ui/components/ButtonEx.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using varelta::ProgBarBox;

TEST(ProgBarBoxTest, ValueAndLabelPassThrough) {
    QWidget screen;
    auto* box = new ProgBarBox(&screen);
    box->setValuePcent(37);
    EXPECT_EQ(box->progBar()->valuePcent(), 37);
    box->progBar()->setValuePcent(64);
    EXPECT_EQ(box->valuePcent(), 64) << "reads back what its bar holds";

    box->setLabel("Copying <i>file</i>");
    EXPECT_EQ(box->label(), "Copying <i>file</i>");
    const auto labels = box->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first()->text(), "Copying <i>file</i>");
    // With QLabel's default automatic format this text would be shown as rich text and the tags
    // would vanish.
    EXPECT_EQ(labels.first()->textFormat(), Qt::PlainText);
}

TEST(ProgBarBoxTest, CentredInItsParentAndAtLeastTheMinimumWide) {
    QWidget screen;
    screen.resize(480, 640);
    auto* box = new ProgBarBox(&screen);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    EXPECT_GE(box->width(), ProgBarBox::MIN_WIDTH);
    EXPECT_EQ(box->geometry().center(), screen.rect().center());
    screen.resize(900, 500);
    // Runs the pending events first, so that layout work queued by the resize is done before the
    // geometry is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(box->geometry().center(), screen.rect().center());
}

TEST(ProgBarBoxTest, CancelButtonDoesNothingByItself) {
    QWidget screen;
    auto* box = new ProgBarBox(&screen);
    box->setValuePcent(50);
    box->setLabel("Working");
    screen.show();
    int clicks = 0;
    QObject::connect(box->butCancelLoad(), &QAbstractButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(box->butCancelLoad(), Qt::LeftButton);
    EXPECT_EQ(clicks, 1) << "the owner hears the click";
    EXPECT_EQ(box->valuePcent(), 50);
    EXPECT_EQ(box->label(), "Working");
    EXPECT_TRUE(box->isVisible());
}
