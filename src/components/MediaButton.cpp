#include "components/MediaButton.h"

#include "ui/utils/UIManager.h"

namespace varelta {

MediaButton::MediaButton(const QIcon& icon, QWidget* parent) : ButtonEx(icon, QString(), parent) {
    setFixedSize(UIManager::dp(WIDTH), UIManager::dp(HEIGHT));
    setIconSize(QSize(UIManager::dp(32), UIManager::dp(32)));
    setChromeColor(QColor(CHROME_COLOR));
}

} // namespace varelta
