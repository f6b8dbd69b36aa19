#include "ui/utils/ByteSize.h"

#include <QFont>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace varelta;

TEST(ByteSize, ShowsEachRangeInItsUnitJoinedByANoBreakSpace) {
    const struct {
        std::int64_t bytes;
        const char* shown;
    } cases[] = {
        {0, "0 KB"},
        {1, "1 KB"},
        {1536, "2 KB"},
        {1048575, "1024 KB"},
        {1048576, "1.0 MB"},
        {27 * 1048576 + 524288, "27.5 MB"},
        {1023 * 1048576LL, "1023.0 MB"},
        {1073741824LL - 10000, "1.0 GB"}, // would round to 1024.0 MB
        {5LL * 1073741824LL + 107374182LL, "5.1 GB"},
        {-5, "0 KB"},
    };
    for (const auto& c : cases) {
        const QString text = ByteSize::text(c.bytes);
        EXPECT_EQ(text, QString::fromUtf8(c.shown).replace(QLatin1Char(' '), QChar(0x00A0))) << c.bytes;
        EXPECT_FALSE(text.contains(QLatin1Char(' '))) << "a plain space may break the line: " << c.bytes;
    }
}

namespace {

// Where the glyph of one character starts on the line; a cursor position between two runs would be
// ambiguous.
qreal leftOf(const QTextLayout& layout, int index) {
    const QList<QGlyphRun> runs = layout.glyphRuns(index, 1);
    return runs.isEmpty() ? -1 : runs.first().boundingRect().left();
}

} // namespace

TEST(ByteSize, ARightToLeftScreenShowsTheNumberBeforeItsUnit) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        QGuiApplication::setLayoutDirection(direction);
        for (const std::int64_t bytes : {std::int64_t(1536), std::int64_t(5 * 1048576 + 107374)}) {
            const QString text = ByteSize::text(bytes) + QStringLiteral(", played to the end");
            QTextOption option;
            option.setTextDirection(direction);
            QTextLayout layout(text, QFont());
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(2000);
            layout.endLayout();
            const int digit = int(text.indexOf(QRegularExpression(QStringLiteral("[0-9]"))));
            const int unit = int(text.indexOf(QLatin1Char('B')));
            ASSERT_GE(digit, 0);
            ASSERT_GT(unit, digit);
            EXPECT_LT(leftOf(layout, digit), leftOf(layout, unit)) << text.toStdString();
        }
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}
