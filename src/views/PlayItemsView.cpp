#include "views/PlayItemsView.h"

#include "components/BusyBox.h"
#include "dataobj/ADM.h"
#include "listening/DownloadQueue.h"
#include "ui/alert/AlertBox.h"
#include "ui/callout/CalloutMenuButton.h"
#include "ui/components/MenuList.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/ItemList.h"
#include "ui/lookup/BrowseLookup.h"
#include "ui/utils/UIManager.h"
#include "views/DownloadAll.h"
#include "views/PlaySermonView.h"
#include "views/RowStateIcon.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace varelta {

namespace {

// One factory shared by the setter and playScreen(), made at first use and empty until a factory
// is set. An empty one means the normal play screen.
ViewNavigator::ViewFactory& playScreenStandIn() {
    static ViewNavigator::ViewFactory factory;
    return factory;
}

// Returns a copy, which play() can move into the navigator without emptying the stored factory.
ViewNavigator::ViewFactory playScreen() {
    if (playScreenStandIn())
        return playScreenStandIn();
    return [] { return new PlaySermonView; };
}

// The playlist's name, with its description in brackets when it has one (not "Name ()").
QString bannerFor(const PlayHead& list) {
    const QString name = QString::fromStdString(list.name());
    const QString description = QString::fromStdString(list.description()).trimmed();
    return description.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, description);
}

// Null for a value that is no entity, or an entity of another class; callers test for it.
std::shared_ptr<PlayItem> entryOf(const data::Value& v) {
    return v.is(data::Value::Kind::Entity) ? std::dynamic_pointer_cast<PlayItem>(v.asEntity()) : nullptr;
}

// The two row pictures of this screen, drawn once in the theme's text colour.
QIcon drawnIcon(bool play) {
    const int size = 48;
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(QRgb(UIManager::THEME_FG_COLOR));
    p.setPen(QPen(ink.darker(170), 3));
    p.setBrush(Qt::NoBrush);
    // Inset by 3 so that the pen, 3 wide, stays inside the picture: its outer edge is 1.5 from the
    // border.
    p.drawEllipse(QRectF(3, 3, size - 6, size - 6));
    QPainterPath mark;
    if (play) {
        mark.moveTo(19, 14);
        mark.lineTo(35, 24);
        mark.lineTo(19, 34);
        mark.closeSubpath();
        p.fillPath(mark, ink.darker(170));
    } else {
        p.setPen(QPen(QColor(0x6A6A6A), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(24, 13, 24, 31);
        mark.moveTo(16, 25);
        mark.lineTo(24, 33);
        mark.lineTo(32, 25);
        p.drawPath(mark);
    }
    return QIcon(pm);
}

} // namespace

PlayItemsView::PlayItemsView(QWidget* parent) : ListUI(parent), _addTimer(new QTimer(this)) {
    setClassObj(PlayItem::entityClass());
    setNameField(QStringLiteral("empThree.name"));
    setDescField(QStringLiteral("empThree.title"));
    setSortFields(QStringLiteral("seq"));
    setNumericSortFields(QStringLiteral("seq"));
    setIconFunc([this](const ItemList::Item& item) {
        const auto entry = entryOf(item);
        return RowStateIcon::of(entry ? entry->empThree().get() : nullptr, _queue, {playIcon(), downloadIcon()});
    });
    itemListUI()->setStateTextFunc([this](const ItemList::Item& item) {
        const auto entry = entryOf(item);
        return RowStateIcon::text(entry ? entry->empThree().get() : nullptr, _queue);
    });
    setCanAdd(true);
    setCanSearch(false);
    setTitle(tr(TITLE));
    setRowsName(tr("Entries"));
    // The bare + says more with its purpose spelled out for screen readers and the tooltip.
    butAdd()->setToolTip(tr("Add to playlist"));
    butAdd()->setAccessibleName(tr("Add to playlist"));
    setReturnedValue(data::Value(BACK_FROM_PLAYLIST.toStdString()));

    itemListUI()->setHasMenu(true);
    itemListUI()->setMenuItems(rowMenu(true, true));
    // Up on the first row and Down on the last would do nothing: they are not offered there.
    connect(itemListUI(), &ItemList::menuAboutToOpen, this, [this](int row) {
        itemListUI()->setMenuItems(rowMenu(row > 0, row < itemListUI()->count() - 1));
    });

    _cMenu = DownloadAll::menuButton(this, tr("Every entry of the playlist, to listen offline"),
                                     [this] { downloadAll(); });

    _addTimer->setSingleShot(true);
    _addTimer->setInterval(ADD_DELAY_MS);
    connect(_addTimer, &QTimer::timeout, this, &PlayItemsView::queryAvailable);
    connect(this, &ListUI::rowSelected, this, [this](const data::Value& item) {
        if (item.is(data::Value::Kind::Entity))
            play(item.asEntity(), Transition::Default);
    });
}

QList<QVariantMap> PlayItemsView::rowMenu(bool up, bool down) {
    QList<QVariantMap> items;
    if (up)
        items.append({{"id", UP}, {"name", tr("Up")}});
    if (down)
        items.append({{"id", DOWN}, {"name", tr("Down")}});
    // Delete last, away from the finger that opened the menu.
    items.append({{"id", ItemList::CANCEL}, {"name", tr("Cancel")}});
    items.append({{"id", ItemList::DELETE}, {"name", tr("Delete")}});
    return items;
}

PlayItemsView::~PlayItemsView() {
    // The lookup lives in the window, not in the screen.
    delete _lookup.data();
}

BrowseLookup* PlayItemsView::lookup() const {
    return _lookup;
}

AlertBox* PlayItemsView::alert() const {
    return _alert;
}

std::shared_ptr<PlayHead> PlayItemsView::playlist() const {
    return data().is(data::Value::Kind::Entity) ? std::dynamic_pointer_cast<PlayHead>(data().asEntity())
                                                : nullptr;
}

// Counts on from the last row and leaves gaps unfilled: entries with seq 1, 2 and 5 give 6. The
// rows have to be in ascending order, or the number could be taken already.
int PlayItemsView::nextSeq(const data::List& entries) {
    if (entries.empty())
        return 1;
    const auto last = entryOf(entries.back());
    return last ? last->seq() + 1 : 1;
}

// Drawn at the first call and kept; a QPixmap needs the running GUI application, so it cannot be
// made at load time.
QIcon PlayItemsView::playIcon() {
    static const QIcon icon = drawnIcon(true);
    return icon;
}

QIcon PlayItemsView::downloadIcon() {
    static const QIcon icon = drawnIcon(false);
    return icon;
}

void PlayItemsView::setPlayScreenFactory(ViewNavigator::ViewFactory factory) {
    playScreenStandIn() = std::move(factory);
}

void PlayItemsView::onCreationComplete() {
    ListUI::onCreationComplete();
    // A playlist is short and in the listener's own order: no search, so no search button.
    butSearch()->hide();
    setActionContent(QList<QWidget*>{butAdd(), _cMenu});
}

DownloadQueue* PlayItemsView::queue() const {
    return _queue;
}

void PlayItemsView::setQueue(DownloadQueue* queue) {
    if (_queue)
        _queue->disconnect(this);
    _queue = queue;
    if (!_queue)
        return;
    // A change of download state alters no row, so a repaint is enough and the list is not read
    // again.
    connect(_queue, &DownloadQueue::entryChanged, itemListUI()->viewport(), qOverload<>(&QWidget::update));
    connect(_queue, &DownloadQueue::stored, this, [this](const QString& uid) {
        // Each listed item is offered the stored uid before the repaint, so the icons are chosen
        // from the updated items.
        for (const data::Value& row : items())
            if (const auto entry = entryOf(row))
                DownloadAll::takeStored(entry->empThree().get(), uid);
        itemListUI()->viewport()->update();
    });
}

DownloadAll* PlayItemsView::downloadAll() {
    std::vector<std::shared_ptr<EmpThree>> listed;
    for (const data::Value& row : items())
        if (const auto entry = entryOf(row); entry && entry->empThree())
            listed.push_back(entry->empThree());
    DownloadAll* run = DownloadAll::start(this, _queue, listed);
    if (!run)
        showFault(tr("Downloads cannot be started here."), tr("Download all"));
    return run;
}

void PlayItemsView::onAddedToDisplay() {
    std::shared_ptr<PlayHead> list = playlist();
    if (const auto resume = entryOf(context())) {
        // The entry's own playlist goes before the data object, so the banner names the list that
        // the entry belongs to.
        if (resume->playHead())
            list = resume->playHead();
        const data::Value& back = navigator() ? navigator()->poppedViewReturnedValue() : data::Value();
        // On the way back from the play screen the context value is still the same entry; without
        // this test it would play again at once and the user could not get back to the list.
        if (back.toString() != PlaySermonView::BACK_FROM_PLAYING.toStdString())
            play(resume, Transition::None);
    }
    if (list)
        setBannerTitle(bannerFor(*list));
}

void PlayItemsView::onActivated() {
    ListUI::onActivated();
    busyBox()->hide();
}

void PlayItemsView::play(const data::EntityPtr& entry, Transition transition) {
    ViewNavigator::ViewFactory screen = playScreen();
    // Tested before the busy box is shown: it is hidden when this screen is activated again, so
    // without a push it could stay up.
    if (!screen || !entry || !navigator())
        return;
    busyBox()->show();
    busyBox()->raise();
    navigator()->pushView(std::move(screen), data::Value(entry), {}, transition);
}

// The busy box stays up through the delay, the query and the open lookup. onLookupClosed() hides
// it, or queryAvailable() when it gives up early.
void PlayItemsView::add() {
    closeHint();
    busyBox()->show();
    busyBox()->raise();
    _addTimer->start();
}

void PlayItemsView::queryAvailable() {
    _addTimer->stop();
    const auto list = playlist();
    if (!list) {
        busyBox()->hide();
        return;
    }
    const data::DataResult result =
        ADM::DMan().executeSQL(AVAILABLE_SQL, std::vector<std::string>{":p"}, {data::Value(list->uid())});
    if (result.hadError) {
        busyBox()->hide();
        showFault(QString::fromStdString(result.sqlError->details()), TOKEN_AVAILABLE);
        return;
    }
    _available.clear();
    for (const auto& row : result.sqlResult->rows)
        _available.emplace_back(row);
    // The lookup's list looks like every other list: the item list brings the theme's colours.
    QWidget* area = parentWidget() ? parentWidget() : this;
    _lookup = BrowseLookup::Show(area, _available, QStringLiteral("name,title"), {},
                                 tr(LOOKUP_TITLE).arg(QString::fromStdString(list->name())));
    connect(_lookup, &BrowseLookup::closed, this, &PlayItemsView::onLookupClosed);
}

void PlayItemsView::onLookupClosed() {
    busyBox()->hide();
    // Taken before the lookup is let go and the rows are cleared. Closing without a choice leaves
    // a value that is no record, and nothing is added.
    const data::Value chosen = _lookup ? _lookup->selectedItem() : data::Value();
    // The lookup deletes itself; the next add opens a new one.
    _lookup = nullptr;
    _available.clear();
    if (chosen.is(data::Value::Kind::Record))
        addEntry(chosen);
}

void PlayItemsView::addEntry(const data::Value& row) {
    const auto list = playlist();
    if (!list)
        return;
    // The chosen row is a plain record; it is turned into an item entity first because the entry
    // refers to an entity.
    const data::EntityPtr item = ADM::instance().populateEntity(
        std::make_shared<EmpThree>(), EmpThree::entityClass().FIELD_INFO, *row.asRecord());
    auto entry = std::make_shared<PlayItem>();
    entry->setEmpThree(std::dynamic_pointer_cast<EmpThree>(item));
    entry->setPlayHead(list);
    entry->setSeq(nextSeq(items()));
    data::Responder r;
    // Both replies go through this pointer, so one that comes after the screen has gone does
    // nothing.
    QPointer<PlayItemsView> self(this);
    r.token = TOKEN_ADD.toStdString();
    r.result = [self](const data::Value& written, const data::Value&) {
        if (!self || written.isNone())
            return;
        self->searchTxt()->clear();
        // The new entry is not put into the rows by hand; it appears when they are read again.
        self->getList();
    };
    r.fault = [self](const data::Fault& fault, const data::Value&) {
        if (self)
            self->showFault(QString::fromStdString(fault.details()), TOKEN_ADD);
    };
    ADM::DMan().insert(entry, &r);
}

// Deleting is left to the base class. Any id other than Up and Down, Cancel among them, only
// closes the hint.
void PlayItemsView::longPressMenuItemSelected(const LongPressMenuEvent& event) {
    if (event.id == ItemList::DELETE) {
        ListUI::longPressMenuItemSelected(event);
    } else if (event.id == UP) {
        closeHint();
        // The first row has no neighbour above it, and an index below 0 names no row.
        if (!event.first && event.selectedIndex > 0)
            move(event.selectedIndex, -1);
    } else if (event.id == DOWN) {
        closeHint();
        if (!event.last && event.selectedIndex >= 0)
            move(event.selectedIndex, +1);
    } else {
        closeHint();
    }
}

// Changes an entry with its neighbour: index 2 with delta -1 takes rows 2 and 1. An index outside
// the list on either side, or a row that is no entry, ends it without a change.
void PlayItemsView::move(int index, int delta) {
    const data::List& listed = items();
    const int other = index + delta;
    if (index < 0 || other < 0 || index >= static_cast<int>(listed.size()) ||
        other >= static_cast<int>(listed.size()))
        return;
    const auto a = entryOf(listed[static_cast<std::size_t>(index)]);
    const auto b = entryOf(listed[static_cast<std::size_t>(other)]);
    if (!a || !b)
        return;
    if (!ADM::instance().swapSequences(*a, *b))
        showFault(tr("The entries could not be moved; the playlist is unchanged."),
                  tr("Move Failed"));
    // Read again after a failure too, so the rows show what is stored.
    getList();
}

void PlayItemsView::showFault(const QString& text, const QString& title) {
    // Kept for alert(); the QPointer becomes null when the box is destroyed.
    _alert = AlertBox::Show(this, text, title);
}

} // namespace varelta
