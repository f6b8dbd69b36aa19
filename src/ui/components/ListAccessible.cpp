#include "ui/components/ListAccessible.h"

#include <QAbstractItemView>
#include <QPointer>
#include <QWindow>

namespace varelta {

namespace {

int rowsOf(const QAbstractItemView* view) {
    return view && view->model() ? view->model()->rowCount(view->rootIndex()) : 0;
}

// One row of a list as a screen reader sees it.
class RowAccessible : public QAccessibleInterface,
                      public QAccessibleActionInterface,
                      public QAccessibleTableCellInterface {
public:
    RowAccessible(QAbstractItemView* view, AccessibleRows* rows, int row)
        : _view(view), _rows(rows), _row(row) {}

    bool isValid() const override { return _view && _row >= 0 && _row < rowsOf(_view); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return _view && _view->window() ? _view->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        const int role = t == QAccessible::Name          ? Qt::AccessibleTextRole
                         : t == QAccessible::Description ? Qt::AccessibleDescriptionRole
                                                         : -1;
        if (role < 0)
            return {};
        // A "\r" starts a new line on the row; read as one line.
        return index().data(role).toString().replace(QLatin1Char('\r'), QLatin1Char(' ')).simplified();
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect r = _view->visualRect(index());
        return QRect(_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            // A row the list no longer has (it was refilled): gone, and shown nowhere.
            s.invalid = true;
            s.invisible = true;
            s.offscreen = true;
            return s;
        }
        const bool enabled = _rows->rowEnabled(_row);
        s.disabled = !enabled;
        s.selectable = enabled;
        s.focusable = enabled;
        s.selected = _rows->chosenRow() == _row;
        // The window's focus, active or not: a reader may act on a window the desktop has not raised.
        s.focused = _view->window()->focusWidget() == _view && _view->currentIndex().row() == _row;
        // Rows scrolled away are off screen; a hidden list (a closed menu, a covered screen) shows none.
        const bool shown = _view->isVisible();
        s.invisible = !shown;
        s.offscreen = !shown || !_view->viewport()->rect().intersects(_view->visualRect(index()));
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
        if (!isValid() || !_rows->rowEnabled(_row))
            return {};
        QStringList names{pressAction(), setFocusAction()};
        if (_rows->rowsHaveMenu())
            names.insert(1, showMenuAction());
        return names;
    }
    void doAction(const QString& name) override {
        if (!isValid() || !_rows->rowEnabled(_row))
            return;
        if (name == pressAction())
            _rows->chooseRow(_row);
        else if (name == showMenuAction())
            _rows->openMenuOnRow(_row);
        else if (name == setFocusAction())
            _rows->focusRow(_row);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == pressAction())
            return {QStringLiteral("Return")};
        if (name == showMenuAction())
            return {QStringLiteral("Menu")};
        return {};
    }

    bool isSelected() const override { return isValid() && _rows->chosenRow() == _row; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return _row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QModelIndex index() const { return _view->model()->index(_row, 0, _view->rootIndex()); }

    QPointer<QAbstractItemView> _view;
    AccessibleRows* _rows;
    int _row;
};

QAccessibleInterface* listFactory(const QString&, QObject* object) {
    auto* view = qobject_cast<QAbstractItemView*>(object);
    if (auto* rows = dynamic_cast<AccessibleRows*>(view))
        return new ListAccessible(view, rows);
    return nullptr;
}

} // namespace

void ListAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(listFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void ListAccessible::announceFocus(QAbstractItemView* view, int row) {
    // The view says so itself only when the current row changes while it has the focus.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent focused(view, QAccessible::Focus);
    focused.setChild(row);
    QAccessible::updateAccessibility(&focused);
}

ListAccessible::ListAccessible(QAbstractItemView* view, AccessibleRows* rows)
    : QAccessibleWidget(view, QAccessible::List), _owner(rows) {}

ListAccessible::~ListAccessible() {
    forgetRows();
}

QAbstractItemView* ListAccessible::view() const {
    return static_cast<QAbstractItemView*>(widget());
}

void* ListAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

int ListAccessible::childCount() const {
    return rowsOf(view());
}

QAccessibleInterface* ListAccessible::child(int index) const {
    if (index < 0 || index >= rowsOf(view()))
        return nullptr;
    if (auto it = _rows.constFind(index); it != _rows.constEnd())
        return QAccessible::accessibleInterface(*it);
    auto* row = new RowAccessible(view(), _owner, index);
    _rows.insert(index, QAccessible::registerAccessibleInterface(row));
    return row;
}

int ListAccessible::indexOfChild(const QAccessibleInterface* child) const {
    auto* iface = const_cast<QAccessibleInterface*>(child);
    const QAccessibleTableCellInterface* cell = iface ? iface->tableCellInterface() : nullptr;
    return cell && iface->parent() == this ? cell->rowIndex() : -1;
}

QAccessibleInterface* ListAccessible::childAt(int x, int y) const {
    const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface* ListAccessible::cellAt(int row, int column) const {
    return column == 0 ? child(row) : nullptr;
}

int ListAccessible::rowCount() const {
    return rowsOf(view());
}

int ListAccessible::selectedCellCount() const {
    return selectedRowCount();
}

int ListAccessible::selectedRowCount() const {
    return _owner->chosenRow() >= 0 ? 1 : 0;
}

QList<QAccessibleInterface*> ListAccessible::selectedCells() const {
    const int row = _owner->chosenRow();
    return row >= 0 ? QList<QAccessibleInterface*>{child(row)} : QList<QAccessibleInterface*>{};
}

QList<int> ListAccessible::selectedRows() const {
    const int row = _owner->chosenRow();
    return row >= 0 ? QList<int>{row} : QList<int>{};
}

bool ListAccessible::isRowSelected(int row) const {
    return row >= 0 && _owner->chosenRow() == row;
}

bool ListAccessible::selectRow(int row) {
    if (row < 0 || row >= rowsOf(view()) || !_owner->rowEnabled(row))
        return false;
    _owner->chooseRow(row);
    return true;
}

bool ListAccessible::unselectRow(int row) {
    if (!isRowSelected(row))
        return false;
    _owner->clearChosenRow();
    return true;
}

void ListAccessible::modelChange(QAccessibleTableModelChangeEvent*) {
    // Rows are few and cheap to make again; a row kept across a change could name another item.
    forgetRows();
}

void ListAccessible::forgetRows() {
    for (QAccessible::Id id : std::as_const(_rows))
        QAccessible::deleteAccessibleInterface(id);
    _rows.clear();
}

} // namespace varelta
