#include "ui/components/MenuList.h"

#include "platform/Touch.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/MenuListRowRenderer.h"
#include "ui/utils/UIManager.h"

#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QScroller>

#include <algorithm>

namespace varelta {

// The rows of a MenuList. Each record's change notice becomes a dataChanged of its row, so a
// changed field shows at once without the list being rebuilt.
class MenuListModel : public QAbstractListModel {
public:
    explicit MenuListModel(QObject* parent) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(_items.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= _items.size())
            return {};
        const MenuItem& item = *_items[index.row()];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return item.name();
        case Qt::ToolTipRole:
        case Qt::AccessibleDescriptionRole:
            return item.description();
        default:
            return {};
        }
    }

    const QList<MenuItemPtr>& items() const { return _items; }

    void insert(int row, const MenuItemPtr& item) {
        beginInsertRows({}, row, row);
        _items.insert(row, item);
        watch(item);
        endInsertRows();
    }

    void reset(const QList<MenuItemPtr>& items) {
        beginResetModel();
        // Callers can still hold an old entry, since getMenuItem() and itemAt() hand out shared
        // pointers. Without this step its changes would go on calling the model, and an entry
        // present in both lists would be watched twice.
        for (const auto& old : _items)
            old->disconnect(this);
        _items = items;
        for (const auto& item : _items)
            watch(item);
        endResetModel();
    }

private:
    void watch(const MenuItemPtr& item) {
        MenuItem* raw = item.get();
        // The lambda holds a bare pointer, so the connection does not keep the entry alive; it
        // ends with the entry or the model, whichever goes first. The row is searched for at each
        // notice because inserts move it: an entry at row 1 is at row 2 after an insert at 0.
        connect(raw, &MenuItem::changed, this, [this, raw] {
            for (int row = 0; row < _items.size(); ++row)
                if (_items[row].get() == raw)
                    emit dataChanged(index(row), index(row));
        });
    }

    QList<MenuItemPtr> _items;
};

namespace {

// Refuses any selection that would select a disabled entry: the previous selection stays.
class RefusingSelectionModel : public QItemSelectionModel {
public:
    RefusingSelectionModel(MenuListModel* model, MenuList* list)
        : QItemSelectionModel(model, list), _list(list) {}

    void select(const QItemSelection& selection, SelectionFlags command) override {
        // Commands that only clear carry no Select flag and pass. A ClearAndSelect on a disabled
        // entry is dropped whole, clearing included: with row 0 selected, a tap on disabled row 1
        // leaves row 0 selected.
        if (command & Select) {
            for (const QModelIndex& index : selection.indexes())
                if (refused(index))
                    return;
        }
        QItemSelectionModel::select(selection, command);
    }

    // Checked here as well as in select(), because the base class would still move the current row
    // after its selection had been refused.
    void setCurrentIndex(const QModelIndex& index, SelectionFlags command) override {
        if (refused(index))
            return;
        QItemSelectionModel::setCurrentIndex(index, command);
    }

    using QItemSelectionModel::select;

private:
    bool refused(const QModelIndex& index) const {
        // An invalid index has row -1, for which itemAt() gives null, so a move to no row is not
        // refused.
        const MenuItemPtr item = _list->itemAt(index.row());
        return index.isValid() && item && !item->isEnabled();
    }

    MenuList* _list;
};

} // namespace

MenuList::MenuList(QWidget* parent)
    : QListView(parent), _model(new MenuListModel(this)), _renderer(new MenuListRowRenderer(this)),
      _selectionColor(QRgb(ButtonEx::PRESSED_COLOR)) {
    ListAccessible::install();
    setModel(_model);
    setAccessibleName(tr("Menu"));
    QItemSelectionModel* old = selectionModel();
    setSelectionModel(new RefusingSelectionModel(_model, this));
    delete old;
    setItemDelegate(_renderer);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    setEditTriggers(NoEditTriggers);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(false);
    enableKineticScrolling(this);
    // A drag that turns into a scroll is not a press of the row it started on.
    connect(QScroller::scroller(viewport()), &QScroller::stateChanged, this, [this](QScroller::State state) {
        if (state == QScroller::Dragging || state == QScroller::Scrolling)
            setPressedRow(-1);
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!_programmatic && selectedItem())
            emit change();
    });
    applyColours();
}

MenuList::~MenuList() = default;

const QList<MenuItemPtr>& MenuList::menuItems() const {
    return _model->items();
}

MenuItemPtr MenuList::itemAt(int row) const {
    const auto& items = menuItems();
    return row >= 0 && row < items.size() ? items[row] : nullptr;
}

int MenuList::rowOf(const MenuItem* item) const {
    const auto& items = menuItems();
    for (int row = 0; row < items.size(); ++row)
        if (items[row].get() == item)
            return row;
    return -1;
}

MenuItemPtr MenuList::addMenuItem(const QString& id, const QString& name, const QString& description,
                                  const QVariant& action) {
    return addMenuItemAt(-1, id, name, description, action);
}

MenuItemPtr MenuList::addMenuItemAt(int index, const QString& id, const QString& name,
                                    const QString& description, const QVariant& action) {
    // With 3 entries, index 3 or -1 appends and 4 is refused.
    if (index > count()) {
        qWarning("MenuList: no entry added at %d, the menu has %d", index, count());
        return nullptr;
    }
    auto item = MenuItem::make({{MenuItem::ID, id},
                                {MenuItem::NAME, name},
                                {MenuItem::DESCRIPTION, description},
                                {MenuItem::ACTION, action}});
    add(index < 0 ? count() : index, item);
    return item;
}

void MenuList::add(int index, const MenuItemPtr& item) {
    _model->insert(index, item);
    // A repeated id replaces the older entry in the map only; the older one keeps its row but can
    // no longer be reached by id.
    _byId.insert(item->id(), item);
    updateGeometry();
}

MenuItemPtr MenuList::getMenuItem(const QString& id) const {
    // An unknown id gives null, which makes enabling or disabling it do nothing.
    return _byId.value(id);
}

void MenuList::disableMenuItem(const QString& id) {
    if (const MenuItemPtr item = getMenuItem(id))
        item->setEnabled(false);
}

void MenuList::enableMenuItem(const QString& id) {
    if (const MenuItemPtr item = getMenuItem(id))
        item->setEnabled(true);
}

void MenuList::setMenuItemsArray(const QList<QVariantMap>& records) {
    QList<MenuItemPtr> items;
    _byId.clear();
    // When records share an id each gets a row, and the map ends up with the last of them.
    for (const QVariantMap& record : records) {
        auto item = MenuItem::make(record);
        items.append(item);
        _byId.insert(item->id(), item);
    }
    // The held row is a number that refers to the old rows, so it is dropped before they are
    // replaced.
    setPressedRow(-1);
    _model->reset(items);
    updateGeometry();
}

void MenuList::setBackgroundColor(const QColor& color) {
    _background = color;
    _rowColor = color;
    applyColours();
}

void MenuList::setSelectionColor(const QColor& color) {
    _selectionColor = color;
    applyColours();
}

void MenuList::applyColours() {
    UIManager::setListColours(this, _background, _selectionColor);
}

void MenuList::setIconFunc(IconFunc func) {
    _iconFunc = std::move(func);
    viewport()->update();
}

void MenuList::setShowIcons(bool show) {
    _showIcons = show;
    viewport()->update();
}

QIcon MenuList::deduceIcon(const MenuItem& item) const {
    return _iconFunc ? _iconFunc(item) : QIcon();
}

MenuItemPtr MenuList::selectedItem() const {
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    return rows.isEmpty() ? nullptr : itemAt(rows.first().row());
}

int MenuList::selectedIndex() const {
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void MenuList::setSelectedIndex(int row) {
    // selectionChanged arrives while the calls below are running, so the flag has to be up just
    // around them. A row outside the menu clears the selection, and a disabled one changes
    // nothing.
    _programmatic = true;
    if (row < 0 || row >= count())
        selectionModel()->clear();
    else
        selectionModel()->setCurrentIndex(_model->index(row), QItemSelectionModel::ClearAndSelect);
    _programmatic = false;
}

void MenuList::clearMenuSelection() {
    _programmatic = true;
    selectionModel()->clear();
    _programmatic = false;
    // The outline and the held look go as well, so the menu shows no trace of its last use.
    _keyboardCursor = false;
    setPressedRow(-1);
}

void MenuList::chooseRow(int row) {
    if (!rowEnabled(row))
        return;
    const QModelIndex index = _model->index(row);
    _programmatic = true;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    // Chosen again, an entry announces itself again, as a second tap does.
    selectionModel()->clearSelection();
    _programmatic = false;
    selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
}

void MenuList::focusRow(int row) {
    if (!rowEnabled(row))
        return;
    setFocus(Qt::OtherFocusReason);
    _programmatic = true;
    selectionModel()->setCurrentIndex(_model->index(row), QItemSelectionModel::NoUpdate);
    _programmatic = false;
    scrollTo(_model->index(row));
    ListAccessible::announceFocus(this, row);
}

bool MenuList::rowEnabled(int row) const {
    const MenuItemPtr item = itemAt(row);
    return item && item->isEnabled();
}

void MenuList::setPressedRow(int row) {
    if (_pressedRow == row)
        return;
    const int old = _pressedRow;
    _pressedRow = row;
    if (old >= 0)
        update(_model->index(old));
    if (row >= 0)
        update(_model->index(row));
}

void MenuList::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    const MenuItemPtr item = itemAt(index.row());
    // A press beside the rows gives row -1 and a null item. That, a disabled entry or another
    // mouse button leaves no row looking held.
    setPressedRow(item && item->isEnabled() && event->button() == Qt::LeftButton ? index.row() : -1);
    _keyboardCursor = false;
    QListView::mousePressEvent(event);
}

void MenuList::mouseReleaseEvent(QMouseEvent* event) {
    setPressedRow(-1);
    QListView::mouseReleaseEvent(event);
}

void MenuList::leaveEvent(QEvent* event) {
    setPressedRow(-1);
    QListView::leaveEvent(event);
}

QModelIndex MenuList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // The model reports no flags of its own, so Qt takes disabled entries for ordinary ones and
    // may land on them; the loop below moves on from there.
    QModelIndex next = QListView::moveCursor(action, modifiers);
    // Keys step over disabled entries, back the way the key came: Home and End look inwards from the
    // ends. With none enabled in that direction the cursor stays.
    const bool back = action == MoveUp || action == MovePrevious || action == MovePageUp || action == MoveEnd;
    // Example with rows 0 to 3: if row 1 is disabled, Down from 0 lands on 1 and goes on to 2. If
    // row 3 is disabled, End lands on 3 and steps back to 2.
    int row = next.row();
    while (row >= 0 && row < count() && !itemAt(row)->isEnabled())
        row += back ? -1 : 1;
    if (row < 0 || row >= count())
        return currentIndex();
    return _model->index(row);
}

QItemSelectionModel::SelectionFlags MenuList::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const {
    // This governs only what the view does with a key by itself. keyPressEvent() and
    // setSelectedIndex() hand their own flags to the selection model and are not affected.
    if (event && event->type() == QEvent::KeyPress)
        return QItemSelectionModel::NoUpdate;
    return QListView::selectionCommand(index, event);
}

void MenuList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select:
        // With no current row there is nothing to choose, and the key goes on to QListView.
        if (currentIndex().isValid()) {
            event->accept();
            // A choice by the user, refused like a tap when the entry is disabled.
            selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
            return;
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Set before the base class handles the key, so the outline appears even when the cursor
        // cannot move, as with Up on the first row.
        _keyboardCursor = true;
        break;
    default:
        // Escape or the back key leaving a question must not leave an outline behind.
        break;
    }
    QListView::keyPressEvent(event);
    // The whole view is repainted because the outline can appear on a row that was already
    // current, a case in which no change of row would trigger a repaint.
    viewport()->update();
}

QSize MenuList::sizeHint() const {
    const int rowH = _renderer->rowHeight();
    int width = UIManager::dp(220);
    const QFont title = UIManager::styleFont(MenuListRowRenderer::ITEM_STYLE, font());
    const QFont desc = UIManager::styleFont(MenuListRowRenderer::DESC_STYLE, font());
    // The width around the text: three pads and one 24 square, plus another square and pad when
    // icons show. Taking dp() as one to one, that is 60 without icons and 96 with them, so a text
    // 200 wide with icons asks for 296, while one 100 wide stays at the minimum of 220.
    const int chrome = UIManager::dp(12) * 3 + UIManager::dp(24) * (_showIcons && _iconFunc ? 2 : 1) +
                       UIManager::dp(12) * (_showIcons && _iconFunc ? 1 : 0);
    for (const auto& item : menuItems()) {
        const int text = std::max(QFontMetrics(title).horizontalAdvance(item->name()),
                                  QFontMetrics(desc).horizontalAdvance(item->description()));
        width = std::max(width, text + chrome);
    }
    // An empty menu still asks for the height of one row.
    return {width + 2 * frameWidth(), std::max(1, count()) * rowH + 2 * frameWidth()};
}

} // namespace varelta
