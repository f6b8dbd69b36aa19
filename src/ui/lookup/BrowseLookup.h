#pragma once

#include "data/Value.h"
#include "ui/components/PopUp.h"

#include <QColor>
#include <QString>

#include <optional>

class QFrame;
class QLabel;
class QTimer;

namespace varelta {

class ButtonEx;
class ItemList;
class LookupFilter;
class TextInputEx;

// A modal pop-up over its owner that lists items with a name and a description line, narrows them
// by a search text and hands back the one item chosen. Show() opens it; the caller connects to
// closed() and reads selectedItem() there: none after Cancel, or after Select without a row. A closed
// lookup deletes itself once control returns to the event loop.
class BrowseLookup : public PopUp {
    Q_OBJECT
public:
    static constexpr int CANCEL = 0;
    static constexpr int SELECT = 1;
    static constexpr int LAYOUT_DELAY_MS = 1;
    static constexpr int FONT_PX = 18;
    // The ground of the closing buttons' bar, set off from the list above it.
    static constexpr QRgb BUTTON_BAR_COLOR = 0x202020;

    // Colours for the list and the pop-up; a missing one keeps the default.
    struct Appearance {
        std::optional<QColor> foreColorItem;
        std::optional<QColor> foreColorDesc;
        std::optional<QColor> backgroundColor;
    };

    static BrowseLookup* Show(QWidget* owner, const data::List& dataProvider, const QString& labelFields,
                              const Appearance& appearance = {}, const QString& title = {});

    explicit BrowseLookup(QWidget* owner);

    QString title() const { return _title; }
    void setTitle(const QString& title);
    // All items; the list shows those that pass the last search.
    const data::List& dataProvider() const { return _items; }
    void setDataProvider(const data::List& items);
    // The name field, then optionally the description field, separated by ",".
    QString labelFields() const { return _labelFields; }
    void setLabelFields(const QString& fields);
    void setAppearance(const Appearance& appearance);

    QString nameField() const { return _nameField; }
    QString descField() const { return _descField; }
    const data::Value& selectedItem() const { return _selectedItem; }
    // Which closing button closed the pop-up; -1 when none did.
    int closedBy() const { return _closedBy; }

    // Filters the items by the search text (see LookupFilter) and shows what passes.
    void search();
    // Whether an item passes the current search text.
    bool passes(const data::Value& item) const;

    ItemList* list() const { return _list; }
    QFrame* cont() const { return _cont; }
    QWidget* buttonBar() const { return _buttonBar; }
    TextInputEx* tiSearchText() const { return _tiSearchText; }
    ButtonEx* searchButton() const { return _butSearch; }
    ButtonEx* closeButton(int which) const { return which == SELECT ? _butSelect : _butCancel; }
    const QTimer* layoutTimer() const { return _layoutTimer; }

    void openModal();

protected:
    QSize panelSize(const QSize& layer) const override;
    void dismissedFromOutside() override;

private:
    bool passes(const LookupFilter& filter, const data::Value& item) const;
    void finish(int which);
    QString fieldText(const data::Value& item, const QString& field) const;

    QString _title;
    data::List _items;
    QString _labelFields;
    QString _nameField;
    QString _descField;
    QColor _background{QRgb(0xFFFFFF)};
    data::Value _selectedItem;
    int _closedBy = -1;

    QFrame* _cont;
    QLabel* _titleLabel;
    QWidget* _grp;
    TextInputEx* _tiSearchText;
    ButtonEx* _butSearch;
    ItemList* _list;
    QWidget* _buttonBar;
    ButtonEx* _butCancel;
    ButtonEx* _butSelect;
    QTimer* _layoutTimer;
};

} // namespace varelta
