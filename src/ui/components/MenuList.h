#pragma once

#include "ui/components/ListAccessible.h"
#include "ui/components/MenuItem.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QListView>

#include <functional>

namespace varelta {

class MenuListModel;
class MenuListRowRenderer;

// The kit's menu: rows with a title line, a description line, an optional icon and a go arrow.
// Disabled entries cannot be chosen: a tap on one leaves the selection as it was and announces
// nothing. change() announces an accepted selection made by the user; selectedItem() is the entry.
class MenuList : public QListView, public AccessibleRows {
    Q_OBJECT
public:
    using IconFunc = std::function<QIcon(const MenuItem&)>;

    explicit MenuList(QWidget* parent = nullptr);
    ~MenuList() override;

    MenuItemPtr addMenuItem(const QString& id, const QString& name, const QString& description = {},
                            const QVariant& action = {});
    // A negative index appends; 0..count() inserts there. An index past the end adds nothing and
    // gives null.
    MenuItemPtr addMenuItemAt(int index, const QString& id, const QString& name,
                              const QString& description = {}, const QVariant& action = {});
    // The entry last added under `id`, or null.
    MenuItemPtr getMenuItem(const QString& id) const;
    void disableMenuItem(const QString& id);
    void enableMenuItem(const QString& id);
    // Replaces the whole menu with the given records, every field kept.
    void setMenuItemsArray(const QList<QVariantMap>& records);

    const QList<MenuItemPtr>& menuItems() const;
    int count() const { return static_cast<int>(menuItems().size()); }
    MenuItemPtr itemAt(int row) const;
    int rowOf(const MenuItem* item) const;

    // Content background and the one row colour.
    QColor backgroundColor() const { return _background; }
    void setBackgroundColor(const QColor& color);
    QColor rowColor() const { return _rowColor; }
    QColor selectionColor() const { return _selectionColor; }
    void setSelectionColor(const QColor& color);
    // The colour of a row while a finger or the mouse holds it: the selection colour.
    QColor pressedColor() const { return _selectionColor; }

    void setIconFunc(IconFunc func);
    bool showIcons() const { return _showIcons; }
    void setShowIcons(bool show);
    // The row's icon from the icon function; null without one.
    QIcon deduceIcon(const MenuItem& item) const;

    MenuItemPtr selectedItem() const;
    int selectedIndex() const;
    // Selections made here announce nothing; a disabled entry is refused here too.
    void setSelectedIndex(int row);
    void clearMenuSelection();
    // What a screen reader's rows do: choose an entry as Enter does (a disabled one refuses), make
    // one current with the focus, read the choice.
    void chooseRow(int row) override;
    void focusRow(int row) override;
    bool rowEnabled(int row) const override;
    int chosenRow() const override { return selectedIndex(); }
    void clearChosenRow() override { clearMenuSelection(); }
    // The row being held, or -1.
    int pressedRow() const { return _pressedRow; }
    // Whether the current row is outlined: only after a key has moved it, so taps never show it.
    bool showsKeyboardCursor() const { return _keyboardCursor && hasFocus(); }

    MenuListRowRenderer* renderer() const { return _renderer; }
    // Room for every row, for pop-ups that size themselves to the menu.
    QSize sizeHint() const override;

signals:
    void change();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    // Keys move the current row only; Enter or Space chooses it. Otherwise every arrow key would
    // choose an entry and its owner would act on it at once.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyColours();
    void setPressedRow(int row);
    void add(int index, const MenuItemPtr& item);

    MenuListModel* _model;
    MenuListRowRenderer* _renderer;
    QHash<QString, MenuItemPtr> _byId;
    IconFunc _iconFunc;
    bool _showIcons = true;
    bool _programmatic = false;
    int _pressedRow = -1;
    bool _keyboardCursor = false;
    QColor _background{QRgb(0x000000)};
    QColor _rowColor{QRgb(0x000000)};
    QColor _selectionColor;
};

} // namespace varelta
