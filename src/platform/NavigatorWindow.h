#pragma once

#include "platform/NavigatorDisplay.h"
#include "platform/TitleBar.h"
#include "platform/ViewNavigator.h"

#include <QWidget>

namespace varelta {

// A single-window application made of a title bar over a stack of screens. start() sends the
// initialize step and then pushes the first screen, with no data object and no context value.
// The hardware back key (and Escape on a keyboard) goes to the navigator.
class NavigatorWindow : public QWidget {
    Q_OBJECT
public:
    explicit NavigatorWindow(QWidget* parent = nullptr);

    ViewNavigator* navigator() const { return _navigator; }
    TitleBar* titleBar() const { return _titleBar; }
    NavigatorDisplay* display() const { return _display; }

    void setFirstView(ViewNavigator::ViewFactory factory) { _firstView = std::move(factory); }
    template <class T> void setFirstView() {
        setFirstView([] { return new T; });
    }
    // Runs onInitialize() and pushes the first screen; a second call does nothing.
    void start();
    bool isStarted() const { return _started; }

    // Delivers the back key as the device would.
    void backKey();

signals:
    void initialized();

protected:
    virtual void onInitialize() {}
    // The back key on the first screen, when the screen did not take it.
    virtual void onBackKeyAtFirstView() {}
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    ViewNavigator* _navigator;
    TitleBar* _titleBar;
    NavigatorDisplay* _display;
    ViewNavigator::ViewFactory _firstView;
    bool _started = false;
};

} // namespace varelta
