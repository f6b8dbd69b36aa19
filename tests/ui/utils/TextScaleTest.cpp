/*
 * Checks that text sizes follow the application font, within a lower and an upper limit, both for
 * plain sizes and for named styles. Each test changes the font of the whole application, so the
 * fixture restores it afterwards.
 */
#include "ui/utils/UIManager.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

using namespace varelta;

namespace {

// Sets the application font for one case and puts the original back.
class TextScaleTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The font goes back first, since the theme takes its text sizes from the application
        // font.
        QApplication::setFont(_original);
        UIManager::applyTheme();
    }
    void setSystemPoints(qreal points) {
        QFont f = _original;
        f.setPointSizeF(points);
        QApplication::setFont(f);
    }
    // Captured when the fixture is constructed, before a test body can change the font.
    QFont _original = QApplication::font();
};

TEST_F(TextScaleTest, TextsFollowTheSystemFontWithinTheRange) {
    struct Case {
        qreal points;
        qreal scale;
    };
    // 30 and 5 points lie outside the range and are held at its limits.
    const Case cases[] = {
        {UIManager::REFERENCE_POINT_SIZE, 1.0},
        {12.0, 12.0 / UIManager::REFERENCE_POINT_SIZE},
        {30.0, UIManager::MAX_TEXT_SCALE},
        {5.0, UIManager::MIN_TEXT_SCALE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        setSystemPoints(c.points);
        EXPECT_DOUBLE_EQ(UIManager::textScale(), c.scale);
        EXPECT_EQ(UIManager::sp(20), std::lround(20 * UIManager::densityScale() * c.scale));
    }
}

TEST_F(TextScaleTest, NamedStylesGrowWithTheSystemFont) {
    UIManager::defineStyle("textScaleProbe", {QColor(), 16, false});
    setSystemPoints(UIManager::REFERENCE_POINT_SIZE);
    const int normal = UIManager::styleFont("textScaleProbe", QFont()).pixelSize();
    setSystemPoints(UIManager::REFERENCE_POINT_SIZE * 1.25);
    const int larger = UIManager::styleFont("textScaleProbe", QFont()).pixelSize();
    EXPECT_EQ(larger, std::lround(normal * 1.25));
    // The style sheet must carry the new size although applyTheme is not called after the font
    // change.
    EXPECT_TRUE(UIManager::styleSheet().contains(QStringLiteral("font-size: %1px").arg(larger)));
}

} // namespace
