/*
 * Paints a rounded box with a vertical gradient and an optional border, while the setters only
 * store their value and schedule a repaint, so several changes in a row can share one paint.
 */
#include "components/FillBox.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace varelta {

FillBox::FillBox(QWidget* parent) : QFrame(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void FillBox::setFillColours(const QList<QRgb>& colours) {
    if (colours.size() != 2)
        return;
    // fromRgb(QRgb) ignores the alpha bits, so both stops are opaque.
    _grad1 = QColor::fromRgb(colours[0]);
    _grad2 = QColor::fromRgb(colours[1]);
    update();
}

void FillBox::setCornerRadius(int radius) {
    _cornerRadius = std::max(0, radius);
    update();
}

void FillBox::setBorderWidth(int width) {
    _borderWidth = std::max(0, width);
    update();
}

void FillBox::setBorderColor(const QColor& color) {
    _borderColor = color;
    update();
}

void FillBox::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the pen lies outside the path it draws, so the rectangle shrinks by that half: a
    // border of 3 insets by 1.5, a border of 0 leaves the fill at full size.
    const qreal half = _borderWidth / 2.0;
    const QRectF r = QRectF(rect()).adjusted(half, half, -half, -half);
    QPainterPath path;
    path.addRoundedRect(r, _cornerRadius, _cornerRadius);
    QLinearGradient gradient(r.topLeft(), r.bottomLeft());
    gradient.setColorAt(0, _grad1);
    gradient.setColorAt(1, _grad2);
    p.fillPath(path, gradient);
    if (_borderWidth > 0) {
        p.setPen(QPen(_borderColor, _borderWidth));
        p.drawPath(path);
    }
}

} // namespace varelta
