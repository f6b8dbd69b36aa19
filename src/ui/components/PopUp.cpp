#include "ui/components/PopUp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace varelta {

namespace {

QList<QPointer<PopUp>>& openStack() {
    static QList<QPointer<PopUp>> stack;
    return stack;
}

QWidget* hostFor(QWidget* owner) {
    if (owner)
        return owner->window();
    if (QWidget* active = QApplication::activeWindow())
        return active;
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops)
        if (w->isVisible() && !qobject_cast<PopUp*>(w))
            return w;
    return nullptr;
}

bool isKeyEvent(QEvent::Type type) {
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

} // namespace

PopUp::PopUp(QWidget* owner) : QWidget(hostFor(owner)), _owner(owner), _panel(new QWidget(this)) {
    setFocusPolicy(Qt::StrongFocus);
    hide();
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    if (_owner)
        _owner->installEventFilter(this);
}

PopUp::~PopUp() {
    if (_open) {
        openStack().removeAll(QPointer<PopUp>(this));
        qApp->removeEventFilter(this);
    }
}

PopUp* PopUp::topmost() {
    auto& stack = openStack();
    stack.removeAll(QPointer<PopUp>());
    return stack.isEmpty() ? nullptr : stack.last().data();
}

void PopUp::open() {
    if (_open)
        return;
    // The owner may have moved into another window since the pop-up was made.
    if (_owner && _owner->window() != parentWidget() && _owner->window() != this) {
        if (parentWidget())
            parentWidget()->removeEventFilter(this);
        setParent(_owner->window());
        parentWidget()->installEventFilter(this);
    }
    _open = true;
    _focusBefore = QApplication::focusWidget();
    openStack().append(this);
    qApp->installEventFilter(this);
    if (QWidget* host = parentWidget())
        setGeometry(host->rect());
    show();
    raise();
    place();
    setFocus(Qt::PopupFocusReason);
}

void PopUp::dismiss() {
    if (!_open)
        return;
    _open = false;
    openStack().removeAll(QPointer<PopUp>(this));
    qApp->removeEventFilter(this);
    const bool hadFocus = isAncestorOf(QApplication::focusWidget()) || hasFocus();
    hide();
    // Give the keyboard back to where it was before the pop-up took it.
    if (hadFocus && _focusBefore && _focusBefore->isVisible() && !isAncestorOf(_focusBefore))
        _focusBefore->setFocus(Qt::PopupFocusReason);
    emit closed();
}

void PopUp::dismissedFromOutside() {
    dismiss();
}

void PopUp::setOwner(QWidget* owner) {
    if (owner == _owner)
        return;
    if (_owner)
        _owner->removeEventFilter(this);
    _owner = owner;
    if (_owner)
        _owner->installEventFilter(this);
    if (_open)
        place();
}

void PopUp::setOwnerArea(const QRect& area) {
    _ownerArea = area;
    if (_open)
        place();
}

void PopUp::setVeilColor(const QColor& color) {
    _veil = color;
    update();
}

bool PopUp::focusNextPrevChild(bool next) {
    // Tab goes round the pop-up's own controls; it never leads to the widgets under it.
    QList<QWidget*> chain;
    for (QWidget* w : findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled())
            chain.append(w);
    if (chain.isEmpty())
        return true;
    const int at = static_cast<int>(chain.indexOf(QApplication::focusWidget()));
    const int count = static_cast<int>(chain.size());
    const int to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void PopUp::paintEvent(QPaintEvent*) {
    if (_veil.alpha() == 0)
        return;
    QPainter p(this);
    p.fillRect(rect(), _veil);
}

QRect PopUp::ownerRect() const {
    QWidget* host = parentWidget();
    if (!_owner || !host || _owner == host || !host->isAncestorOf(_owner))
        return rect();
    const QRect area = _ownerArea.isEmpty() ? _owner->rect() : _ownerArea;
    return QRect(_owner->mapTo(host, area.topLeft()), area.size());
}

QRect PopUp::boundsRect() const {
    QWidget* host = parentWidget();
    if (!_bounds || !host || !host->isAncestorOf(_bounds))
        return rect();
    return QRect(_bounds->mapTo(host, QPoint()), _bounds->size()).intersected(rect());
}

QSize PopUp::panelSize(const QSize& layer) const {
    const QSize hint = _panel->sizeHint().expandedTo(_panel->minimumSizeHint());
    int w = std::clamp(hint.width(), _panel->minimumWidth(),
                       std::max(_panel->minimumWidth(), _panel->maximumWidth()));
    w = std::min(w, layer.width());
    int h = _panel->hasHeightForWidth() ? _panel->heightForWidth(w) : hint.height();
    if (h < 0)
        h = hint.height();
    return {w, std::min(h, layer.height())};
}

void PopUp::place() {
    if (!parentWidget()) {
        // No window to live in (nothing shown yet): the pop-up is a small window of its own.
        const QSize s = panelSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        resize(s);
        _panel->setGeometry(QRect(QPoint(), s));
        return;
    }
    const QRect room = boundsRect();
    const QSize layer = room.size();
    QSize s = panelSize(layer);
    const QRect o = ownerRect().translated(-room.topLeft());
    QPoint topLeft;
    if (_placement == Placement::AroundOwner) {
        // The finger stays on the area it pressed: the panel goes where it hides none of it.
        const int below = std::max(0, layer.height() - (o.bottom() + 1));
        const int above = std::max(0, o.top());
        const int x = o.left() + (o.width() - s.width()) / 2;
        if (s.height() <= below)
            topLeft = QPoint(x, o.bottom() + 1);
        else if (s.height() <= above)
            topLeft = QPoint(x, o.top() - s.height());
        else
            // No room on either side: as little of the area covered as the room allows.
            topLeft = QPoint(x, below >= above ? layer.height() - s.height() : 0);
    } else if (_placement == Placement::CentredOnOwner) {
        // Equal room on both sides; QRect::center() lies half a pixel up and left for even sizes.
        topLeft = o.topLeft() + QPoint((o.width() - s.width()) / 2, (o.height() - s.height()) / 2);
    } else {
        // Drop down under the owner, growing towards the side of the window that has room; an
        // owner near the bottom gets the panel above it when there is more room there.
        const int x = o.center().x() > layer.width() / 2 ? o.right() + 1 - s.width() : o.left();
        const int below = std::max(0, layer.height() - (o.bottom() + 1));
        const int above = std::max(0, o.top());
        if (s.height() <= below || below >= above) {
            s.setHeight(std::min(s.height(), below));
            topLeft = QPoint(x, o.bottom() + 1);
        } else {
            s.setHeight(std::min(s.height(), above));
            topLeft = QPoint(x, o.top() - s.height());
        }
    }
    topLeft.setX(std::clamp(topLeft.x(), 0, std::max(0, layer.width() - s.width())));
    topLeft.setY(std::clamp(topLeft.y(), 0, std::max(0, layer.height() - s.height())));
    _panel->setGeometry(QRect(topLeft + room.topLeft(), s));
}

bool PopUp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && _open) {
        setGeometry(parentWidget()->rect());
        place();
    } else if (watched == _owner && _open &&
               (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        place();
    } else if (_open && isKeyEvent(event->type()) && topmost() == this) {
        // Keys meant for widgets under the pop-up come to the pop-up instead: it is modal.
        auto* target = qobject_cast<QWidget*>(watched);
        if (target && target != this && !isAncestorOf(target) && target->window() == window()) {
            if (event->type() == QEvent::KeyPress)
                keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PopUp::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (_panel->geometry().contains(event->position().toPoint()))
        return;
    if (_outside == OutsidePress::Close)
        dismissedFromOutside();
}

void PopUp::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        event->accept();
        dismissedFromOutside();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace varelta
