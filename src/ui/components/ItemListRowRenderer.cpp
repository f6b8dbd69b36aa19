#include "ui/components/ItemListRowRenderer.h"

#include "ui/components/ItemList.h"
#include "ui/utils/UIManager.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace varelta {

namespace {

constexpr QRgb DIVIDER_COLOR = 0xDADADA;
// Text on the bright selection colour.
constexpr QRgb HIGHLIGHT_TEXT_COLOR = 0x0C1A00;
// Icons on the white rows.
constexpr QRgb ICON_COLOR = 0x4E8A1E;

QColor styleColour(const QString& style, QRgb fallback) {
    const QColor c = UIManager::style(style).color;
    return c.isValid() ? c : QColor(fallback);
}

} // namespace

ItemListRowRenderer::ItemListRowRenderer(ItemList* list) : QStyledItemDelegate(list), _list(list) {}

QPixmap ItemListRowRenderer::tinted(const QIcon& icon, int side, qreal dpr, const QColor& ink) const {
    // The key names all that the result depends on, so one icon has separate entries for plain and
    // highlighted rows and for screens of different pixel ratio.
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(icon.cacheKey()).arg(side).arg(dpr).arg(ink.rgba());
    if (auto it = _tinted.constFind(key); it != _tinted.constEnd())
        return *it;
    QPixmap pm = icon.pixmap(QSize(side, side), dpr);
    QPainter p(&pm);
    // SourceIn keeps the icon's transparency and takes the colour from the fill, so filling the
    // whole rectangle colours just the icon's shape.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pm.rect(), ink);
    // The painter has to let go of the pixmap before it is copied into the cache and returned.
    p.end();
    _tinted.insert(key, pm);
    return pm;
}

int ItemListRowRenderer::rowHeight() const {
    const QFont label = UIManager::styleFont(ItemList::ITEM_STYLE, _list->font());
    const QFont desc = UIManager::styleFont(ItemList::DESC_STYLE, _list->font());
    // The description's line is counted even for a row without one, which keeps all rows equally
    // high. The dp(4) is the gap paint() leaves between the lines.
    const int text = QFontMetrics(label).height() + QFontMetrics(desc).height() + UIManager::dp(4);
    return std::max(UIManager::dp(UIManager::TOUCH_SIZE + 12), text + 2 * UIManager::dp(10));
}

QSize ItemListRowRenderer::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width() > 0 ? option.rect.width() : _list->viewport()->width(), rowHeight()};
}

void ItemListRowRenderer::paint(QPainter* p, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const ItemList::Item item = _list->itemAt(index.row());
    const QRect r = option.rect;
    p->save();
    p->setClipRect(r);

    const bool pressed = index.row() == _list->pressedRow();
    const bool selected = option.state & QStyle::State_Selected;
    const bool highlighted = pressed || selected;
    p->fillRect(r, pressed ? _list->pressedColor() : selected ? _list->selectionColor() : _list->rowColor());
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QColor(DIVIDER_COLOR));
    if ((option.state & QStyle::State_HasFocus) && _list->showsKeyboardCursor()) {
        // The keyboard's place, dark enough to be seen on white rows and on the selection's green.
        const int w = std::max(2, UIManager::dp(3));
        p->setPen(QPen(QColor(FOCUS_RING_COLOR), w));
        p->setBrush(Qt::NoBrush);
        p->drawRect(QRectF(r).adjusted(w / 2.0, w / 2.0, -w / 2.0, -w / 2.0 - 1));
    }
    if (item.isNone()) {
        p->restore();
        return;
    }

    const int pad = UIManager::dp(12);
    const int iconSide = UIManager::dp(24);
    // The row is laid out left to right and mirrored for a right-to-left language.
    const Qt::LayoutDirection dir = option.direction;
    auto visual = [&](const QRect& ltr) { return QStyle::visualRect(dir, r, ltr); };
    const Qt::Alignment leading = QStyle::visualAlignment(dir, Qt::AlignLeft) | Qt::AlignVCenter;
    int left = r.left() + pad;
    const QIcon icon = _list->deduceIcon(item);
    if (!icon.isNull()) {
        const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
        const QColor own = UIManager::iconInk(icon);
        const QColor ink = highlighted     ? QColor(HIGHLIGHT_TEXT_COLOR)
                           : own.isValid() ? own
                                           : QColor(ICON_COLOR);
        p->drawPixmap(visual(QRect(left, r.center().y() - iconSide / 2, iconSide, iconSide)),
                      tinted(icon, iconSide, dpr, ink));
        left += iconSide + pad;
    }
    const int width = std::max(0, r.right() - pad - left);

    const QFont labelFont = UIManager::styleFont(ItemList::ITEM_STYLE, option.font);
    const QFont descFont = UIManager::styleFont(ItemList::DESC_STYLE, option.font);
    const QFontMetrics lm(labelFont);
    const QFontMetrics dm(descFont);
    // A "\r" in a line starts a new line; a row shows the first line of each.
    const QString label = _list->labFunc(item).section(QLatin1Char('\r'), 0, 0);
    const QString desc = _list->msgFunc(item).replace(QLatin1Char('\r'), QLatin1Char(' ')).trimmed();
    const int gap = UIManager::dp(4);
    const int block = lm.height() + (desc.isEmpty() ? 0 : gap + dm.height());
    int y = r.center().y() - block / 2;

    p->setFont(labelFont);
    p->setPen(highlighted ? QColor(HIGHLIGHT_TEXT_COLOR) : styleColour(ItemList::ITEM_STYLE, 0x000000));
    p->drawText(visual(QRect(left, y, width, lm.height())), leading,
                lm.elidedText(label, Qt::ElideRight, width));
    if (!desc.isEmpty()) {
        y += lm.height() + gap;
        p->setFont(descFont);
        p->setPen(highlighted ? QColor(HIGHLIGHT_TEXT_COLOR) : styleColour(ItemList::DESC_STYLE, 0x000000));
        p->drawText(visual(QRect(left, y, width, dm.height())), leading,
                    dm.elidedText(desc, Qt::ElideRight, width));
    }
    p->restore();
}

} // namespace varelta
