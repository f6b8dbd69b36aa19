#include "platform/View.h"

#include <QApplication>

namespace varelta {

View::View(QWidget* parent) : QWidget(parent) {}

View::~View() {
    // Title-bar widgets may live in the title bar while this screen is shown; they die with it.
    for (auto* list : {&_nav, &_titleWidgets, &_action})
        for (const auto& w : *list)
            delete w.data();
}

void View::setTitle(const QString& title) {
    if (title == _title)
        return;
    _title = title;
    emit titleChanged(_title);
}

void View::adopt(QList<QPointer<QWidget>>& area, const QList<QWidget*>& widgets) {
    area.clear();
    for (QWidget* w : widgets) {
        if (!w)
            continue;
        // Kept out of the screen's own layout until the title bar borrows it.
        if (!w->parentWidget())
            w->setParent(this);
        if (w->parentWidget() == this)
            w->hide();
        area.append(w);
    }
    emit titleBarContentChanged();
}

void View::setNavigationContent(const QList<QWidget*>& widgets) {
    _navSet = true;
    adopt(_nav, widgets);
}

void View::setTitleContent(const QList<QWidget*>& widgets) {
    _titleSet = true;
    adopt(_titleWidgets, widgets);
}

void View::setActionContent(const QList<QWidget*>& widgets) {
    _actionSet = true;
    adopt(_action, widgets);
}

QList<QWidget*> View::live(const QList<QPointer<QWidget>>& widgets) {
    QList<QWidget*> out;
    for (const auto& w : widgets)
        if (w)
            out.append(w.data());
    return out;
}

void View::attach(ViewNavigator* navigator, const Value& data, const Value& context) {
    _navigator = navigator;
    _data = data;
    _context = context;
}

void View::detach() {
    _active = false;
    _navigator = nullptr;
}

void View::notifyAddedToDisplay() {
    onAddedToDisplay();
    emit addedToDisplay();
    if (!_created) {
        _created = true;
        onCreationComplete();
        emit creationComplete();
    }
}

void View::notifyActivated() {
    _active = true;
    onActivated();
    takeKeyboardFocus();
    emit activated();
}

void View::takeKeyboardFocus() {
    // The focus may still be on a control of the screen that was left, or on the title bar: a
    // keyboard user goes on from this screen's first control. A text input is left alone, so that a
    // touch screen does not raise its keyboard unasked.
    const QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window()->focusWidget();
    if (focus && isAncestorOf(focus))
        return;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (!isAncestorOf(w) || !w->isVisibleTo(this) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (w->inherits("QLineEdit") || w->inherits("QTextEdit") || w->inherits("QPlainTextEdit"))
            continue;
        w->setFocus(Qt::OtherFocusReason);
        return;
    }
}

void View::notifyDeactivated() {
    _active = false;
    onDeactivated();
    emit deactivated();
}

void View::deliverBackKey(BackKeyEvent& event) {
    onBackKey(event);
    emit backKeyPressed(&event);
}

} // namespace varelta
