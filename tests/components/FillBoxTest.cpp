/*
 * Checks the two colour stops of a gradient box, first as stored values and then as painted
 * pixels. The painting is rendered into an image, so no window has to be shown.
 */
#include "components/FillBox.h"

#include <QImage>
#include <gtest/gtest.h>

using varelta::FillBox;

TEST(FillBoxTest, OnlyAListOfTwoColoursChangesTheStops) {
    struct Case {
        const char* name;
        QList<QRgb> colours;
        QColor grad1, grad2;
    };
    const QColor a(0x102030), b(0x405060);
    const std::vector<Case> cases = {
        {"two", {0x102030, 0x405060}, a, b},
        {"three", {0xFF0000, 0x00FF00, 0x0000FF}, a, b},
        {"one", {0xFF0000}, a, b},
        {"none", {}, a, b},
        {"two again", {0xFF0000, 0x0000FF}, QColor(0xFF0000), QColor(0x0000FF)},
    };
    // One box serves all cases in order, so a refused list must leave the stops set before it.
    FillBox box;
    box.setFillColours({0x102030, 0x405060});
    for (const Case& c : cases) {
        box.setFillColours(c.colours);
        EXPECT_EQ(box.grad1(), c.grad1) << c.name;
        EXPECT_EQ(box.grad2(), c.grad2) << c.name;
    }
}

TEST(FillBoxTest, PaintsTheGradientFromTheFirstColourAtTheTopToTheSecondAtTheBottom) {
    FillBox box;
    box.setFillColours({0xFF0000, 0x0000FF});
    box.resize(40, 100);
    QImage image(box.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    box.render(&image);
    // One pixel in from each edge, an even gradient is about 1.5% along: red is near 251 and blue
    // near 4, inside the limits.
    const QColor top = image.pixelColor(20, 1), bottom = image.pixelColor(20, 98);
    EXPECT_GT(top.red(), 240);
    EXPECT_LT(top.blue(), 15);
    EXPECT_GT(bottom.blue(), 240);
    EXPECT_LT(bottom.red(), 15);
}
