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

    // The texts cut since the last forgetCuts(), each once, in the order they were first cut.
    static QStringList cutTexts();
    static void forgetCuts();
};

} // namespace varelta
