/*
 * Paints a raised button in layers: a gradient face with a border, then an arrow at the right,
 * then the label. paint() takes the shading from stateOf() and the outline from cornerRadius(),
 * and nothing is kept between calls. The painter is saved first and restored last, so the caller
 * gets its pen, font and opacity back.
 */
#include "ui/callout/AlignedButtonSkin.h"

#include "ui/utils/UIManager.h"
#include "platform/TextFit.h"

#include <QAbstractButton>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace varelta {

// The order of the tests is the priority: a disabled button under the mouse is Disabled, and a
// pressed one that is also hovered is Down.
AlignedButtonSkin::State AlignedButtonSkin::stateOf(const QAbstractButton& button) {
    if (!button.isEnabled())
        return State::Disabled;
    if (button.isDown())
        return State::Down;
    if (button.underMouse())
        return State::Over;
    return State::Up;
}

int AlignedButtonSkin::cornerRadius(const QAbstractButton& button) {
    bool ok = false;
    const int r = button.property(CORNER_RADIUS).toInt(&ok);
    // An unset or non-numeric property leaves ok false and gives the default, as does a negative
    // number; 0 passes and gives square corners.
    return ok && r >= 0 ? r : DEFAULT_CORNER_RADIUS;
}

void AlignedButtonSkin::paint(QPainter& p, const QAbstractButton& button, const QColor& chrome,
                              const QColor& textColor) {
    const State state = stateOf(button);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (state == State::Disabled)
        p.setOpacity(0.5);
    const qreal radius = cornerRadius(button);
    // The half-pixel inset centres the 1-wide border on whole pixels, so the widget's edge does
    // not cut it off.
    const QRectF r = QRectF(button.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);

    // Face: a soft top-to-bottom sheen in the chrome colour, flipped while pressed.
    QColor top = chrome.lighter(state == State::Over ? 135 : 120);
    QColor bottom = chrome.darker(state == State::Over ? 100 : 110);
    if (state == State::Down)
        std::swap(top, bottom);
    QLinearGradient face(r.topLeft(), r.bottomLeft());
    face.setColorAt(0, top);
    face.setColorAt(1, bottom);
    p.fillPath(path, face);
    p.setPen(QPen(chrome.darker(160), 1));
    p.drawPath(path);

    // The arrow, in the chrome's own family so it stays a part of the body, not of the label.
    const int arrow = UIManager::dp(5);
    const int pad = UIManager::dp(8);
    const QPointF tip(r.right() - pad - arrow, r.center().y() + arrow / 2.0);
    QPainterPath chevron;
    chevron.moveTo(tip.x() - arrow, tip.y() - arrow);
    chevron.lineTo(tip);
    chevron.lineTo(tip.x() + arrow, tip.y() - arrow);
    p.setPen(QPen(chrome.darker(220), UIManager::dp(2), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(chevron);

    // If dp() returns its argument, the arrow spans about 18 to 8 pixels from the right edge and
    // the text stops at 23, one arrow width clear of it.
    const QRect textRect = button.rect().adjusted(pad, 0, -(pad + 3 * arrow), 0);
    p.setPen(textColor);
    p.setFont(button.font());
    TextFit::draw(p, textRect, Qt::AlignVCenter | Qt::AlignLeft, button.text());
    p.restore();
}

} // namespace varelta
