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
        TextFit::forgetCuts();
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
    const int width = QFontMetrics(font).horizontalAdvance(text) / 3;
    QImage image(width, 40, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setFont(font);
    TextFit::draw(painter, image.rect(), Qt::AlignLeft, text);
    TextFit::draw(painter, image.rect(), Qt::AlignLeft, text);
    EXPECT_EQ(TextFit::cutTexts(), QStringList{text});
    TextFit::forgetCuts();
    EXPECT_TRUE(TextFit::cutTexts().isEmpty());
}

TEST_F(TextFitTest, AFitLabelKeepsItsFullText) {
    FitLabel label;
    label.setFont(font);
    label.setText("A far too long title for a narrow bar");
    label.resize(60, 30);
    label.grab();
    EXPECT_EQ(label.text(), "A far too long title for a narrow bar");
    EXPECT_EQ(TextFit::cutTexts(), QStringList{label.text()});
}

} // namespace
