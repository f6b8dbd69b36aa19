/*
 * Builds a caption label with scaled space above it and a named style.
 */
#include "admin/LabelUI.h"

#include "ui/utils/UIManager.h"

namespace varelta {

LabelUI::LabelUI(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setContentsMargins(0, UIManager::dp(SPACE_ABOVE), 0, 0);
    UIManager::setStyleName(this, STYLE);
}

} // namespace varelta
