#include "platform/TextFit.h"

#include <QPainter>

namespace varelta {

namespace {
QStringList& cuts() {
    static QStringList list;
    return list;
}
} // namespace

QFont TextFit::fittedFont(const QFont& font, const QString& text, int width) {
    QFont f = font;
    const bool pixels = f.pixelSize() > 0;
    const qreal size = pixels ? f.pixelSize() : f.pointSizeF();
    const qreal step = pixels ? 1.0 : 0.5;
    for (qreal s = size; s >= size * MIN_SCALE; s -= step) {
        if (pixels)
            f.setPixelSize(static_cast<int>(s));
        else
            f.setPointSizeF(s);
        if (QFontMetrics(f).horizontalAdvance(text) <= width)
            return f;
    }
    return f;
}

void TextFit::draw(QPainter& painter, const QRect& rect, int flags, const QString& text) {
    const QFont original = painter.font();
    const QFont fitted = fittedFont(original, text, rect.width());
    painter.setFont(fitted);
    painter.drawText(rect, flags, elide(QFontMetrics(fitted), text, rect.width()));
    painter.setFont(original);
}

QString TextFit::elide(const QFontMetrics& metrics, const QString& text, int width, Qt::TextElideMode mode) {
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
