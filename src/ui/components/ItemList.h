#pragma once

#include "data/Value.h"
#include "ui/components/FieldSpec.h"
#include "ui/components/ListAccessible.h"
#include "ui/utils/UIManager.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QListView>
#include <QMetaType>
#include <QPointer>
#include <QVariantMap>

#include <functional>

class QTimer;

namespace varelta {

class CalloutMenu;
class ItemListModel;
class ItemListRowRenderer;

// What a list reports when an entry of its press-and-hold menu was chosen.
struct LongPressMenuEvent {
    static inline const QString NAME = QStringLiteral("longPressMenuItemSelected");
    QString id;
    // The item of the row the menu was opened on.
    data::Value selectedItem;
    int selectedIndex = -1;
    bool first = false;
    bool last = false;
};

// The scrolling list of entities (or records) that every list screen shows. A row has an icon, a
// label line and a description line, made from the field specifications nameField and descField.
//
// A tap selects the row when the finger lifts. A press held still for two ticks of the press timer
// (600 ms), a click with the secondary button, or the menu key (or Shift+F10) on the current row,
// selects the row and opens the menu on it instead; while a press is being timed the list refuses
// selections, so a long press does not count as a tap.
// Selections the list makes itself announce nothing; change() announces the user's.
class ItemList : public QListView, public AccessibleRows {
    Q_OBJECT
public:
    using Item = data::Value;
    using IconFunc = std::function<QIcon(const Item&)>;
    using StateTextFunc = std::function<QString(const Item&)>;

    static constexpr int PRESS_PERIOD_MS = 300;
    static constexpr int PRESS_TICKS = 30;
    static constexpr QRgb SELECTION_COLOR = 0x8CCE34;
    static constexpr QRgb DEFAULT_BACKGROUND = UIManager::LIST_BG_COLOR;
    static inline const QString ITEM_STYLE = QStringLiteral("listItemStyle");
    static inline const QString DESC_STYLE = QStringLiteral("listDescStyle");
    // The menu ids that list owners handle by default.
    static inline const QString EDIT = QStringLiteral("EDIT");
    static inline const QString DELETE = QStringLiteral("DELETE");
    static inline const QString CANCEL = QStringLiteral("CANCEL");
    static QList<QVariantMap> defaultMenuItems();
    // Fields named so are shown as dates in this pattern.
    static inline const QString TIMESTAMP_FIELD = QStringLiteral("timestamp");
    static inline const QString DATE_FORMAT = QStringLiteral("dd MMM yyyy HH:mm");

    explicit ItemList(QWidget* parent = nullptr);
    ~ItemList() override;

    // Field specifications; setting one parses it at once.
    QString nameField() const { return QString::fromStdString(_name.spec()); }
    void setNameField(const QString& spec);
    QString descField() const { return QString::fromStdString(_desc.spec()); }
    void setDescField(const QString& spec);
    const FieldSpec& nameSpec() const { return _name; }
    const FieldSpec& descSpec() const { return _desc; }
    QString labelSeperator() const { return _separator; }
    void setLabelSeperator(const QString& separator);

    QString labFunc(const Item& item) const;
    QString msgFunc(const Item& item) const;
    void setIconFunc(IconFunc func);
    // What a row's icon tells, in words, for a screen reader: added to the row's description.
    void setStateTextFunc(StateTextFunc func);
    QString accessibleDescription(const Item& item) const;
    QIcon deduceIcon(const Item& item) const;

    bool hasMenu() const { return _hasMenu; }
    void setHasMenu(bool hasMenu);
    QList<QVariantMap> menuItems() const;
    void setMenuItems(const QList<QVariantMap>& records);
    // The list's popup menu, made on first use.
    CalloutMenu* cMenu();
    bool isMenuOpen() const;

    QColor foreColorItem() const { return _foreItem; }
    void setForeColorItem(const QColor& color);
    QColor foreColorDesc() const { return _foreDesc; }
    void setForeColorDesc(const QColor& color);
    QColor backgroundColor() const { return _background; }
    void setBackgroundColor(const QColor& color);
    QColor rowColor() const { return _background; }
    QColor selectionColor() const { return _selection; }
    QColor pressedColor() const { return _pressed; }

    void setItems(data::List items);
    const data::List& items() const;
    int count() const { return static_cast<int>(items().size()); }
    // None outside the rows.
    Item itemAt(int row) const;

    Item selectedItem() const;
    int selectedIndex() const;
    // Selections made here announce nothing; -1 clears.
    void setSelectedIndex(int row);
    void clearItemSelection() { setSelectedIndex(-1); }
    // Chooses `row` as a tap on it does (Enter on the current row, a screen reader's press).
    void chooseRow(int row) override;
    // Opens the press-and-hold menu on `row`; false when the list has none.
    bool openMenuOnRow(int row) override;
    // Makes `row` current and gives the list the focus, announcing no selection.
    void focusRow(int row) override;
    bool rowsHaveMenu() const override { return hasMenu(); }
    int chosenRow() const override { return selectedIndex(); }
    void clearChosenRow() override { clearItemSelection(); }
    // Whether the current row is outlined: after the keyboard brought the focus or moved it, never
    // after a tap.
    bool showsKeyboardCursor() const { return _keyboardCursor && hasFocus(); }

    // Press state.
    int pressedRow() const { return _pressedRow; }
    const Item& pressedItem() const { return _pressedItem; }
    bool canSelect() const { return _canSelect; }
    int pressTicks() const { return _ticks; }
    const QTimer* pressTimer() const { return _pressTimer; }

    ItemListRowRenderer* renderer() const { return _renderer; }

signals:
    // The user changed the selection; selectedItem() is the new item.
    void change();
    void longPressMenuItemSelected(const varelta::LongPressMenuEvent& event);
    // The press-and-hold menu is about to open on `row`: a setMenuItems() now shows in it.
    void menuAboutToOpen(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    friend class ItemListSelectionModel;
    // Whether the user's selection of `index` may happen; it makes the row's item the pressed item.
    bool acceptSelection(const QModelIndex& index);
    bool timesPresses() const { return _hasMenu && count() > 0; }
    void onPressTick();
    void stopPressTimer();
    void openMenu(int row);
    // Opens the menu on the row of `index` when the list has one; false when it did not.
    bool openMenuOn(const QModelIndex& index);
    void onMenuClosed();
    void setPressedRow(int row);
    void applyColours();
    std::string formatValue(const std::string& field, const data::Value& value) const;

    ItemListModel* _model;
    ItemListRowRenderer* _renderer;
    QPointer<CalloutMenu> _cMenu;
    QTimer* _pressTimer;
    QList<QVariantMap> _menuRecords;
    FieldSpec _name;
    FieldSpec _desc;
    QString _separator = QStringLiteral(" ");
    IconFunc _iconFunc;
    StateTextFunc _stateTextFunc;
    bool _hasMenu = true;
    QColor _foreItem{UIManager::LIST_TEXT_COLOR};
    QColor _foreDesc{UIManager::LIST_TEXT_COLOR};
    QColor _background{DEFAULT_BACKGROUND};
    QColor _selection{SELECTION_COLOR};
    QColor _pressed{SELECTION_COLOR};

    int _pressedRow = -1;
    Item _pressedItem;
    qreal _startY = 0;
    qreal _currentY = 0;
    int _threshold = 0;
    bool _canSelect = false;
    int _ticks = 0;
    // The menu opened during the current press: the rest of the press belongs to it.
    bool _menuOpenedInPress = false;
    bool _quiet = false;
    bool _keyboardCursor = false;
};

} // namespace varelta

Q_DECLARE_METATYPE(varelta::LongPressMenuEvent)
