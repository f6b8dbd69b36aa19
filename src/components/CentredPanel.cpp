/*
 * Keeps a framed panel in the middle of its parent by watching the parent's resize events through
 * an event filter. The filter follows the panel to a new parent, and showing the panel, changing
 * its parent and resizing the parent all lead to centre(), which a subclass may override. Painting
 * fills and outlines one rounded rectangle over a translucent background, so the corners stay
 * see-through.
 */
#include "components/CentredPanel.h"

#include "ui/components/ButtonEx.h"
#include "ui/utils/UIManager.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace varelta {

namespace {

constexpr QRgb PANEL_COLOR = 0x1A1A1A;

} // namespace

CentredPanel::CentredPanel(QWidget* parent) : QFrame(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    if (parent)
        parent->installEventFilter(this);
}

void CentredPanel::centre() {
    if (QWidget* host = parentWidget())
        move((host->width() - width()) / 2, (host->height() - height()) / 2);
}

bool CentredPanel::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
        centre();
        raise();
        break;
    // parentWidget() is still the old parent here and already the new one at ParentChange, so each
    // half of the hand-over has to stay in its own case.
    case QEvent::ParentAboutToChange:
        if (parentWidget())
            parentWidget()->removeEventFilter(this);
        break;
    case QEvent::ParentChange:
        if (parentWidget())
            parentWidget()->installEventFilter(this);
        centre();
        break;
    default:
        break;
    }
    return QFrame::event(event);
}

bool CentredPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        centre();
    return QFrame::eventFilter(watched, event);
}

void CentredPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal weight = UIManager::dp(BORDER_WEIGHT);
    const qreal radius = UIManager::dp(CORNER_RADIUS);
    // The pen straddles the path, so each side moves in by half the weight: a weight of 4 insets
    // by 2 and the border ends at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(weight / 2, weight / 2, -weight / 2, -weight / 2);
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, QColor(PANEL_COLOR));
    p.setPen(QPen(QColor(QRgb(ButtonEx::PRESSED_COLOR)), weight));
    p.drawPath(path);
}

} // namespace varelta
