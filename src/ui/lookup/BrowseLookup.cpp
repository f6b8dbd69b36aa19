#include "ui/lookup/BrowseLookup.h"

#include "platform/BusyPointer.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/FieldSpec.h"
#include "ui/components/ItemList.h"
#include "ui/lookup/LookupFilter.h"
#include "ui/lookup/TextInputEx.h"
#include "ui/utils/UIManager.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace varelta {

// Returns as soon as the pop-up is open, without waiting for a choice. The lookup deletes itself
// after closing, so the result has to be taken when closed() is emitted and the pointer not kept
// beyond that.
BrowseLookup* BrowseLookup::Show(QWidget* owner, const data::List& dataProvider, const QString& labelFields,
                                 const Appearance& appearance, const QString& title) {
    auto* lookup = new BrowseLookup(owner);
    lookup->setTitle(title);
    lookup->setDataProvider(dataProvider);
    lookup->setLabelFields(labelFields);
    lookup->setAppearance(appearance);
    lookup->openModal();
    return lookup;
}

BrowseLookup::BrowseLookup(QWidget* owner) : PopUp(owner), _layoutTimer(new QTimer(this)) {
    QFont f = font();
    f.setPixelSize(UIManager::sp(FONT_PX));
    setFont(f);

    auto* outer = new QVBoxLayout(panel());
    outer->setContentsMargins(0, 0, 0, 0);
    _cont = new QFrame(panel());
    _cont->setObjectName(QStringLiteral("cont"));
    _cont->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(_cont);

    auto* column = new QVBoxLayout(_cont);
    const int m = UIManager::dp(6);
    column->setContentsMargins(m, m, m, m);
    column->setSpacing(m);

    _titleLabel = new QLabel(_cont);
    _titleLabel->setObjectName(QStringLiteral("lookupTitle"));
    QFont tf = font();
    tf.setBold(true);
    _titleLabel->setFont(tf);
    _titleLabel->setAlignment(Qt::AlignCenter);
    _titleLabel->hide();
    column->addWidget(_titleLabel);

    // The search bar: the field across the bar, the search button at its end.
    _grp = new QWidget(_cont);
    _grp->setObjectName(QStringLiteral("grp"));
    auto* bar = new QHBoxLayout(_grp);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(m);
    _tiSearchText = new TextInputEx(_grp);
    _tiSearchText->setObjectName(QStringLiteral("tiSearchText"));
    _tiSearchText->setPlaceholderText(tr("Search"));
    _tiSearchText->setAccessibleName(tr("Search"));
    _butSearch = new ButtonEx(UIManager::icon(UIManager::SEARCH_ICON), QString(), _grp);
    _butSearch->setObjectName(QStringLiteral("butSearch"));
    _butSearch->setToolTip(tr("Search"));
    bar->addWidget(_tiSearchText, 1);
    bar->addWidget(_butSearch);
    column->addWidget(_grp);
    connect(_butSearch, &ButtonEx::clicked, this, &BrowseLookup::search);
    connect(_tiSearchText, &QLineEdit::returnPressed, this, &BrowseLookup::search);
    // As the lists do: every letter narrows the rows (the items are in memory, no query waits).
    connect(_tiSearchText, &QLineEdit::textChanged, this, &BrowseLookup::search);

    _list = new ItemList(_cont);
    _list->setObjectName(QStringLiteral("list"));
    _list->setAccessibleName(tr("List"));
    _list->setHasMenu(false);
    column->addWidget(_list, 1);

    // The closing buttons stand on a bar of their own: with the list's ground running up to them, a
    // row cut at the list's end looked as if it went on under them.
    _buttonBar = new QWidget(_cont);
    _buttonBar->setObjectName(QStringLiteral("buttonBar"));
    _buttonBar->setAttribute(Qt::WA_StyledBackground);
    auto* buttons = new QHBoxLayout(_buttonBar);
    buttons->setContentsMargins(m, m, m, m);
    buttons->setSpacing(m);
    _butCancel = new ButtonEx(tr("Cancel"), _buttonBar);
    _butCancel->setObjectName(QStringLiteral("butCancel"));
    _butSelect = new ButtonEx(tr("Select"), _buttonBar);
    _butSelect->setObjectName(QStringLiteral("butSelect"));
    buttons->addStretch(1);
    buttons->addWidget(_butCancel);
    buttons->addWidget(_butSelect);
    column->addWidget(_buttonBar);
    connect(_butCancel, &ButtonEx::clicked, this, [this] { finish(CANCEL); });
    connect(_butSelect, &ButtonEx::clicked, this, [this] { finish(SELECT); });

    // Once the content has been laid out: placed again for it, and the busy pointer goes.
    _layoutTimer->setSingleShot(true);
    _layoutTimer->setInterval(LAYOUT_DELAY_MS);
    connect(_layoutTimer, &QTimer::timeout, this, [this] {
        place();
        BusyPointer::remove();
    });
    setAppearance({});
}

void BrowseLookup::setTitle(const QString& title) {
    _title = title;
    _titleLabel->setText(title);
    _titleLabel->setVisible(!title.isEmpty());
}

void BrowseLookup::setDataProvider(const data::List& items) {
    _items = items;
    // The list is refilled here and again in setLabelFields, so the two setters can be called in
    // either order.
    search();
}

void BrowseLookup::setLabelFields(const QString& fields) {
    _labelFields = fields;
    _nameField.clear();
    _descField.clear();
    if (!fields.isEmpty()) {
        // "title, author" gives the name field "title" and the description field "author". A
        // single name leaves the description empty, because value() returns an empty string past
        // the end, and a third piece is ignored.
        const QStringList pieces = fields.split(QLatin1Char(','));
        _nameField = pieces.value(0).trimmed();
        _descField = pieces.value(1).trimmed();
    }
    _list->setNameField(_nameField);
    _list->setDescField(_descField);
    search();
}

// Only the colours that are given are applied; the others keep their earlier values. The title
// turns black above a lightness of 128 and white otherwise, so a background of #F0F0F0 (240) gets
// black and #404040 (64) gets white.
void BrowseLookup::setAppearance(const Appearance& appearance) {
    if (appearance.foreColorItem)
        _list->setForeColorItem(*appearance.foreColorItem);
    if (appearance.foreColorDesc)
        _list->setForeColorDesc(*appearance.foreColorDesc);
    if (appearance.backgroundColor) {
        _background = *appearance.backgroundColor;
        _list->setBackgroundColor(_background);
    }
    // The title takes the colour that reads on the background.
    const QColor text = _background.lightness() > 128 ? QColor(QRgb(0x000000)) : QColor(QRgb(0xFFFFFF));
    // The selectors match the object names set in the constructor, so renaming a widget there
    // silently drops its styling. The border colour is used twice through %2, which is why four
    // arguments fill five places.
    _cont->setStyleSheet(
        QStringLiteral("#cont { background: %1; border: 1px solid %2; }"
                       "#lookupTitle { color: %3; background: transparent; }"
                       "#buttonBar { background: %4; border-top: 1px solid %2; }")
            .arg(_background.name(), QColor(QRgb(ButtonEx::PRESSED_COLOR)).name(), text.name(),
                 QColor(QRgb(BUTTON_BAR_COLOR)).name()));
}

QString BrowseLookup::fieldText(const data::Value& item, const QString& field) const {
    return QString::fromStdString(FieldSpec::fieldOf(item, field.toStdString()).toString());
}

bool BrowseLookup::passes(const data::Value& item) const {
    // Reads the search text and builds a filter for a single item; search builds its filter once
    // and uses the overload below for the whole list.
    return passes(LookupFilter(_tiSearchText->text()), item);
}

bool BrowseLookup::passes(const LookupFilter& filter, const data::Value& item) const {
    // An empty filter lets every item through. Otherwise a match in the name is enough, and the
    // description is consulted only when a description field was set.
    if (filter.isEmpty() || filter.matches(fieldText(item, _nameField)))
        return true;
    return !_descField.isEmpty() && filter.matches(fieldText(item, _descField));
}

void BrowseLookup::search() {
    const LookupFilter filter(_tiSearchText->text());
    data::List shown;
    shown.reserve(_items.size());
    for (const data::Value& item : _items)
        if (passes(filter, item))
            shown.push_back(item);
    // The filtered copy is handed over by move; _items itself is untouched, so clearing the search
    // text and searching again brings every item back.
    _list->setItems(std::move(shown));
}

void BrowseLookup::openModal() {
    const QWidget* o = owner();
    // Each button is at least a third of the owner's width: an owner 360 wide gives 120. Without
    // an owner there is no minimum.
    const int least = o ? o->width() / 3 : 0;
    _butCancel->setMinimumWidth(least);
    _butSelect->setMinimumWidth(least);
    open();
    // Has to follow open(), which gives the focus to the pop-up itself; set earlier, the field
    // would lose it again.
    _tiSearchText->setFocus(Qt::PopupFocusReason);
    _layoutTimer->start();
}

QSize BrowseLookup::panelSize(const QSize& layer) const {
    // The body covers its owner.
    const QWidget* o = owner();
    // With no owner, or with the window itself as owner, the panel fills the whole layer.
    // Otherwise it takes the owner's size cut to the layer: an owner of 400 by 900 in a layer of
    // 400 by 800 gives 400 by 800.
    if (!o || o == parentWidget())
        return layer;
    return o->size().boundedTo(layer);
}

// The base class would only close the pop-up; going through finish also records the cancel and
// deletes the lookup.
void BrowseLookup::dismissedFromOutside() {
    // Escape and the back key cancel.
    finish(CANCEL);
}

void BrowseLookup::finish(int which) {
    // Both results are stored before dismiss, which emits closed() before it returns, so a handler
    // finds them ready. A cancel stores an empty value, whatever row is selected.
    _closedBy = which;
    _selectedItem = which == SELECT ? _list->selectedItem() : data::Value();
    dismiss();
    // Deletion is deferred because this can run inside a click signal from one of the lookup's own
    // buttons.
    deleteLater();
}

} // namespace varelta
