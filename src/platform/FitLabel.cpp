/*
 * Replaces QLabel's painting with TextFit's and shrinks the minimum width, so the layout may
 * squeeze the label.
 */
#include "platform/FitLabel.h"

#include "platform/TextFit.h"

#include <QPainter>
#include <QStyle>

namespace varelta {

FitLabel::FitLabel(QWidget* parent) : QLabel(parent) {
    // Markup is never interpreted, in keeping with paintEvent(), which draws the characters of
    // text() as they stand.
    setTextFormat(Qt::PlainText);
}

QSize FitLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(QChar(0x2026)) + m.left() + m.right(), QLabel::minimumSizeHint().height()};
}

void FitLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole()));
    // Leading and trailing alignment are turned into left and right here, mirrored for
    // right-to-left layouts.
    TextFit::drawInLines(painter, contentsRect(), int(QStyle::visualAlignment(layoutDirection(), alignment())), text());
}

} // namespace varelta
