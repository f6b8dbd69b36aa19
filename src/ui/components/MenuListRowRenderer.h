#pragma once

#include <QIcon>
#include <QStyledItemDelegate>

namespace varelta {

class MenuItem;
class MenuList;

// Draws one row of a MenuList: icon, title line, description line and the go arrow. Showing a
// record completes it: a record without "enabled" gets enabled = true, and "icon" becomes the go
// arrow or, for a disabled entry, the disabled go arrow. A disabled row draws no highlight.
class MenuListRowRenderer : public QStyledItemDelegate {
    Q_OBJECT
public:
    static inline const QString ITEM_STYLE = QStringLiteral("menuItemStyle");
    static inline const QString ITEM_DISABLED_STYLE = QStringLiteral("menuItemDisabledStyle");
    static inline const QString DESC_STYLE = QStringLiteral("menuDescStyle");
    static inline const QString DESC_DISABLED_STYLE = QStringLiteral("menuDescDisabledStyle");

    struct RowStyles {
        QString row;
        QString message;
    };

    explicit MenuListRowRenderer(MenuList* list);

    // Completes the record as described above and gives the style names of its row; a missing
    // record gives the enabled styles of an empty row.
    RowStyles show(MenuItem* item) const;

    QIcon goArrow() const { return _goArrow; }
    QIcon disabledGoArrow() const { return _disabledGoArrow; }
    int rowHeight() const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    MenuList* _list;
    QIcon _goArrow;
    QIcon _disabledGoArrow;
};

} // namespace varelta
