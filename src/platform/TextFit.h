#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

class QPainter;
class QRect;

namespace varelta {

// Fits a text of the interface (a title, a menu entry, a button label) into a width: a text that is
// too wide is drawn in a smaller font, down to MIN_SCALE of its own, and only then cut with an
// ellipsis. Every cut is remembered, so a test can tell which texts do not fit, for instance under a
// long translation. Data shown in lists is cut with QFontMetrics itself.
class TextFit {
public:
    static constexpr qreal MIN_SCALE = 0.75;

    // `font`, made smaller until `text` fits into `width` or MIN_SCALE is reached.
    static QFont fittedFont(const QFont& font, const QString& text, int width);
    // Draws `text` in `rect` with the painter's font fitted to it; the painter's font is kept.
    static void draw(QPainter& painter, const QRect& rect, int flags, const QString& text);
    static QString elide(const QFontMetrics& metrics, const QString& text, int width,
                         Qt::TextElideMode mode = Qt::ElideRight);
    // 1, or 2 where even the smallest font leaves `text` too wide for one line and it has a space to
    // break at.
    static int lines(const QFont& font, const QString& text, int width);
    // As draw(), but a text that lines() puts on two lines is broken between words where `rect` is
    // tall enough for two lines of the font, in the largest font down to MIN_SCALE that holds it;
    // only what does not fit even then is cut.
    static void drawInLines(QPainter& painter, const QRect& rect, int flags, const QString& text);

    // The texts cut since the last forgetCuts(), each once, in the order they were first cut.
    static QStringList cutTexts();
    static void forgetCuts();
};

} // namespace varelta
