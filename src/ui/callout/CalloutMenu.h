#pragma once

#include "ui/components/MenuItem.h"
#include "ui/components/PopUp.h"

#include <QList>
#include <QVariantMap>

namespace varelta {

class MenuList;

// The small modal menu that a list opens on a row. Choosing an entry closes it with that entry as
// its result; a press outside it, Escape or the back key close it with none. closed() ends every
// opening; result() then tells which.
class CalloutMenu : public PopUp {
    Q_OBJECT
public:
    explicit CalloutMenu(QWidget* owner = nullptr);

    MenuList* menu() const { return _menu; }
    // Replaces the entries (records with at least "id" and "name").
    void setMenuItems(const QList<QVariantMap>& records);
    const QList<QVariantMap>& menuItems() const { return _records; }
    int itemCount() const { return static_cast<int>(_records.size()); }

    // Opens the menu beside `area` of `owner` (below it, else above it; the whole owner when the
    // area is empty), inside `bounds` (the window when none), with nothing selected.
    void openOn(QWidget* owner, const QRect& area = {}, QWidget* bounds = nullptr);
    // The entry chosen in the last opening; null when it was closed without a choice.
    MenuItemPtr result() const { return _result; }

protected:
    QSize panelSize(const QSize& layer) const override;

private:
    void choose();

    MenuList* _menu;
    QList<QVariantMap> _records;
    MenuItemPtr _result;
};

} // namespace varelta
