/*
 * Measuring and painting a list row both start by fetching the record at that row number and
 * passing it to show, which writes the enabled flag and the arrow picture into the record and
 * picks the two text styles. Drawing therefore changes the list's data, and paint relies on that
 * having happened before it reads the record's icon. paint works from back to front: background,
 * keyboard outline, divider, icons, then text. Positions are worked out left to right, and each
 * icon or text rectangle is mirrored only as it is used.
 */
#include "ui/components/MenuListRowRenderer.h"

#include "ui/components/MenuList.h"
#include "ui/utils/UIManager.h"
#include "platform/TextFit.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace varelta {

namespace {

constexpr QRgb DIVIDER_COLOR = 0x2C2C2C;
// Text on the bright selection colour.
constexpr QRgb HIGHLIGHT_TEXT_COLOR = 0x0C1A00;

// Draws an icon; on a highlighted row in the highlight's text colour, since the theme's green
// pictures would vanish on the green highlight.
void paintIcon(QPainter* p, const QIcon& icon, const QRect& rect, QIcon::Mode mode, bool highlighted) {
    if (!highlighted) {
        icon.paint(p, rect, Qt::AlignCenter, mode);
        return;
    }
    // The pixmap is made at the device's own pixel ratio, so the tinted copy stays as sharp as an
    // icon painted directly.
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    QPixmap pm = icon.pixmap(rect.size(), dpr, mode);
    QPainter tint(&pm);
    // SourceIn keeps the icon's transparency and replaces its colour, so the flat fill below comes
    // out in the icon's shape instead of as a solid square.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(pm.rect(), QColor(HIGHLIGHT_TEXT_COLOR));
    // Painting on the pixmap has to end before the pixmap itself is drawn.
    tint.end();
    p->drawPixmap(rect, pm);
}

} // namespace

MenuListRowRenderer::MenuListRowRenderer(MenuList* list)
    : QStyledItemDelegate(list), _list(list), _goArrow(UIManager::icon(UIManager::GO_ICON)),
      _disabledGoArrow(UIManager::icon(UIManager::GO_DISABLED_ICON)) {}

MenuListRowRenderer::RowStyles MenuListRowRenderer::show(MenuItem* item) const {
    if (!item)
        return {ITEM_STYLE, DESC_STYLE};
    // Only an absent flag is filled in, so a record that says false stays disabled.
    if (!item->has(MenuItem::ENABLED))
        item->setField(MenuItem::ENABLED, true);
    const bool enabled = item->isEnabled();
    // Written on each call, so an entry switched on or off gets the matching arrow the next time
    // it is measured or painted. Whatever the field held before is lost.
    item->setField(MenuItem::ICON, QVariant::fromValue(enabled ? _goArrow : _disabledGoArrow));
    return enabled ? RowStyles{ITEM_STYLE, DESC_STYLE} : RowStyles{ITEM_DISABLED_STYLE, DESC_DISABLED_STYLE};
}

// Measures with the enabled styles and one line of each text, so the height is the same for every
// record and longer texts must fit into it. If dp(n) is n and the fonts are 20 and 16 high, the
// text needs 40 and 60 with its margins, so the minimum of 64 applies; fonts of 24 and 18 give 66.
int MenuListRowRenderer::rowHeight() const {
    const QFont title = UIManager::styleFont(ITEM_STYLE, _list->font());
    const QFont desc = UIManager::styleFont(DESC_STYLE, _list->font());
    const int text = QFontMetrics(title).height() + QFontMetrics(desc).height() + UIManager::dp(4);
    return std::max(UIManager::dp(64), text + 2 * UIManager::dp(10));
}

QSize MenuListRowRenderer::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Called only to complete the record; the styles it returns are not needed for the size.
    show(_list->itemAt(index.row()).get());
    return {option.rect.width() > 0 ? option.rect.width() : _list->viewport()->width(), rowHeight()};
}

void MenuListRowRenderer::paint(QPainter* p, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    MenuItem* item = _list->itemAt(index.row()).get();
    const RowStyles styles = show(item);
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setClipRect(r);

    // A missing record counts as enabled here, so its empty row still gets a background and a
    // divider before paint leaves early.
    const bool enabled = !item || item->isEnabled();
    const bool selected = option.state & QStyle::State_Selected;
    const bool pressed = index.row() == _list->pressedRow();
    bool highlighted = false;
    if (enabled) {
        QColor background = _list->rowColor();
        // A press wins over the selection, so touching the selected row still shows a change.
        if (pressed)
            background = _list->pressedColor();
        else if (selected)
            background = _list->selectionColor();
        highlighted = pressed || selected;
        p->fillRect(r, background);
    }
    // The keyboard's current row, when it is not already highlighted.
    if (enabled && !highlighted && (option.state & QStyle::State_HasFocus) && _list->showsKeyboardCursor()) {
        // A pen is centred on the line it follows, so the rectangle is drawn in by half the pen's
        // width to stay inside the clip. The extra 1 at the bottom leaves room for the divider.
        const int w = std::max(1, UIManager::dp(2));
        p->setPen(QPen(_list->selectionColor(), w));
        p->drawRect(QRectF(r).adjusted(w / 2.0, w / 2.0, -w / 2.0, -w / 2.0 - 1));
    }
    // Every row, enabled or not, draws its border: a thin divider at the bottom.
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QColor(DIVIDER_COLOR));
    if (!item) {
        // Balances the save above; the painter is shared with the other rows and would otherwise
        // keep this row's clip.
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
    if (_list->showIcons()) {
        const QIcon icon = _list->deduceIcon(*item);
        if (!icon.isNull()) {
            paintIcon(p, icon, visual(QRect(left, r.center().y() - iconSide / 2, iconSide, iconSide)),
                      enabled ? QIcon::Normal : QIcon::Disabled, highlighted);
            left += iconSide + pad;
        }
    }
    const int arrowLeft = r.right() - pad - iconSide;
    const QRect arrowRect = visual(QRect(arrowLeft, r.center().y() - iconSide / 2, iconSide, iconSide));
    // Normal mode even on a disabled row, since show has already chosen the disabled picture.
    paintIcon(p, item->icon(), arrowRect, QIcon::Normal, highlighted);

    const QFont titleFont = UIManager::styleFont(styles.row, option.font);
    const QFont descFont = UIManager::styleFont(styles.message, option.font);
    const QFontMetrics tm(titleFont);
    const QFontMetrics dm(descFont);
    const QString description = item->description();
    // With dp(n) equal to n and a row 360 wide starting at 0, right() is 359 and arrowLeft 323. A
    // leading icon moves left from 12 to 48, which leaves 323 - 12 - 48 = 263 for text. A very
    // narrow row gives 0, not a negative width.
    const int textWidth = std::max(0, arrowLeft - pad - left);
    // A name or description too long for its line (a long translation on a phone) takes two, in
    // the room the row has.
    const int nameLines = TextFit::lines(titleFont, item->name(), textWidth);
    const int descLines = description.isEmpty() ? 0 : TextFit::lines(descFont, description, textWidth);
    const int gap = UIManager::dp(nameLines + descLines > 2 ? 2 : 4);
    int nameH = nameLines * tm.height();
    int descH = descLines * dm.height();
    const int room = r.height() - UIManager::dp(4);
    // When the lines are too tall, both blocks shrink in proportion. In a row of 64 with dp(n)
    // equal to n, room is 60; a name of 40 and a description of 32 with a gap of 2 need 74. The
    // share is 58, the name gets 40 * 58 / 72 = 32 and the description the remaining 26. Taking
    // the remainder keeps integer division from losing a pixel.
    if (nameH + descH + (descLines ? gap : 0) > room) {
        const int share = room - (descLines ? gap : 0);
        const int both = nameH + descH;
        nameH = nameH * share / both;
        descH = share - nameH;
    }
    const int block = nameH + (description.isEmpty() ? 0 : gap + descH);
    int y = r.center().y() - block / 2;

    // The highlight overrides the style's colour, and the fallback applies only when the style has
    // no valid colour.
    auto colourOf = [&](const QString& style, QRgb fallback) {
        if (highlighted)
            return QColor(HIGHLIGHT_TEXT_COLOR);
        const QColor c = UIManager::style(style).color;
        return c.isValid() ? c : QColor(fallback);
    };
    p->setFont(titleFont);
    p->setPen(colourOf(styles.row, UIManager::THEME_FG_COLOR));
    TextFit::drawInLines(*p, visual(QRect(left, y, textWidth, nameH)), leading, item->name());
    if (!description.isEmpty()) {
        y += nameH + gap;
        p->setFont(descFont);
        p->setPen(colourOf(styles.message, UIManager::THEME_FG_ALT_COLOR));
        TextFit::drawInLines(*p, visual(QRect(left, y, textWidth, descH)), leading, description);
    }
    p->restore();
}

} // namespace varelta
