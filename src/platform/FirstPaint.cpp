#include "platform/FirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace varelta {

void FirstPaint::after(QWidget* widget, QObject* context, std::function<void()> work) {
    auto* watcher = new FirstPaint(context, std::move(work));
    // Owned by the widget: it goes with it, and runs the work then if the paint never came.
    watcher->setParent(widget);
    widget->installEventFilter(watcher);
}

FirstPaint::FirstPaint(QObject* context, std::function<void()> work)
    : _context(context), _work(std::move(work)) {}

FirstPaint::~FirstPaint() {
    run();
}

bool FirstPaint::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && !_posted) {
        watched->removeEventFilter(this);
        // The filter sees the paint before it is done: the work comes once the whole pass is on screen.
        run();
        deleteLater();
    }
    return false;
}

void FirstPaint::run() {
    if (_posted)
        return;
    _posted = true;
    if (_context)
        QTimer::singleShot(0, _context.data(), [work = std::move(_work)] { work(); });
}

} // namespace varelta
