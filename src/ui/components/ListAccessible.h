#pragma once

#include <QAccessibleWidget>
#include <QHash>

class QAbstractItemView;

namespace varelta {

// What a list of the kit offers a screen reader's rows: the lists (ItemList, MenuList) implement it,
// and ListAccessible makes their rows of it. Names and descriptions come from the model's
// accessible text and description roles.
class AccessibleRows {
public:
    virtual ~AccessibleRows() = default;
    // Chooses the row as a tap on it does.
    virtual void chooseRow(int row) = 0;
    // Makes the row current and gives the list the focus, announcing no choice.
    virtual void focusRow(int row) = 0;
    virtual bool rowsHaveMenu() const { return false; }
    // Opens the press-and-hold menu on the row; false when there is none.
    virtual bool openMenuOnRow(int) { return false; }
    virtual bool rowEnabled(int) const { return true; }
    // The chosen row, or -1.
    virtual int chosenRow() const = 0;
    virtual void clearChosenRow() = 0;
};

// A list as a screen reader sees it: items with the actions a finger has (open the row as a tap
// does, open its press-and-hold menu, take the focus), and the table interface through which it
// reads and makes the selection. Qt's own list interface offers only a "Toggle", which our lists
// refuse (a selection there is a tap being timed), and leaves the rows of a hidden list showing.
class ListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    ListAccessible(QAbstractItemView* view, AccessibleRows* rows);
    ~ListAccessible() override;

    // Makes the kit's lists known to the accessibility framework; called by every list, acts once.
    static void install();

    QAbstractItemView* view() const;
    AccessibleRows* rows() const { return _owner; }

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

    // Tells a screen reader that `row` of the view holds the focus now.
    static void announceFocus(QAbstractItemView* view, int row);

private:
    void forgetRows();

    AccessibleRows* _owner;
    // The rows' interfaces, made when first asked for and dropped when the rows change.
    mutable QHash<int, QAccessible::Id> _rows;
};

} // namespace varelta
