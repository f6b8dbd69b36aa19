/*
 * Checks how the splash picture is scaled into an area, that a built-in picture exists, that the
 * splash stays up long enough, and that a list gets touch scrolling. The picture tests turn the
 * result into a QImage and probe single pixels, while the timing test shows real widgets and runs
 * the event loop until the splash hides.
 */
#include "platform/Splash.h"
#include "platform/Touch.h"

#include <QImage>
#include <QListWidget>
#include <QScroller>
#include <QTest>
#include <gtest/gtest.h>

using varelta::Splash;

namespace {

TEST(SplashTest, LetterboxFitsThePictureWholeAndCentresIt) {
    QPixmap red(200, 100);
    red.fill(Qt::red);
    struct Case {
        QSize area;
        QRect picture; // where the picture lands
    };
    // The smaller of the two ratios sets the scale: 400x400 allows 2 by width and 4 by height, so
    // the picture becomes 400x200 and the spare 200 rows split into 100 above and 100 below.
    const Case cases[] = {
        {{400, 400}, {0, 100, 400, 200}}, // bars above and below
        {{300, 100}, {50, 0, 200, 100}},  // bars left and right
        {{100, 50}, {0, 0, 100, 50}},     // scaled down exactly
    };
    for (const auto& c : cases) {
        const QImage img = Splash::letterbox(red, c.area, Qt::black).toImage();
        ASSERT_EQ(img.size(), c.area);
        const QRect p = c.picture;
        EXPECT_EQ(QColor(img.pixel(p.center())), QColor(Qt::red)) << c.area.width();
        // One pixel inside the corner, since scaling may blend the outermost pixels with the bars.
        EXPECT_EQ(QColor(img.pixel(p.topLeft() + QPoint(1, 1))), QColor(Qt::red));
        EXPECT_EQ(QColor(img.pixel(p.bottomRight() - QPoint(1, 1))), QColor(Qt::red));
        if (p.top() > 0) {
            EXPECT_EQ(QColor(img.pixel(c.area.width() / 2, p.top() / 2)), QColor(Qt::black));
        }
        if (p.left() > 0) {
            EXPECT_EQ(QColor(img.pixel(p.left() / 2, c.area.height() / 2)), QColor(Qt::black));
        }
    }
}

TEST(SplashTest, DefaultPictureIsDrawn) {
    const QImage img = Splash::defaultPicture(QSize(240, 400)).toImage();
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.height(), 400);
    int lit = 0;
    for (int y = 0; y < img.height(); y += 4)
        for (int x = 0; x < img.width(); x += 4)
            lit += qGreen(img.pixel(x, y)) > 150;
    EXPECT_GT(lit, 20);
}

TEST(SplashTest, FinishWaitsForTheMinimumTime) {
    QPixmap pic(10, 10);
    pic.fill(Qt::white);
    Splash splash(pic, QSize(100, 100));
    splash.show();
    QWidget window;
    window.show();
    // The splash hides later, so the wait below has to keep processing events.
    splash.finishWhenReady(&window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !splash.isVisible(); }, 2000));
    EXPECT_GE(splash.shownForMs(), Splash::MIN_DISPLAY_MS);
}

TEST(TouchTest, KineticScrollingFollowsTouchAndMouse) {
    QListWidget list;
    varelta::enableKineticScrolling(&list);
    EXPECT_TRUE(QScroller::hasScroller(list.viewport()));
    EXPECT_EQ(list.verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
    EXPECT_NE(QScroller::grabbedGesture(list.viewport()), Qt::GestureType(0));
}

} // namespace
