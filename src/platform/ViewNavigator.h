#pragma once

#include "data/Value.h"
#include "platform/View.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <vector>

namespace varelta {

// How a change of screen is shown. Default means the navigator's default (a short slide).
enum class Transition { Default, Slide, None };

// The stack of screens. Each entry keeps what is needed to build its screen again (factory, data
// object, context value) and the live instance, if any. A covered screen is destroyed unless it asks
// to stay alive, and rebuilt from its entry when it is uncovered. This class only keeps the stack and
// sends the notifications; NavigatorDisplay shows the active screen.
//
// Calls made from inside a notification (a screen that pushes another while it is being put into the
// display) are queued and run, in order, as soon as the current change is complete.
class ViewNavigator : public QObject {
    Q_OBJECT
public:
    using Value = data::Value;
    using ViewFactory = std::function<View*()>;
    enum class Direction { Push, Pop };

    explicit ViewNavigator(QObject* parent = nullptr);
    ~ViewNavigator() override;

    void pushView(ViewFactory factory, const Value& data = {}, const Value& context = {},
                  Transition transition = Transition::Default);
    template <class T>
    void push(const Value& data = {}, const Value& context = {},
              Transition transition = Transition::Default) {
        pushView([] { return new T; }, data, context, transition);
    }
    // Pops the active screen; the first screen is never popped.
    void pop(Transition transition = Transition::Default);
    // Pops every screen above the first one; the first screen is rebuilt unless it stayed alive.
    void popToFirstView(Transition transition = Transition::Default);

    // The hardware back key: the active screen sees it first and may suppress the default, which
    // pops it. Returns false when nothing took the key (the first screen, not suppressed).
    bool handleBackKey();

    View* activeView() const;
    int length() const { return static_cast<int>(_stack.size()); }
    // The live instance at a stack position (0 is the first screen), null when it was destroyed.
    View* viewAt(int index) const;
    // What the screen popped last returned; none after a push. Screens read it while they are put
    // into the display to tell a return from a first arrival.
    const Value& poppedViewReturnedValue() const { return _returned; }

    Transition defaultTransition() const { return _defaultTransition; }
    void setDefaultTransition(Transition t) {
        _defaultTransition = t == Transition::Default ? Transition::Slide : t;
    }

signals:
    // Sent before the active screen is deactivated, so the display can take a picture of it.
    void aboutToChangeView(varelta::View* current, varelta::Transition transition);
    // A new instance was built; the display adopts it as a child.
    void viewCreated(varelta::View* view);
    // The screen that is now shown, with the resolved transition (Slide or None).
    void activeViewChanged(varelta::View* view, varelta::Transition transition,
                           varelta::ViewNavigator::Direction direction);

private:
    struct Entry {
        ViewFactory factory;
        Value data;
        Value context;
        QPointer<View> view;
    };

    void run(std::function<void()> op);
    Transition resolve(Transition t) const;
    void doPush(const ViewFactory& factory, const Value& data, const Value& context, Transition t);
    void doPop(Transition t, bool toFirst);
    void leaveActive(Transition t);
    void drop(Entry& entry);
    void showTop(Transition t, Direction direction);

    std::vector<Entry> _stack;
    Value _returned;
    Transition _defaultTransition = Transition::Slide;
    bool _busy = false;
    std::deque<std::function<void()>> _pending;
};

} // namespace varelta
