/*
 * Shows a menu under a button and reports each opening and closing through opened() and closed().
 * The MenuList starts hidden as the button's child and moves into the drop-down's panel in
 * makeDropDown(), so entries and selection stay with the same object throughout. A click runs
 * openDropDown(), and a change from the menu dismisses the drop-down. Separately, mouse presses
 * swap _bodyColor, the colour that is painted, while _chromeColor keeps the resting one.
 */
#include "ui/callout/CalloutMenuButton.h"

#include "ui/components/ButtonEx.h"
#include "ui/components/MenuList.h"
#include "ui/components/PopUp.h"
#include "ui/utils/ToolTipName.h"
#include "ui/utils/UIManager.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace varelta {

// _bodyColor copies _chromeColor, so it has to stay declared after it in the class: members are
// initialised in declaration order.
CalloutMenuButton::CalloutMenuButton(QWidget* parent)
    : QAbstractButton(parent), _menu(new MenuList(this)), _pressedColor(QRgb(ButtonEx::PRESSED_COLOR)),
      _chromeColor(QRgb(ButtonEx::DEFAULT_CHROME_COLOR)), _bodyColor(_chromeColor) {
    _menu->hide();
    setIcon(UIManager::icon(UIManager::DROPDOWN_ICON));
    setIconSize(QSize(UIManager::dp(24), UIManager::dp(24)));
    setToolTip(tr("Menu"));
    ToolTipName::apply(this);
    connect(this, &QAbstractButton::clicked, this, &CalloutMenuButton::openDropDown);
}

CalloutMenuButton::~CalloutMenuButton() {
    // The drop-down lives in the window, not in the button.
    delete _dropDown.data();
}

void CalloutMenuButton::setMenuItems(const QList<QVariantMap>& records) {
    // Once built, the drop-down's panel is the menu's parent, so the menu can be destroyed before
    // the button; the guarded pointer then reads null and the call does nothing.
    if (_menu)
        _menu->setMenuItemsArray(records);
}

MenuItemPtr CalloutMenuButton::selectedItem() const {
    return _menu ? _menu->selectedItem() : nullptr;
}

void CalloutMenuButton::setBackgroundColor(const QColor& color) {
    if (_menu)
        _menu->setBackgroundColor(color);
}

void CalloutMenuButton::setChromeColor(const QColor& color) {
    _chromeColor = color;
    setBody(color);
}

void CalloutMenuButton::setBody(const QColor& color) {
    _bodyColor = color;
    update();
}

void CalloutMenuButton::makeDropDown() {
    _dropDown = new PopUp(this);
    _dropDown->setPlacement(PopUp::Placement::BelowOwner);
    _dropDown->setOutsidePress(PopUp::OutsidePress::Close);
    QWidget* panel = _dropDown->panel();
    panel->setObjectName(QStringLiteral("dropDownPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#dropDownPanel { background: #000000; border: 1px solid %1; }")
                             .arg(QColor(QRgb(ButtonEx::PRESSED_COLOR)).name()));
    // A soft shadow lifts the drop-down off the screen it covers.
    auto* shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setBlurRadius(UIManager::dp(18));
    shadow->setOffset(0, UIManager::dp(4));
    shadow->setColor(QColor(0, 0, 0, 220));
    panel->setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    _menu->setMinimumWidth(UIManager::dp(240));
    column->addWidget(_menu);
    // The constructor hid the menu explicitly, and moving it to a new parent does not undo that;
    // without show() the panel would open empty.
    _menu->show();
    // An accepted choice ends the opening at once.
    connect(_menu, &MenuList::change, _dropDown, &PopUp::dismiss);
    // Passed on from signal to signal, so owners can connect to the button before the drop-down
    // exists.
    connect(_dropDown, &PopUp::closed, this, &CalloutMenuButton::closed);
}

void CalloutMenuButton::openDropDown() {
    // A click while the menu is open neither clears the selection nor emits opened() again.
    if (isOpen() || !_menu)
        return;
    if (!_dropDown)
        makeDropDown();
    _menu->clearMenuSelection();
    _menu->scrollToTop();
    _dropDown->open();
    // Keys go to the menu: arrows move through it, Enter chooses, Escape dismisses.
    _menu->setFocus(Qt::PopupFocusReason);
    emit opened();
}

void CalloutMenuButton::closeDropDown() {
    if (_dropDown)
        _dropDown->dismiss();
}

bool CalloutMenuButton::isOpen() const {
    return _dropDown && _dropDown->isOpen();
}

void CalloutMenuButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        _savedBody = _bodyColor;
        setBody(_pressedColor);
    }
    QAbstractButton::mousePressEvent(event);
}

void CalloutMenuButton::mouseReleaseEvent(QMouseEvent* event) {
    // The saved colour doubles as a flag: it becomes valid on a left press and is cleared here, so
    // a release without a press changes nothing.
    if (event->button() == Qt::LeftButton && _savedBody.isValid()) {
        // Restored before the base class handles the release, since that is where clicked() fires
        // and the menu opens.
        setBody(_savedBody);
        _savedBody = QColor();
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void CalloutMenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    ButtonEx::paintButton(p, *this, _bodyColor);
}

void CalloutMenuButton::hideEvent(QHideEvent* event) {
    // A drop-down must not hang under a button that has gone (its screen left the title bar).
    closeDropDown();
    QAbstractButton::hideEvent(event);
}

QSize CalloutMenuButton::sizeHint() const {
    return ButtonEx::buttonSizeHint(*this);
}

QSize CalloutMenuButton::minimumSizeHint() const {
    const int touch = UIManager::dp(UIManager::TOUCH_SIZE);
    return {touch, touch};
}

} // namespace varelta
