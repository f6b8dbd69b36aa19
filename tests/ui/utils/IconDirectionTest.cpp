#include "ui/utils/UIManager.h"

#include <QGuiApplication>
#include <QImage>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace varelta;

namespace {

QImage drawn(UIManager::Icon icon, Qt::LayoutDirection dir) {
    QGuiApplication::setLayoutDirection(dir);
    const QImage image = UIManager::icon(icon).pixmap(QSize(32, 32)).toImage();
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    return image;
}

// How far two pictures of the same size differ: the summed alpha differences against the ink of `a`.
// A mirrored drawing is rasterised anew, so its edges may differ by a little antialiasing.
double difference(const QImage& a, const QImage& b) {
    double diff = 0, ink = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            diff += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y)));
            ink += qAlpha(a.pixel(x, y));
        }
    return ink > 0 ? diff / ink : 0;
}

// Back and go point the way the screens move, so a right-to-left language sees them mirrored; the
// other pictures stay as drawn.
TEST(IconDirectionTest, OnlyTheDirectionalIconsMirrorRightToLeft) {
    struct Case {
        UIManager::Icon icon;
        bool mirrors;
    };
    const Case cases[] = {
        {UIManager::BACK_ICON, true},
        {UIManager::GO_ICON, true},
        {UIManager::GO_DISABLED_ICON, true},
        {UIManager::SEARCH_ICON, false},
        {UIManager::EXIT_ICON, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.icon));
        const QImage ltr = drawn(c.icon, Qt::LeftToRight);
        const QImage rtl = drawn(c.icon, Qt::RightToLeft);
        const QImage flipped = ltr.mirrored(true, false);
        ASSERT_GT(difference(ltr, flipped), 0.5) << "the test needs a picture that is not symmetric";
        if (c.mirrors) {
            EXPECT_LT(difference(flipped, rtl), 0.1);
        } else {
            EXPECT_EQ(rtl, ltr);
        }
    }
}

} // namespace
