/*
 * Checks the static functions of AlignedButtonSkin against plain QPushButtons: the state and
 * corner radius they read from a button, and the pixels they paint. No window is shown; painting
 * goes into an in-memory image that is then sampled.
 */
#include "ui/callout/AlignedButtonSkin.h"

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <gtest/gtest.h>

using varelta::AlignedButtonSkin;
using State = varelta::AlignedButtonSkin::State;

TEST(AlignedButtonSkin, StateFollowsTheButton) {
    QPushButton b("x");
    EXPECT_EQ(AlignedButtonSkin::stateOf(b), State::Up);
    b.setDown(true);
    EXPECT_EQ(AlignedButtonSkin::stateOf(b), State::Down);
    b.setEnabled(false);
    EXPECT_EQ(AlignedButtonSkin::stateOf(b), State::Disabled) << "disabled wins over pressed";
}

TEST(AlignedButtonSkin, CornerRadiusComesFromTheStyleProperty) {
    QPushButton b;
    EXPECT_EQ(AlignedButtonSkin::cornerRadius(b), 2);
    b.setProperty(AlignedButtonSkin::CORNER_RADIUS, 6);
    EXPECT_EQ(AlignedButtonSkin::cornerRadius(b), 6);
    EXPECT_EQ(AlignedButtonSkin::minimumSize(), QSize(21, 21));
}

TEST(AlignedButtonSkin, ChromeTintsTheBodyAndDisabledIsDrawnAtHalfOpacity) {
    QPushButton b;
    b.resize(120, 40);
    auto paint = [&b](const QColor& chrome) {
        QImage img(b.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        AlignedButtonSkin::paint(p, b, chrome, Qt::black);
        p.end();
        // The sample is halfway across the 120 pixel width and 4 rows down, beyond the default
        // corner radius of 2, so it hits the body and not the transparent fill left outside a
        // rounded corner.
        return img.pixelColor(60, 4);
    };
    const QColor red = paint(QColor(200, 0, 0));
    const QColor blue = paint(QColor(0, 0, 200));
    EXPECT_GT(red.red(), red.blue());
    EXPECT_GT(blue.blue(), blue.red());
    EXPECT_EQ(red.alpha(), 255);
    b.setEnabled(false);
    // Half of 255 is 127.5, and the tolerance of 2 absorbs rounding.
    EXPECT_NEAR(paint(QColor(200, 0, 0)).alpha(), 128, 2);
}
