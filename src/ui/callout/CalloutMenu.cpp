/*
 * Builds a dark pop-up around one MenuList and sizes it to the number of entries. openOn() clears
 * the previous result and selection, then opens; a change from the list runs choose(), which
 * stores the selected item and dismisses. The stored result lasts until the next openOn().
 */
#include "ui/callout/CalloutMenu.h"

#include "ui/components/ButtonEx.h"
#include "ui/components/MenuList.h"
#include "ui/components/MenuListRowRenderer.h"
#include "ui/utils/UIManager.h"

#include <QGraphicsDropShadowEffect>
#include <QVBoxLayout>

#include <algorithm>

namespace varelta {

CalloutMenu::CalloutMenu(QWidget* owner) : PopUp(owner), _menu(new MenuList(panel())) {
    setPlacement(Placement::AroundOwner);
    setOutsidePress(OutsidePress::Close);
    QWidget* box = panel();
    box->setObjectName(QStringLiteral("calloutMenuPanel"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#calloutMenuPanel { background: #000000; border: 1px solid %1; }")
                           .arg(QColor(QRgb(ButtonEx::PRESSED_COLOR)).name()));
    // Lifts the menu off the list it covers.
    auto* shadow = new QGraphicsDropShadowEffect(box);
    shadow->setBlurRadius(UIManager::dp(18));
    shadow->setOffset(0, UIManager::dp(4));
    shadow->setColor(QColor(0, 0, 0, 220));
    box->setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    column->addWidget(_menu);
    connect(_menu, &MenuList::change, this, &CalloutMenu::choose);
}

void CalloutMenu::setMenuItems(const QList<QVariantMap>& records) {
    _records = records;
    _menu->setMenuItemsArray(records);
    // The panel's size follows the row count, so an open menu has to be placed again when its
    // entries change.
    if (isOpen())
        place();
}

void CalloutMenu::openOn(QWidget* owner, const QRect& area, QWidget* bounds) {
    setBounds(bounds);
    setOwner(owner);
    setOwnerArea(area);
    _result.reset();
    _menu->clearMenuSelection();
    _menu->scrollToTop();
    open();
    // Keys go to the menu: arrows move through it, Enter chooses, Escape closes.
    _menu->setFocus(Qt::PopupFocusReason);
}

void CalloutMenu::choose() {
    // Stored before dismiss(), so that a handler of closed() already finds the choice.
    _result = _menu->selectedItem();
    dismiss();
}

QSize CalloutMenu::panelSize(const QSize& layer) const {
    // Every entry in view: the list is as tall as its rows, and never narrower than a thumb's reach.
    const int rows = std::max(1, itemCount());
    // The 2 added here and to the width makes up for the layout's 1-pixel margins on both sides.
    const int height = rows * _menu->renderer()->rowHeight() + 2;
    const int width = std::max(_menu->sizeHint().width() + 2, UIManager::dp(240));
    // If dp() returns its argument, a layer 320 wide allows 288, one 130 wide allows 120 rather
    // than 98, and one 90 wide allows 90.
    const int room =
        std::max(std::min(layer.width(), UIManager::dp(120)), layer.width() - 2 * UIManager::dp(16));
    return {std::min(width, room), std::min(height, layer.height())};
}

} // namespace varelta
