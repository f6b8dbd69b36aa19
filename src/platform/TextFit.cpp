/*
 * Fits interface texts by trying smaller and smaller fonts and cutting only what is still too
 * wide. draw() handles one line through fittedFont() and elide(); drawInLines() searches for a
 * font that holds two lines and falls back to draw() when one line is enough or two are not
 * possible. Cuts from both paths go into one process-wide list, which stays until forgetCuts().
 */
#include "platform/TextFit.h"

#include <QPainter>

#include <utility>

namespace varelta {

namespace {
QStringList& cuts() {
    static QStringList list;
    return list;
}
} // namespace

QFont TextFit::fittedFont(const QFont& font, const QString& text, int width) {
    QFont f = font;
    // pixelSize() is -1 for a font given in points, so its sign tells which unit to keep.
    const bool pixels = f.pixelSize() > 0;
    const qreal size = pixels ? f.pixelSize() : f.pointSizeF();
    const qreal step = pixels ? 1.0 : 0.5;
    // A 20 pixel font is tried at 20, 19, 18, 17, 16 and 15. A 13 pixel font stops at 10, since 9
    // lies below the limit of 9.75.
    for (qreal s = size; s >= size * MIN_SCALE; s -= step) {
        if (pixels)
            f.setPixelSize(static_cast<int>(s));
        else
            f.setPointSizeF(s);
        // elidedText's judgement, which draw() follows: the advance alone passes a few texts it cuts.
        if (QFontMetrics(f).elidedText(text, Qt::ElideRight, width) == text)
            return f;
    }
    // Nothing fitted: the font has the last size tried, and the caller has to cut the text.
    return f;
}

void TextFit::draw(QPainter& painter, const QRect& rect, int flags, const QString& text) {
    const QFont original = painter.font();
    const QFont fitted = fittedFont(original, text, rect.width());
    painter.setFont(fitted);
    painter.drawText(rect, flags, elide(QFontMetrics(fitted), text, rect.width()));
    painter.setFont(original);
}

namespace {

// The words of `text` that fit `width` on the first line, and the rest.
std::pair<QString, QString> splitLine(const QFontMetrics& metrics, const QString& text, int width) {
    // Skipping empty parts turns runs of spaces into single ones in both lines.
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString first;
    int taken = 0;
    for (; taken < words.size(); ++taken) {
        const QString longer = first.isEmpty() ? words[taken] : first + QLatin1Char(' ') + words[taken];
        // When even the first word is too wide, the first line stays empty and the rest holds
        // every word; drawInLines() tests for that.
        if (metrics.horizontalAdvance(longer) > width)
            break;
        first = longer;
    }
    return {first, words.mid(taken).join(QLatin1Char(' '))};
}

// `font` at `scale` of `size`, in pixels or points as the font is given.
QFont scaled(QFont font, bool pixels, qreal size) {
    if (pixels)
        font.setPixelSize(static_cast<int>(size));
    else
        font.setPointSizeF(size);
    return font;
}

} // namespace

int TextFit::lines(const QFont& font, const QString& text, int width) {
    // As draw() judges it: the fitted font's text is whole.
    if (QFontMetrics(fittedFont(font, text, width)).elidedText(text, Qt::ElideRight, width) == text)
        return 1;
    // Trimmed first, since a space at either end gives no place to break.
    return text.trimmed().contains(QLatin1Char(' ')) ? 2 : 1;
}

void TextFit::drawInLines(QPainter& painter, const QRect& rect, int flags, const QString& text) {
    const QFont original = painter.font();
    const bool pixels = original.pixelSize() > 0;
    const qreal size = pixels ? original.pixelSize() : original.pointSizeF();
    const qreal step = pixels ? 1.0 : 0.5;
    // The smallest size serves for the height test below: if two lines of it are too tall for the
    // rectangle, no larger font can help.
    QFont f = scaled(original, pixels, size * MIN_SCALE);
    if (lines(original, text, rect.width()) == 1 || 2 * QFontMetrics(f).height() > rect.height()) {
        draw(painter, rect, flags, text);
        return;
    }
    for (qreal s = size; s >= size * MIN_SCALE; s -= step) {
        const QFont candidate = scaled(original, pixels, s);
        const QFontMetrics fm(candidate);
        // Too tall for two lines, so go on to a smaller size without taking this one.
        if (2 * fm.height() > rect.height())
            continue;
        // Kept even if the text does not fit, so the search ends with the smallest size tried when
        // none holds it all.
        f = candidate;
        const auto [first, rest] = splitLine(fm, text, rect.width());
        if (!first.isEmpty() && fm.horizontalAdvance(rest) <= rect.width())
            break;
    }
    const QFontMetrics fm(f);
    auto [first, rest] = splitLine(fm, text, rect.width());
    // The first word alone is wider than the line, so breaking between words cannot help; one line
    // is shrunk and cut instead.
    if (first.isEmpty()) {
        draw(painter, rect, flags, text);
        return;
    }
    // The second line is cut if it has to be; the cut is remembered under the whole text.
    QString second = fm.elidedText(rest, Qt::ElideRight, rect.width());
    // elide() is not used here because it would remember only the rest of the text.
    if (second != rest && !cuts().contains(text))
        cuts().append(text);
    const int block = 2 * fm.height();
    // In a rectangle 50 high with lines of 20, the block is 40 high and starts 5 below the top.
    int top = rect.top() + (rect.height() - block) / 2;
    if (flags & Qt::AlignTop)
        top = rect.top();
    else if (flags & Qt::AlignBottom)
        top = rect.bottom() + 1 - block;
    // The vertical flags have already placed the block; within its own strip each line is centred.
    const int across = (flags & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
    painter.setFont(f);
    painter.drawText(QRect(rect.left(), top, rect.width(), fm.height()), across, first);
    painter.drawText(QRect(rect.left(), top + fm.height(), rect.width(), fm.height()), across, second);
    painter.setFont(original);
}

QString TextFit::elide(const QFontMetrics& metrics, const QString& text, int width, Qt::TextElideMode mode) {
    // elidedText() returns a text that fits unchanged, so a difference means it was cut.
    const QString fitted = metrics.elidedText(text, mode, width);
    if (fitted != text && !cuts().contains(text))
        cuts().append(text);
    return fitted;
}

QStringList TextFit::cutTexts() {
    return cuts();
}

void TextFit::forgetCuts() {
    cuts().clear();
}

} // namespace varelta
