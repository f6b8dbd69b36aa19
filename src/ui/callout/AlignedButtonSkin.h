#pragma once

#include <QColor>
#include <QSize>
#include <QString>

class QAbstractButton;
class QPainter;

namespace varelta {

// The look of the picker buttons: a standard raised button whose every layer except the label is
// tinted by the chrome colour, with the label aligned to the left (it reads like a field's value) and
// a small arrow on the right that says a choice opens from here.
class AlignedButtonSkin {
public:
    enum class State { Up, Over, Down, Disabled };

    // The corner radius is read from this dynamic property of the button.
    static constexpr const char* CORNER_RADIUS = "cornerRadius";
    static constexpr int DEFAULT_CORNER_RADIUS = 2;
    static constexpr int MIN_SIZE = 21;

    static State stateOf(const QAbstractButton& button);
    static int cornerRadius(const QAbstractButton& button);
    static void paint(QPainter& painter, const QAbstractButton& button, const QColor& chrome,
                      const QColor& textColor);
    static QSize minimumSize() { return {MIN_SIZE, MIN_SIZE}; }
};

} // namespace varelta
