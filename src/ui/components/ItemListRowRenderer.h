#pragma once

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace varelta {

class ItemList;

// Draws one row of an ItemList: the icon, the label line and the description line, in the colours of
// the application-wide styles "listItemStyle" and "listDescStyle". Rows all have one height, so a
// long list lays out at once and scrolls smoothly.
class ItemListRowRenderer : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The keyboard focus ring around the current row.
    static constexpr QRgb FOCUS_RING_COLOR = 0x1F5C00;

    explicit ItemListRowRenderer(ItemList* list);

    int rowHeight() const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The icon in the row's ink colour; the theme's light pictures would fade on white rows.
    QPixmap tinted(const QIcon& icon, int side, qreal dpr, const QColor& ink) const;

    ItemList* _list;
    mutable QHash<QString, QPixmap> _tinted;
};

} // namespace varelta
