/*
 * Sets up the field's look once in the constructor, with sizes scaled by UIManager, and raises the
 * height that QLineEdit reports.
 */
#include "ui/lookup/TextInputEx.h"

#include "ui/components/ButtonEx.h"
#include "ui/utils/UIManager.h"

#include <QFocusEvent>

namespace varelta {

TextInputEx::TextInputEx(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("textInputEx"));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setClearButtonEnabled(false);
    QFont f = font();
    f.setPixelSize(UIManager::sp(18));
    setFont(f);
    // The sizes are worked out here and stay fixed, so a later change of scale does not reach a
    // field already built. The last argument fills both places marked %4.
    setStyleSheet(QStringLiteral("QLineEdit { color: #000000; background: #FFFFFF; border: 1px solid #9A9A9A;"
                                 " border-radius: %1px; padding: %2px %3px; selection-background-color: %4;"
                                 " selection-color: #000000; }"
                                 "QLineEdit:focus { border: 2px solid %4; }"
                                 "QLineEdit:disabled { color: #6A6A6A; background: #D8D8D8; }")
                      .arg(UIManager::dp(6))
                      .arg(UIManager::dp(6))
                      .arg(UIManager::dp(10))
                      .arg(QColor(QRgb(ButtonEx::PRESSED_COLOR)).name()));
}

void TextInputEx::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // The line edit selects everything on a keyboard focus; the caret goes to the end instead.
    deselect();
    end(false);
}

QSize TextInputEx::sizeHint() const {
    const QSize s = QLineEdit::sizeHint();
    // At scale 1 the floor is 48 - 4 = 44 pixels; a taller hint from a large font wins.
    return {s.width(), std::max(s.height(), UIManager::dp(UIManager::TOUCH_SIZE) - UIManager::dp(4))};
}

QSize TextInputEx::minimumSizeHint() const {
    const QSize s = QLineEdit::minimumSizeHint();
    // Lower than the preferred height, 40 against 44 at scale 1, so a tight layout can still
    // squeeze the field.
    return {s.width(), std::max(s.height(), UIManager::dp(40))};
}

} // namespace varelta
