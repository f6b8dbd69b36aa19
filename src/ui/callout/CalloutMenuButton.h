#pragma once

#include "ui/components/MenuItem.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QVariantMap>

namespace varelta {

class MenuList;
class PopUp;

// A title-bar button that drops down a MenuList anchored below itself. The menu exists from the
// start, so owners can fill it at once; the drop-down that shows it is made on the first opening
// and then reused. Every opening starts with nothing selected. closed() announces the end of each
// opening: selectedItem() is then the chosen entry, or null when the drop-down was dismissed.
class CalloutMenuButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CalloutMenuButton(QWidget* parent = nullptr);
    ~CalloutMenuButton() override;

    MenuList* menu() const { return _menu; }
    void setMenuItems(const QList<QVariantMap>& records);
    MenuItemPtr selectedItem() const;
    void setBackgroundColor(const QColor& color);

    QColor pressedColor() const { return _pressedColor; }
    void setPressedColor(const QColor& color) { _pressedColor = color; }
    QColor chromeColor() const { return _chromeColor; }
    void setChromeColor(const QColor& color);
    QColor bodyColor() const { return _bodyColor; }

    void openDropDown();
    // Closes the drop-down as a dismissal does (nothing chosen is added).
    void closeDropDown();
    bool isOpen() const;
    // Null until the first opening.
    PopUp* dropDown() const { return _dropDown; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void opened();
    void closed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void makeDropDown();
    void setBody(const QColor& color);

    QPointer<MenuList> _menu;
    QPointer<PopUp> _dropDown;
    QColor _pressedColor;
    QColor _chromeColor;
    QColor _bodyColor;
    QColor _savedBody;
};

} // namespace varelta
