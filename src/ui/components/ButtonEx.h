#pragma once

#include <QColor>
#include <QPushButton>

class QTimer;

namespace varelta {

// The kit's push button. It shows its pressed colour the moment a finger touches it (no tap-or-scroll
// delay) and always returns to its normal colour: on a release over it at once, otherwise when the
// un-press timer runs out, since a release elsewhere may never reach it.
class ButtonEx : public QPushButton {
    Q_OBJECT
public:
    static constexpr QRgb PRESSED_COLOR = 0x8CCE34;
    static constexpr QRgb DEFAULT_CHROME_COLOR = 0x2E2E2E;
    static constexpr int UNPRESS_MS = 800;
    // Set on a kit button while it holds a focus that came from the keyboard.
    static constexpr const char* KEYBOARD_FOCUS = "keyboardFocus";

    explicit ButtonEx(QWidget* parent = nullptr);
    explicit ButtonEx(const QString& text, QWidget* parent = nullptr);
    ButtonEx(const QIcon& icon, const QString& text, QWidget* parent = nullptr);

    QColor pressedColor() const { return _pressedColor; }
    void setPressedColor(const QColor& color);
    // The normal body colour; writing it applies it at once.
    QColor chromeColor() const { return _chromeColor; }
    void setChromeColor(const QColor& color);
    // The colour the body shows right now.
    QColor bodyColor() const { return _bodyColor; }

    // Marks the button as the chosen one of its row (a page, a preset): the chosen colour for the
    // eye and the checked state for a screen reader. Only the owner changes it; a click does not.
    void setChosen(bool chosen);
    bool isChosen() const { return _chosenByOwner && isChecked(); }

    // Back to the normal colour at once; stops the un-press timer.
    void unpressNow();
    const QTimer* unpressTimer() const { return _unpressTimer; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Draws a kit button body (rounded, filled with `body`) with the button's icon and text; the
    // drop-down menu button shares this look.
    static void paintButton(QPainter& painter, const QAbstractButton& button, const QColor& body);
    static QSize buttonSizeHint(const QAbstractButton& button);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void nextCheckState() override;

private:
    void showPressed();
    void setBody(const QColor& color);

    QColor _pressedColor{PRESSED_COLOR};
    QColor _chromeColor{DEFAULT_CHROME_COLOR};
    QColor _bodyColor{DEFAULT_CHROME_COLOR};
    QTimer* _unpressTimer;
    bool _chosenByOwner = false;
};

} // namespace varelta
