/*
 * Keeps a stack of screen entries and turns each push or pop into an ordered series of
 * notifications. Public calls go through run(), which lets one change finish before the next
 * begins. doPush() and doPop() deactivate the current screen through leaveActive(), alter the
 * stack, and end in showTop(), which builds the top screen if it has no instance and activates it.
 * drop() destroys an instance.
 */
#include "platform/ViewNavigator.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNavigator, "varelta.navigator")

namespace varelta {

ViewNavigator::ViewNavigator(QObject* parent) : QObject(parent) {}

ViewNavigator::~ViewNavigator() {
    for (auto& e : _stack)
        if (e.view) {
            e.view->detach();
            delete e.view.data();
        }
}

void ViewNavigator::run(std::function<void()> op) {
    if (_busy) {
        _pending.push_back(std::move(op));
        return;
    }
    _busy = true;
    op();
    // _busy stays true while the queue drains, so a change requested by a queued operation joins
    // the end of the queue instead of nesting.
    while (!_pending.empty()) {
        auto next = std::move(_pending.front());
        _pending.pop_front();
        next();
    }
    _busy = false;
}

Transition ViewNavigator::resolve(Transition t) const {
    return t == Transition::Default ? _defaultTransition : t;
}

View* ViewNavigator::activeView() const {
    return _stack.empty() ? nullptr : _stack.back().view.data();
}

View* ViewNavigator::viewAt(int index) const {
    if (index < 0 || index >= length())
        return nullptr;
    return _stack[static_cast<std::size_t>(index)].view.data();
}

void ViewNavigator::pushView(ViewFactory factory, const Value& data, const Value& context,
                             Transition transition) {
    if (!factory)
        return;
    run([this, factory = std::move(factory), data, context, transition] {
        // Default is resolved when the operation runs, so a queued push uses the default
        // transition in force at that moment.
        doPush(factory, data, context, resolve(transition));
    });
}

void ViewNavigator::pop(Transition transition) {
    run([this, transition] { doPop(resolve(transition), false); });
}

void ViewNavigator::popToFirstView(Transition transition) {
    run([this, transition] { doPop(resolve(transition), true); });
}

bool ViewNavigator::handleBackKey() {
    View* view = activeView();
    if (!view)
        return false;
    BackKeyEvent event;
    view->deliverBackKey(event);
    if (event.isDefaultSuppressed())
        return true;
    if (length() < 2)
        return false;
    // The handler has already run, and pop() takes whatever screen is on top by now, so a handler
    // that navigates itself has to suppress the default.
    pop();
    return true;
}

void ViewNavigator::leaveActive(Transition t) {
    View* current = activeView();
    emit aboutToChangeView(current, t);
    if (current && current->isActive())
        current->notifyDeactivated();
}

void ViewNavigator::drop(Entry& entry) {
    if (!entry.view)
        return;
    View* view = entry.view.data();
    // Saves what the screen may have replaced with setData(), so that a rebuilt instance starts
    // from it; the context stays as pushed.
    entry.data = view->data();
    entry.view = nullptr;
    view->detach();
    view->disconnect(this);
    view->hide();
    // The screen may be inside one of its own handlers (a button that pushed or popped).
    view->deleteLater();
}

void ViewNavigator::doPush(const ViewFactory& factory, const Value& data, const Value& context,
                           Transition t) {
    if (!_stack.empty()) {
        leaveActive(t);
        Entry& below = _stack.back();
        if (below.view && below.view->coveredPolicy() == View::CoveredPolicy::Destroy)
            drop(below);
        else if (below.view)
            below.view->hide();
    }
    _returned = Value{};
    _stack.push_back(Entry{factory, data, context, nullptr});
    showTop(t, Direction::Push);
}

void ViewNavigator::doPop(Transition t, bool toFirst) {
    if (_stack.size() < 2)
        return;
    View* popped = activeView();
    // Read before leaveActive(), so a value set during deactivation is not passed on. With
    // toFirst, only the top screen's value counts.
    _returned = popped ? popped->returnedValue() : Value{};
    leaveActive(t);
    const std::size_t keep = toFirst ? 1 : _stack.size() - 1;
    while (_stack.size() > keep) {
        drop(_stack.back());
        _stack.pop_back();
    }
    showTop(t, Direction::Pop);
}

void ViewNavigator::showTop(Transition t, Direction direction) {
    Entry& top = _stack.back();
    if (!top.view) {
        View* view = top.factory();
        if (!view) {
            qCWarning(lcNavigator) << "a screen factory returned no screen";
            _stack.pop_back();
            // The failed entry is gone, so the screen below is shown again without animation; this
            // repeats downwards until a screen appears or the stack is empty.
            if (!_stack.empty())
                showTop(Transition::None, Direction::Pop);
            return;
        }
        view->attach(this, top.data, top.context);
        top.view = view;
        emit viewCreated(view);
    }
    QPointer<View> view = top.view;
    view->notifyAddedToDisplay();
    // A handler may have deleted the screen, which the QPointer reveals; activation is then
    // skipped.
    if (!view || view != activeView())
        return;
    emit activeViewChanged(view, t, direction);
    view->notifyActivated();
}

} // namespace varelta
