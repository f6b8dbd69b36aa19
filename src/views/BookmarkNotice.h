#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;

namespace varelta {

class ButtonEx;

// A short line that says what just happened to a bookmark with one thing to do about it ("Add
// note", "Undo"), gone by itself after a few seconds. It does not take the focus from what the
// listener was doing; a screen reader hears it as an alert.
class BookmarkNotice : public QWidget {
    Q_OBJECT
public:
    static constexpr int SHOW_MS = 5000;

    explicit BookmarkNotice(QWidget* parent = nullptr);

    void showNotice(const QString& text, const QString& action, std::function<void()> onAction);
    void clear();

    QLabel* label() const { return _label; }
    ButtonEx* button() const { return _button; }
    const QTimer& timer() const { return _timer; }

private:
    QLabel* _label;
    ButtonEx* _button;
    std::function<void()> _onAction;
    QTimer _timer;
};

} // namespace varelta
