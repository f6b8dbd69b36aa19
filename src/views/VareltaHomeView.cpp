#include "views/VareltaHomeView.h"

#include "ui/utils/UIManager.h"

#include <QLabel>
#include <QVBoxLayout>

namespace varelta {

VareltaHomeView::VareltaHomeView(QWidget* parent) : View(parent) {
    setObjectName("homeView");
    setTitle(TITLE);
    auto* column = new QVBoxLayout(this);
    auto* banner = new QLabel(TITLE, this);
    banner->setObjectName("labBanner");
    banner->setAlignment(Qt::AlignCenter);
    banner->setWordWrap(true);
    QPalette p = banner->palette();
    p.setColor(QPalette::WindowText, QColor(UIManager::THEME_FG_COLOR));
    banner->setPalette(p);
    QFont f = banner->font();
    f.setPixelSize(UIManager::dp(28));
    banner->setFont(f);
    column->addWidget(banner);
}

} // namespace varelta
