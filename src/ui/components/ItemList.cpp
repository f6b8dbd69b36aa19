#include "ui/components/ItemList.h"

#include "platform/Touch.h"
#include "ui/callout/CalloutMenu.h"
#include "ui/components/ItemListRowRenderer.h"
#include "ui/utils/UIManager.h"

#include <QAbstractListModel>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScroller>
#include <QScrollerProperties>
#include <QTimer>

#include <cmath>

namespace varelta {

// The rows of an ItemList: the items themselves; the lines are made when a row is painted.
class ItemListModel : public QAbstractListModel {
public:
    ItemListModel(ItemList* list) : QAbstractListModel(list), _list(list) {}

    // The list is flat: a valid parent is a row, and rows have no children.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(_items.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const data::Value& item = _items[static_cast<std::size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return _list->labFunc(item);
        case Qt::AccessibleDescriptionRole:
            return _list->accessibleDescription(item);
        default:
            return {};
        }
    }

    const data::List& items() const { return _items; }

    // The reset makes the view and the selection model drop their indexes into the old rows, so
    // callers must not keep a row number across it.
    void reset(data::List items) {
        beginResetModel();
        _items = std::move(items);
        endResetModel();
    }

private:
    ItemList* _list;
    data::List _items;
};

// Asks the list before the user's selection changes, so that a press being timed can refuse it.
class ItemListSelectionModel : public QItemSelectionModel {
public:
    ItemListSelectionModel(ItemListModel* model, ItemList* list)
        : QItemSelectionModel(model, list), _list(list) {}

    // The base class sends its single-index select() through this one, so the gate covers both.
    // Commands without the Select flag, such as clearing, pass unasked.
    void select(const QItemSelection& selection, SelectionFlags command) override {
        if (!_list->_quiet && (command & Select) && !selection.indexes().isEmpty() &&
            !_list->acceptSelection(selection.indexes().first()))
            return;
        QItemSelectionModel::select(selection, command);
    }

    // Refusing here as well keeps the current row from moving to a row whose selection was turned
    // down. Moves with NoUpdate, as the arrow keys make, are not asked about.
    void setCurrentIndex(const QModelIndex& index, SelectionFlags command) override {
        if (!_list->_quiet && (command & Select) && !_list->acceptSelection(index))
            return;
        QItemSelectionModel::setCurrentIndex(index, command);
    }

    using QItemSelectionModel::select;

private:
    ItemList* _list;
};

QList<QVariantMap> ItemList::defaultMenuItems() {
    // What cannot be undone comes last, away from the finger that opened the menu.
    return {{{"id", EDIT}, {"name", tr("Edit")}},
            {{"id", CANCEL}, {"name", tr("Cancel")}},
            {{"id", DELETE}, {"name", tr("Delete")}}};
}

ItemList::ItemList(QWidget* parent)
    : QListView(parent), _model(new ItemListModel(this)), _renderer(new ItemListRowRenderer(this)),
      _pressTimer(new QTimer(this)), _menuRecords(defaultMenuItems()) {
    ListAccessible::install();
    setModel(_model);
    QItemSelectionModel* old = selectionModel();
    setSelectionModel(new ItemListSelectionModel(_model, this));
    delete old;
    setItemDelegate(_renderer);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    setEditTriggers(NoEditTriggers);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    enableKineticScrolling(this);
    // The press reaches the list at once, so the press timer runs from the moment of the touch; a
    // press that turns into a scroll is taken back below.
    QScroller* scroller = QScroller::scroller(viewport());
    QScrollerProperties props = scroller->scrollerProperties();
    props.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0.0);
    scroller->setScrollerProperties(props);
    connect(scroller, &QScroller::stateChanged, this, [this](QScroller::State state) {
        if (state != QScroller::Dragging && state != QScroller::Scrolling)
            return;
        // A scroll is no press: no menu, no selection, and the scroller keeps the release.
        stopPressTimer();
        setPressedRow(-1);
        setState(NoState);
    });

    _pressTimer->setInterval(PRESS_PERIOD_MS);
    connect(_pressTimer, &QTimer::timeout, this, &ItemList::onPressTick);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!_quiet && !selectedItem().isNone())
            emit change();
    });
    applyColours();
}

CalloutMenu* ItemList::cMenu() {
    // Made on first use: most lists are opened, scrolled and left without a long press.
    if (!_cMenu) {
        _cMenu = new CalloutMenu(this);
        _cMenu->setMenuItems(_menuRecords);
        connect(_cMenu, &CalloutMenu::closed, this, &ItemList::onMenuClosed);
    }
    return _cMenu;
}

bool ItemList::isMenuOpen() const {
    return _cMenu && _cMenu->isOpen();
}

ItemList::~ItemList() {
    // The menu lives in the window while it is open, not in the list.
    delete _cMenu.data();
}

void ItemList::setNameField(const QString& spec) {
    _name = FieldSpec(spec.toStdString());
    viewport()->update();
}

void ItemList::setDescField(const QString& spec) {
    _desc = FieldSpec(spec.toStdString());
    viewport()->update();
}

void ItemList::setLabelSeperator(const QString& separator) {
    _separator = separator;
    viewport()->update();
}

// Dates and whole numbers in the timestamp field are read as milliseconds since the epoch and
// shown in local time. Other kinds, such as a text already formatted, fall through to the plain
// conversion.
std::string ItemList::formatValue(const std::string& field, const data::Value& value) const {
    if (field == TIMESTAMP_FIELD.toStdString()) {
        std::optional<std::int64_t> msecs;
        if (value.is(data::Value::Kind::Date))
            msecs = value.asDate().msecs;
        else if (value.is(data::Value::Kind::Int))
            msecs = value.asInt();
        if (msecs)
            return QDateTime::fromMSecsSinceEpoch(*msecs).toString(DATE_FORMAT).toStdString();
    }
    return value.toString();
}

QString ItemList::labFunc(const Item& item) const {
    const auto format = [this](const std::string& f, const data::Value& v) { return formatValue(f, v); };
    return QString::fromStdString(_name.line(item, _separator.toStdString(), format));
}

QString ItemList::msgFunc(const Item& item) const {
    const auto format = [this](const std::string& f, const data::Value& v) { return formatValue(f, v); };
    return QString::fromStdString(_desc.line(item, _separator.toStdString(), format));
}

void ItemList::setStateTextFunc(StateTextFunc func) {
    _stateTextFunc = std::move(func);
}

QString ItemList::accessibleDescription(const Item& item) const {
    const QString desc = msgFunc(item);
    const QString state = _stateTextFunc ? _stateTextFunc(item) : QString();
    if (state.isEmpty())
        return desc;
    // A description "3 sets" with the state "Done" is read out as "3 sets. Done"; if one is empty
    // the other stands alone, without the full stop.
    return desc.isEmpty() ? state : desc + QStringLiteral(". ") + state;
}

void ItemList::setIconFunc(IconFunc func) {
    _iconFunc = std::move(func);
    viewport()->update();
}

QIcon ItemList::deduceIcon(const Item& item) const {
    return _iconFunc ? _iconFunc(item) : QIcon();
}

void ItemList::setHasMenu(bool hasMenu) {
    _hasMenu = hasMenu;
    // Ends a press already being timed, so its next tick cannot open a menu that was just switched
    // off.
    if (!hasMenu)
        stopPressTimer();
}

QList<QVariantMap> ItemList::menuItems() const {
    return _menuRecords;
}

void ItemList::setMenuItems(const QList<QVariantMap>& records) {
    // Kept even when no menu exists yet: cMenu() fills a new menu from these records.
    _menuRecords = records;
    if (_cMenu)
        _cMenu->setMenuItems(records);
}

void ItemList::setForeColorItem(const QColor& color) {
    _foreItem = color;
    UIManager::setStyleColor(ITEM_STYLE, color);
    viewport()->update();
}

void ItemList::setForeColorDesc(const QColor& color) {
    _foreDesc = color;
    UIManager::setStyleColor(DESC_STYLE, color);
    viewport()->update();
}

void ItemList::setBackgroundColor(const QColor& color) {
    _background = color;
    applyColours();
}

void ItemList::applyColours() {
    UIManager::setListColours(this, _background, _selection);
}

void ItemList::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    // The row colours live in application-wide styles: the list shown last decides them.
    _pressed = _selection;
    UIManager::setStyleColor(ITEM_STYLE, _foreItem);
    UIManager::setStyleColor(DESC_STYLE, _foreDesc);
}

void ItemList::paintEvent(QPaintEvent* event) {
    // The ground under and below the rows is painted here, not left to the palette: a style sheet
    // re-applied over the whole application re-polishes the list and may hand it the window's dark one.
    QPainter(viewport()).fillRect(event->rect(), _background);
    // The painter above was a temporary and ended with its statement. It must be gone by now,
    // since the base class opens its own on the same viewport.
    QListView::paintEvent(event);
}

void ItemList::setItems(data::List items) {
    // The old press is forgotten before the rows change; otherwise a late tick could open the menu
    // on whatever new item has taken that row number.
    stopPressTimer();
    setPressedRow(-1);
    _pressedItem = {};
    _quiet = true;
    _model->reset(std::move(items));
    _quiet = false;
}

const data::List& ItemList::items() const {
    return _model->items();
}

// A row out of range, including the -1 that stands for no row, gives a none item, so callers test
// isNone() instead of the bounds.
ItemList::Item ItemList::itemAt(int row) const {
    return row >= 0 && row < count() ? items()[static_cast<std::size_t>(row)] : Item();
}

ItemList::Item ItemList::selectedItem() const {
    return itemAt(selectedIndex());
}

int ItemList::selectedIndex() const {
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Selects without emitting change() and without asking the gate. A row out of range clears both
// the selection and the current row: in a list of 3, so do -1 and 3.
void ItemList::setSelectedIndex(int row) {
    _quiet = true;
    if (row < 0 || row >= count())
        selectionModel()->clear();
    else
        selectionModel()->setCurrentIndex(_model->index(row), QItemSelectionModel::ClearAndSelect);
    _quiet = false;
}

void ItemList::chooseRow(int row) {
    if (row < 0 || row >= count())
        return;
    const QModelIndex index = _model->index(row);
    stopPressTimer();
    _quiet = true;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    selectionModel()->clearSelection();
    _quiet = false;
    _canSelect = true;
    selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    emit clicked(index);
}

bool ItemList::openMenuOnRow(int row) {
    return row >= 0 && row < count() && openMenuOn(_model->index(row));
}

void ItemList::focusRow(int row) {
    if (row < 0 || row >= count())
        return;
    setFocus(Qt::OtherFocusReason);
    _quiet = true;
    selectionModel()->setCurrentIndex(_model->index(row), QItemSelectionModel::NoUpdate);
    _quiet = false;
    scrollTo(_model->index(row));
    ListAccessible::announceFocus(this, row);
}

bool ItemList::acceptSelection(const QModelIndex& index) {
    if (!index.isValid())
        return true;
    // Noted even when the selection is then refused.
    _pressedItem = itemAt(index.row());
    // Without a menu there is nothing to wait for and the answer is yes; with one, the press must
    // first have set _canSelect.
    return !(_hasMenu && !_canSelect);
}

void ItemList::setPressedRow(int row) {
    if (_pressedRow == row)
        return;
    const int old = _pressedRow;
    _pressedRow = row;
    if (old >= 0)
        update(_model->index(old));
    if (row >= 0)
        update(_model->index(row));
}

void ItemList::stopPressTimer() {
    _pressTimer->stop();
    // mouseReleaseEvent() judges the press by this count, so it has to read it before calling
    // here.
    _ticks = 0;
}

QItemSelectionModel::SelectionFlags ItemList::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const {
    if (!event)
        return QListView::selectionCommand(index, event);
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        // A tap selects where the finger lifts, and only on the row it went down on.
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        // Pressing row 3 and lifting on row 4 selects nothing. After a scroll _pressedRow is -1,
        // which no valid row matches, so that release selects nothing either.
        if (mouse->button() != Qt::LeftButton || !index.isValid() || index.row() != _pressedRow)
            return QItemSelectionModel::NoUpdate;
        return QItemSelectionModel::ClearAndSelect;
    }
    default:
        // Presses, drags and keys only move the current row.
        return QItemSelectionModel::NoUpdate;
    }
}

void ItemList::mousePressEvent(QMouseEvent* event) {
    _menuOpenedInPress = false;
    _keyboardCursor = false;
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    setPressedRow(index.isValid() ? index.row() : -1);
    if (timesPresses()) {
        _canSelect = false;
        _quiet = true;
        selectionModel()->clearSelection();
        _quiet = false;
        stopPressTimer();
        if (index.isValid() && !itemAt(index.row()).isNone()) {
            _pressedItem = itemAt(index.row());
            _threshold = visualRect(index).height();
            _startY = _currentY = event->globalPosition().y();
            _pressTimer->start();
        }
    }
    QListView::mousePressEvent(event);
}

void ItemList::mouseMoveEvent(QMouseEvent* event) {
    if (_pressTimer->isActive())
        _currentY = event->globalPosition().y();
    // The finger is still down under the open menu; passing its moves on would let the view treat
    // them as a drag.
    if (_menuOpenedInPress)
        return;
    QListView::mouseMoveEvent(event);
}

// The first tick allows selection; from the second on, a finger that has stayed near its start
// opens the menu. With a row height of 60 and a start at 200, a finger at 245 has moved 45 and
// opens it, while one at 270 has moved 70 and does not.
void ItemList::onPressTick() {
    ++_ticks;
    if (_ticks == 1) {
        _canSelect = true;
    } else if (std::abs(_currentY - _startY) < _threshold) {
        stopPressTimer();
        openMenu(_pressedRow);
        return;
    }
    if (_ticks >= PRESS_TICKS)
        _pressTimer->stop();
}

void ItemList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && timesPresses()) {
        // A quick tap lifts before any tick has opened the gate, so it is opened here. This must
        // precede the base handler below, whose selection goes through acceptSelection().
        if (_ticks < 2)
            _canSelect = true;
        stopPressTimer();
    }
    if (event->button() == Qt::LeftButton && _menuOpenedInPress) {
        // The finger lifts off a row whose menu is open: that is no tap.
        _menuOpenedInPress = false;
        setState(NoState);
        setPressedRow(-1);
        return;
    }
    QListView::mouseReleaseEvent(event);
    // Cleared after the base handler, because selectionCommand() compares the release with
    // _pressedRow while that handler runs.
    setPressedRow(-1);
}

void ItemList::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index =
        event->reason() == QContextMenuEvent::Keyboard ? currentIndex() : indexAt(event->pos());
    // When no menu opens, the event stays unaccepted and goes on to the parent widget.
    event->setAccepted(openMenuOn(index));
}

bool ItemList::openMenuOn(const QModelIndex& index) {
    if (!timesPresses() || !index.isValid() || itemAt(index.row()).isNone())
        return false;
    stopPressTimer();
    _pressedItem = itemAt(index.row());
    openMenu(index.row());
    return true;
}

void ItemList::openMenu(int row) {
    if (row < 0 || row >= count())
        return;
    // Selected quietly, so change() stays silent; onMenuClosed() later reads the row back through
    // selectedIndex().
    setSelectedIndex(row);
    setPressedRow(-1);
    _menuOpenedInPress = true;
    // The owner may fit the entries to the row.
    emit menuAboutToOpen(row);
    // Beside the row, inside the list: never over the title bar.
    cMenu()->openOn(viewport(), visualRect(_model->index(row)), this);
}

void ItemList::onMenuClosed() {
    // No result means the menu was closed without a choice, and nothing is reported.
    const MenuItemPtr chosen = _cMenu ? _cMenu->result() : nullptr;
    if (!chosen)
        return;
    LongPressMenuEvent event;
    event.id = chosen->id();
    event.selectedItem = _pressedItem;
    event.selectedIndex = selectedIndex();
    // In a list of one row, first and last are both true.
    event.first = event.selectedIndex == 0;
    event.last = event.selectedIndex == count() - 1;
    emit longPressMenuItemSelected(event);
}

void ItemList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select:
        if (currentIndex().isValid()) {
            event->accept();
            chooseRow(currentIndex().row());
            return;
        }
        break;
    case Qt::Key_Menu:
    case Qt::Key_F10:
        // The menu key, or Shift+F10, is the keyboard's press and hold on the current row.
        if ((event->key() == Qt::Key_Menu || event->modifiers() == Qt::ShiftModifier) &&
            openMenuOn(currentIndex())) {
            event->accept();
            return;
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        _keyboardCursor = true;
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
    viewport()->update();
}

void ItemList::focusInEvent(QFocusEvent* event) {
    // Tab brings the keyboard here: show where it stands before the first arrow.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        _keyboardCursor = true;
    QListView::focusInEvent(event);
    viewport()->update();
}

} // namespace varelta
