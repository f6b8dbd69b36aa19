/*
 * Checks how text is fitted to a width: kept as it is, shrunk, broken into two lines, or cut as
 * the last resort. Each test derives its width from the measured text, so the outcome does not
 * hang on the font installed. Texts that had to be cut go into a list shared by the whole process,
 * which the tests read to tell shrinking from cutting, and which the fixture therefore empties
 * around each test.
 */
#include "platform/FitLabel.h"
#include "platform/TextFit.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace varelta;

namespace {

class TextFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The list of cuts is static, so entries left by an earlier test would break the isEmpty()
        // checks.
        TextFit::forgetCuts();
        // Set in pixels because pixelSize() returns -1 for a font sized in points, and the tests
        // compare it with 20.
        font.setPixelSize(20);
    }
    void TearDown() override { TextFit::forgetCuts(); }
    QFont font;
};

TEST_F(TextFitTest, ATextThatFitsKeepsItsFontAndIsNotCut) {
    const int width = QFontMetrics(font).horizontalAdvance("Settings");
    EXPECT_EQ(TextFit::fittedFont(font, "Settings", width).pixelSize(), 20);
    EXPECT_EQ(TextFit::elide(QFontMetrics(font), "Settings", width), "Settings");
    EXPECT_TRUE(TextFit::cutTexts().isEmpty());
}

TEST_F(TextFitTest, ASlightlyTooWideTextShrinksInsteadOfBeingCut) {
    const QString text = "Varelta Audio Player";
    // A tenth too narrow: a text 200 pixels wide gets 180, which a smaller font can still make up
    // within MIN_SCALE.
    const int width = QFontMetrics(font).horizontalAdvance(text) * 9 / 10;
    const QFont fitted = TextFit::fittedFont(font, text, width);
    EXPECT_LT(fitted.pixelSize(), 20);
    EXPECT_GE(fitted.pixelSize(), 20 * TextFit::MIN_SCALE);
    EXPECT_LE(QFontMetrics(fitted).horizontalAdvance(text), width);

    QImage image(width, 40, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setFont(font);
    TextFit::draw(painter, image.rect(), Qt::AlignLeft, text);
    EXPECT_EQ(painter.font().pixelSize(), 20) << "the painter's font is given back";
    EXPECT_TRUE(TextFit::cutTexts().isEmpty());
}

TEST_F(TextFitTest, AFarTooWideTextIsCutOnceAndRemembered) {
    const QString text = "A far too long title for a narrow bar";
    // A third of the needed width is out of reach even for the smallest allowed font, so the text
    // must be cut.
    const int width = QFontMetrics(font).horizontalAdvance(text) / 3;
    QImage image(width, 40, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setFont(font);
    TextFit::draw(painter, image.rect(), Qt::AlignLeft, text);
    // Widgets repaint often, so drawing the same text again must not add a second entry.
    TextFit::draw(painter, image.rect(), Qt::AlignLeft, text);
    EXPECT_EQ(TextFit::cutTexts(), QStringList{text});
    TextFit::forgetCuts();
    EXPECT_TRUE(TextFit::cutTexts().isEmpty());
}

TEST_F(TextFitTest, ATextTooLongForOneLineTakesTwoWhereTheRoomIsTallEnough) {
    const QString text = "Sayings of the collection";
    const QFontMetrics full(font);
    // Too wide for one line even at the smallest font, but each half fits.
    const int width = full.horizontalAdvance("Sayings of the") + 4;
    ASSERT_EQ(TextFit::lines(font, text, width), 2);
    EXPECT_EQ(TextFit::lines(font, "Sayings", width), 1);
    // Far too wide as well, but a line can only break at a space, so the answer stays 1.
    EXPECT_EQ(TextFit::lines(font, "Sayingsofthecollection", width / 2), 1) << "no space to break at";
    struct Case {
        const char* name;
        int height;
        bool cut;
    };
    // Both cases have the same width, so only the height decides between two lines and a cut.
    const Case cases[] = {{"two lines high", 2 * full.height(), false}, {"one line high", full.height(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFit::forgetCuts();
        QImage image(width, c.height, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        TextFit::drawInLines(painter, image.rect(), Qt::AlignLeft | Qt::AlignVCenter, text);
        EXPECT_EQ(painter.font().pixelSize(), 20);
        EXPECT_EQ(TextFit::cutTexts().contains(text), c.cut);
        // Ink in the upper and the lower half: two lines.
        auto inked = [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qGray(image.pixel(x, y)) < 128)
                        return true;
            return false;
        };
        if (!c.cut) {
            // Two rows on either side of the middle are left out, so ink of a single centred line
            // near the middle does not count for either half.
            EXPECT_TRUE(inked(0, c.height / 2 - 2));
            EXPECT_TRUE(inked(c.height / 2 + 2, c.height));
        }
    }
}

TEST_F(TextFitTest, AFitLabelKeepsItsFullText) {
    FitLabel label;
    label.setFont(font);
    label.setText("A far too long title for a narrow bar");
    label.resize(60, 30);
    // grab() makes the label paint without being shown, and it is the painting that records the
    // cut.
    label.grab();
    EXPECT_EQ(label.text(), "A far too long title for a narrow bar");
    EXPECT_EQ(TextFit::cutTexts(), QStringList{label.text()});
}

} // namespace
