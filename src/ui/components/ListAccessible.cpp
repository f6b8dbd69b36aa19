#include "ui/components/ItemListAccessible.h"

#include "ui/components/ItemList.h"

#include <QPointer>
#include <QWindow>

namespace varelta {

namespace {

// One row of the list as a screen reader sees it.
class ItemListRowAccessible : public QAccessibleInterface,
                              public QAccessibleActionInterface,
                              public QAccessibleTableCellInterface {
public:
    ItemListRowAccessible(ItemList* list, int row) : _list(list), _row(row) {}

    bool isValid() const override { return _list && _row >= 0 && _row < _list->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return _list && _list->window() ? _list->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(_list); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        const ItemList::Item item = _list->itemAt(_row);
        switch (t) {
        case QAccessible::Name:
            // A "\r" starts a new line on the row; read as one line.
            return _list->labFunc(item).replace(QLatin1Char('\r'), QLatin1Char(' ')).simplified();
        case QAccessible::Description:
            return _list->accessibleDescription(item)
                .replace(QLatin1Char('\r'), QLatin1Char(' '))
                .simplified();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect r = _list->visualRect(_list->model()->index(_row, 0));
        return QRect(_list->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = _list->selectedIndex() == _row;
        // The window's focus, active or not: a reader may act on a window the desktop has not raised.
        s.focused = _list->window()->focusWidget() == _list && _list->currentIndex().row() == _row;
        const QRect r = _list->visualRect(_list->model()->index(_row, 0));
        // Rows scrolled away are off screen; a hidden list shows none of them.
        s.offscreen = !_list->isVisible() || !_list->viewport()->rect().intersects(r);
        s.invisible = !_list->isVisible();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override {
        QStringList names{pressAction(), setFocusAction()};
        if (_list && _list->hasMenu())
            names.insert(1, showMenuAction());
        return names;
    }
    void doAction(const QString& name) override {
        if (!isValid())
            return;
        if (name == pressAction())
            _list->chooseRow(_row);
        else if (name == showMenuAction())
            _list->openMenuOnRow(_row);
        else if (name == setFocusAction())
            _list->focusRow(_row);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == pressAction())
            return {QStringLiteral("Return")};
        if (name == showMenuAction())
            return {QStringLiteral("Menu")};
        return {};
    }

    bool isSelected() const override { return isValid() && _list->selectedIndex() == _row; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return _row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QPointer<ItemList> _list;
    int _row;
};

QAccessibleInterface* listFactory(const QString&, QObject* object) {
    if (auto* list = qobject_cast<ItemList*>(object))
        return new ItemListAccessible(list);
    return nullptr;
}

} // namespace

void ItemListAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(listFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

ItemListAccessible::ItemListAccessible(ItemList* list) : QAccessibleWidget(list, QAccessible::List) {}

ItemListAccessible::~ItemListAccessible() {
    forgetRows();
}

ItemList* ItemListAccessible::list() const {
    return static_cast<ItemList*>(widget());
}

void* ItemListAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

int ItemListAccessible::childCount() const {
    return list()->count();
}

QAccessibleInterface* ItemListAccessible::child(int index) const {
    if (index < 0 || index >= list()->count())
        return nullptr;
    if (auto it = _rows.constFind(index); it != _rows.constEnd())
        return QAccessible::accessibleInterface(*it);
    auto* row = new ItemListRowAccessible(list(), index);
    _rows.insert(index, QAccessible::registerAccessibleInterface(row));
    return row;
}

int ItemListAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const QAccessibleTableCellInterface* cell =
        child ? const_cast<QAccessibleInterface*>(child)->tableCellInterface() : nullptr;
    return cell && child->parent() == this ? cell->rowIndex() : -1;
}

QAccessibleInterface* ItemListAccessible::childAt(int x, int y) const {
    const QPoint local = list()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = list()->indexAt(local);
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface* ItemListAccessible::cellAt(int row, int column) const {
    return column == 0 ? child(row) : nullptr;
}

int ItemListAccessible::rowCount() const {
    return list()->count();
}

int ItemListAccessible::selectedCellCount() const {
    return selectedRowCount();
}

int ItemListAccessible::selectedRowCount() const {
    return list()->selectedIndex() >= 0 ? 1 : 0;
}

QList<QAccessibleInterface*> ItemListAccessible::selectedCells() const {
    const int row = list()->selectedIndex();
    return row >= 0 ? QList<QAccessibleInterface*>{child(row)} : QList<QAccessibleInterface*>{};
}

QList<int> ItemListAccessible::selectedRows() const {
    const int row = list()->selectedIndex();
    return row >= 0 ? QList<int>{row} : QList<int>{};
}

bool ItemListAccessible::isRowSelected(int row) const {
    return row >= 0 && list()->selectedIndex() == row;
}

bool ItemListAccessible::selectRow(int row) {
    if (row < 0 || row >= list()->count())
        return false;
    list()->chooseRow(row);
    return true;
}

bool ItemListAccessible::unselectRow(int row) {
    if (!isRowSelected(row))
        return false;
    list()->clearItemSelection();
    return true;
}

void ItemListAccessible::modelChange(QAccessibleTableModelChangeEvent*) {
    // Rows are few and cheap to make again; a row kept across a change could name another item.
    forgetRows();
}

void ItemListAccessible::forgetRows() {
    for (QAccessible::Id id : std::as_const(_rows))
        QAccessible::deleteAccessibleInterface(id);
    _rows.clear();
}

} // namespace varelta
