/*
 * Stacks the title bar over the navigator's display in a black window and joins them: when the
 * navigator reports another active view, the title bar is given that view. start() runs the
 * initialize step before it pushes the first view. Back keys go to the navigator first and reach
 * onBackKeyAtFirstView() only when it does not handle them.
 */
#include "platform/NavigatorWindow.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace varelta {

NavigatorWindow::NavigatorWindow(QWidget* parent)
    : QWidget(parent), _navigator(new ViewNavigator(this)), _titleBar(new TitleBar(this)),
      _display(new NavigatorDisplay(_navigator, this)) {
    setObjectName("navigatorWindow");
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_titleBar);
    column->addWidget(_display, 1);
    connect(_navigator, &ViewNavigator::activeViewChanged, _titleBar,
            [this](View* view) { _titleBar->setView(view); });
}

void NavigatorWindow::start() {
    if (_started)
        return;
    // Set before the hooks run, so a start() called from onInitialize() or from a slot of
    // initialized() returns at once.
    _started = true;
    onInitialize();
    emit initialized();
    if (_firstView)
        _navigator->pushView(_firstView, {}, {}, Transition::None);
}

void NavigatorWindow::backKey() {
    if (!_navigator->handleBackKey())
        onBackKeyAtFirstView();
}

static bool isBack(const QKeyEvent* e) {
    return e->key() == Qt::Key_Back || e->key() == Qt::Key_Escape;
}

void NavigatorWindow::keyPressEvent(QKeyEvent* event) {
    if (!isBack(event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted, so the platform does not close the application on its own.
    event->accept();
    // A held key repeats its press; only the first press counts, so holding the key goes back one
    // step.
    if (!event->isAutoRepeat())
        backKey();
}

void NavigatorWindow::keyReleaseEvent(QKeyEvent* event) {
    if (isBack(event))
        event->accept();
    else
        QWidget::keyReleaseEvent(event);
}

} // namespace varelta
