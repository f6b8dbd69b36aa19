#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace varelta {

// Work the first screen does not need waits for that screen to be painted: after() runs it once,
// from the event loop, just after the first paint of a widget. Nothing is dropped: a widget
// destroyed before it was ever painted runs the work then, from the event loop all the same.
class FirstPaint : public QObject {
    Q_OBJECT
public:
    // `work` runs in the thread of `context` and not at all once `context` is gone.
    static void after(QWidget* widget, QObject* context, std::function<void()> work);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FirstPaint(QObject* context, std::function<void()> work);
    ~FirstPaint() override;
    void run();

    QPointer<QObject> _context;
    std::function<void()> _work;
    bool _posted = false;
};

} // namespace varelta
