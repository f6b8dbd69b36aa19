/*
 * Builds a fixed-size button with an icon and no text, its measures scaled by UIManager::dp and
 * its chrome black.
 */
#include "components/MediaButton.h"

#include "ui/utils/UIManager.h"

namespace varelta {

MediaButton::MediaButton(const QIcon& icon, QWidget* parent) : ButtonEx(icon, QString(), parent) {
    setFixedSize(UIManager::dp(WIDTH), UIManager::dp(HEIGHT));
    setIconSize(QSize(UIManager::dp(ICON), UIManager::dp(ICON)));
    setChromeColor(QColor(CHROME_COLOR));
}

} // namespace varelta
