#pragma once

#include <QAccessibleInterface>
#include <QAccessibleWidget>
#include <QHash>

namespace varelta {

class ItemList;

// What a screen reader sees of an ItemList: a list whose rows are items with the actions a finger has
// (open the row as a tap does, open its press-and-hold menu, take the focus), and the table interface
// through which it reads and makes the selection. Qt's own list interface offers only a "Toggle"
// that our lists refuse, since a selection there is a tap being timed.
class ItemListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ItemListAccessible(ItemList* list);
    ~ItemListAccessible() override;

    // Makes ItemLists known to the accessibility framework; called by every list, acts once.
    static void install();

    ItemList* list() const;

    void* interface_cast(QAccessible::InterfaceType type) override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    // The table interface: one column, a row per item.
    QAccessibleInterface* cellAt(int row, int column) const override;
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int columnCount() const override { return 1; }
    int rowCount() const override;
    int selectedCellCount() const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    // Selecting a row chooses it, as a tap does: in these lists the selection is the act.
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

private:
    void forgetRows();

    // The rows' interfaces, made when first asked for and dropped when the rows change.
    mutable QHash<int, QAccessible::Id> _rows;
};

} // namespace varelta
