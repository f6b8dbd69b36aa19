/*
 * Checks the icon set, the named text styles and the size scaling of UIManager through its static
 * functions, so no test builds an instance. Icons are rendered to images and judged by the alpha
 * of their pixels, while a style is judged by the palette and font that a tagged label ends up
 * with. The application style sheet is shared by the whole process, so the style test has to leave
 * it cleared.
 */
#include "ui/utils/UIManager.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSvgRenderer>
#include <gtest/gtest.h>

using varelta::UIManager;

namespace {

// Counts pixels with any opacity above zero, so a faint edge counts as much as a solid one. An
// empty image has no rows and gives 0.
int opaquePixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 0;
    return n;
}

} // namespace

TEST(UIManagerTest, EveryIconIsAValidSvgThatDrawsSomething) {
    for (int i = 0; i < UIManager::ICON_COUNT; ++i) {
        const auto which = static_cast<UIManager::Icon>(i);
        const QString path = UIManager::iconPath(which);
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(QFile::exists(path));
        EXPECT_TRUE(QSvgRenderer(path).isValid());
        const QImage img = UIManager::icon(which).pixmap(48, 48).toImage();
        // Fatal, because the counts below are meant for this size: the limit of 20 is out of 48 x
        // 48 = 2304 pixels, under one percent of the area.
        ASSERT_EQ(img.size(), QSize(48, 48));
        if (which == UIManager::BLANK_ICON24)
            EXPECT_EQ(opaquePixels(img), 0);
        else
            EXPECT_GT(opaquePixels(img), 20);
    }
}

TEST(UIManagerTest, IconsAreSharedAndDistinct) {
    // Equal cache keys mean that both calls hand out the same shared icon data, not two icons
    // loaded from one file.
    EXPECT_EQ(UIManager::icon(UIManager::HOME_ICON).cacheKey(),
              UIManager::icon(UIManager::HOME_ICON).cacheKey());
    EXPECT_NE(UIManager::iconPath(UIManager::GO_ICON), UIManager::iconPath(UIManager::GO_DISABLED_ICON));
    EXPECT_TRUE(UIManager::icon(UIManager::ICON_COUNT).isNull());
}

TEST(UIManagerTest, DisabledIconIsFainter) {
    const QIcon icon = UIManager::icon(UIManager::PLAY_ICON);
    const QImage normal = icon.pixmap(32, 32, QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(32, 32, QIcon::Disabled).toImage();
    // The point has to lie on the drawn mark: with a normal alpha of 0 there, no disabled alpha
    // could be lower.
    EXPECT_LT(qAlpha(disabled.pixel(12, 16)), qAlpha(normal.pixel(12, 16)));
}

TEST(UIManagerTest, NamedStylesReachWidgetsThroughTheSheet) {
    for (const char* name : {"menuItemStyle", "menuItemDisabledStyle", "menuDescStyle",
                             "menuDescDisabledStyle", "listItemStyle", "listDescStyle"})
        EXPECT_TRUE(UIManager::hasStyle(name)) << name;

    // The style is defined before the theme is applied, and the label is tagged before it is
    // polished, since polishing is when Qt resolves the sheet into the palette and font read
    // below.
    UIManager::defineStyle("kitTestStyle", {QColor(QRgb(0x123456)), 30, true});
    UIManager::applyTheme();
    QLabel label("x");
    UIManager::setStyleName(&label, "kitTestStyle");
    label.ensurePolished();
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(QRgb(0x123456)));
    EXPECT_EQ(label.font().pixelSize(), UIManager::dp(30));
    EXPECT_TRUE(label.font().bold());

    // A colour change takes effect on widgets already tagged.
    EXPECT_TRUE(UIManager::setStyleColor("kitTestStyle", QColor(QRgb(0x654321))));
    label.ensurePolished();
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(QRgb(0x654321)));
    EXPECT_EQ(UIManager::style("kitTestStyle").color, QColor(QRgb(0x654321)));

    EXPECT_FALSE(UIManager::setStyleColor("noSuchStyle", Qt::red));
    EXPECT_FALSE(UIManager::hasStyle("noSuchStyle"));
    // The application object outlives this test, so the sheet is taken off for the tests that
    // follow.
    qApp->setStyleSheet({});
}

TEST(UIManagerTest, AuthoredSizesNeverShrink) {
    EXPECT_GE(UIManager::dp(UIManager::TOUCH_SIZE), UIManager::TOUCH_SIZE);
    EXPECT_EQ(UIManager::dp(0), 0);
}

namespace {

// The opaque runs of pixels along one column and the widest along any row of a rendered icon.
struct Shape {
    int columnRuns = 0;
    int widestRow = 0;
};

Shape shapeOf(UIManager::Icon which, int side = 48) {
    const QImage img = UIManager::icon(which).pixmap(side, side).toImage();
    Shape shape;
    bool inside = false;
    for (int y = 0; y < img.height(); ++y) {
        const bool opaque = qAlpha(img.pixel(img.width() / 2, y)) > 128;
        // Counts only the step from clear to opaque: opaque rows 8 to 12 and 20 to 24 add two,
        // because inside stays true within each run.
        shape.columnRuns += opaque && !inside;
        inside = opaque;
        int run = 0;
        for (int x = 0; x < img.width(); ++x) {
            // A clear pixel starts the run again, so a row of 5 opaque, 1 clear and 9 opaque
            // pixels gives 9.
            run = qAlpha(img.pixel(x, y)) > 128 ? run + 1 : 0;
            shape.widestRow = std::max(shape.widestRow, run);
        }
    }
    return shape;
}

} // namespace

TEST(UIManagerTest, TheOptionsIconIsThreeDotsNotLinesAndResumeIsNotThePauseMark) {
    // Lines with a tick read as sorting: the options button shows three dots one above the other.
    const Shape options = shapeOf(UIManager::DROPDOWN_ICON);
    EXPECT_EQ(options.columnRuns, 3);
    EXPECT_LE(options.widestRow, 48 / 4) << "no line across the icon";
    // Resume is no pause sign: the pause mark has two bars in its middle row, resume a solid play mark.
    const QImage resume = UIManager::icon(UIManager::RESUME_ICON24).pixmap(48, 48).toImage();
    const QImage pause = UIManager::icon(UIManager::PAUSE_ICON24).pixmap(48, 48).toImage();
    EXPECT_NE(resume, pause);
    int filledCentre = 0;
    // Columns 18 to 29 are the 12 pixels around the centre, of which at least half must be solid.
    for (int x = 18; x < 30; ++x)
        filledCentre += qAlpha(resume.pixel(x, 24)) > 128;
    EXPECT_GE(filledCentre, 6) << "a filled play mark in the middle";
}
