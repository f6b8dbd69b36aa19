#include "views/DownloadsView.h"

#include "components/BusyBox.h"
#include "components/ListUI.h"
#include "data/Record.h"
#include "dataobj/ADM.h"
#include "listening/DownloadQueue.h"
#include "listening/ListeningSession.h"
#include "platform/FileSystem.h"
#include "platform/ViewNavigator.h"
#include "ui/alert/AlertBox.h"
#include "ui/callout/CalloutMenuButton.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/ItemList.h"
#include "ui/components/MenuItem.h"
#include "ui/components/MenuList.h"
#include "ui/utils/ByteSize.h"
#include "ui/utils/UIManager.h"
#include "views/PlayItemsView.h"
#include "views/RowStateIcon.h"
#include "views/SermonsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace varelta {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Gives an empty string for a value that is not a record, such as the selection when no row is
// selected. Callers can therefore pass on whatever the list returns and test the uid alone.
std::string uidOf(const data::Value& row) {
    return row.is(data::Value::Kind::Record) && row.asRecord() ? row.asRecord()->get("uid").toString()
                                                               : std::string();
}

// The button is made without a parent and gets one when its layout is added to the view's column.
// It has no text until refreshPageButtons writes the count into it.
ButtonEx* pageButton(const QString& name) {
    auto* button = new ButtonEx(QString());
    button->setObjectName(name);
    button->setMinimumHeight(UIManager::dp(UIManager::TOUCH_SIZE));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

} // namespace

data::Value DownloadsView::makeRow(const std::string& uid, const QString& name, const QString& desc) {
    return data::Value(data::Record::make({{"uid", data::Value(uid)},
                                           {"name", data::Value(name.toStdString())},
                                           {"desc", data::Value(desc.toStdString())}}));
}

DownloadsView::DownloadsView(QWidget* parent) : View(parent) {
    setObjectName(QStringLiteral("downloadsView"));
    setTitle(tr(TITLE));
    buildTitleBar();

    _butQueue = pageButton(QStringLiteral("butQueuePage"));
    _butStorage = pageButton(QStringLiteral("butStoragePage"));
    connect(_butQueue, &ButtonEx::clicked, this, [this] { showPage(Page::Queue); });
    connect(_butStorage, &ButtonEx::clicked, this, [this] { showPage(Page::Storage); });
    auto* pages = new QHBoxLayout;
    pages->setContentsMargins(UIManager::dp(8), UIManager::dp(6), UIManager::dp(8), UIManager::dp(2));
    pages->setSpacing(UIManager::dp(8));
    pages->addWidget(_butQueue);
    pages->addWidget(_butStorage);

    _labSummary = new QLabel(this);
    _labSummary->setObjectName(QStringLiteral("labSummary"));
    // Plain text, so that a pause reason containing markup characters is shown as it is written.
    _labSummary->setTextFormat(Qt::PlainText);
    _labSummary->setWordWrap(true);
    _labSummary->setContentsMargins(UIManager::dp(12), UIManager::dp(6), UIManager::dp(12), UIManager::dp(6));
    UIManager::setStyleName(_labSummary, QStringLiteral("listBannerStyle"));

    _list = new ItemList(this);
    _list->setObjectName(QStringLiteral("list"));
    _list->setAccessibleName(tr("List"));
    _list->setNameField(QStringLiteral("name"));
    _list->setDescField(QStringLiteral("desc"));
    _list->setHasMenu(true);
    // The icon is worked out from the current state and is not stored in the row, so repainting a
    // row is enough to bring its icon up to date.
    _list->setIconFunc([this](const ItemList::Item& row) {
        const std::string uid = uidOf(row);
        if (_page == Page::Storage) {
            const bool whole = row.asRecord() && row.asRecord()->get("complete").toString() == "TRUE";
            return UIManager::icon(whole ? UIManager::PLAY_ICON24 : UIManager::DOWNLOAD_ICON24);
        }
        return _queue ? RowStateIcon::of(_queue->entry(uid)) : UIManager::icon(UIManager::DOWNLOAD_ICON24);
    });
    // The Downloads page has no fixed row menu: the entries depend on the row's status and are set
    // just before the menu opens.
    connect(_list, &ItemList::menuAboutToOpen, this, &DownloadsView::fitRowMenu);
    connect(_list, &ItemList::longPressMenuItemSelected, this, &DownloadsView::onRowMenu);
    connect(_list, &ItemList::clicked, this, &DownloadsView::onRowTapped);

    _labInfo = ListUI::makeNoticeLabel(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(pages);
    column->addWidget(_labSummary);
    // The list and the notice share the remaining height with equal stretch. showRows makes just
    // one of them visible, and that one takes the whole space.
    column->addWidget(_list, 1);
    column->addWidget(_labInfo, 1);

    // The busy box is outside the column layout, so it can lie over the list instead of taking a
    // place below it.
    _busyBox = new BusyBox(this);
    _busyBox->setLabel(tr("Opening\u2026"));
    _busyBox->hide();
}

DownloadsView::~DownloadsView() {
    // Qt drops connections by itself only in the QObject base destructor, when the members of this
    // class are already gone. Cutting this one here keeps a late closed signal from reaching
    // onMenuClosed in between.
    _cMenu->disconnect(this);
}

void DownloadsView::buildTitleBar() {
    _butBack = new ButtonEx(UIManager::icon(UIManager::BACK_ICON), QString());
    _butBack->setObjectName(QStringLiteral("butBack"));
    _butBack->setToolTip(tr("Back"));
    _butBack->setAccessibleName(tr("Back"));
    connect(_butBack, &ButtonEx::clicked, this, [this] {
        if (navigator())
            navigator()->pop();
    });
    setNavigationContent({_butBack});

    _cMenu = new CalloutMenuButton;
    _cMenu->setObjectName(QStringLiteral("cMenu"));
    _cMenu->setToolTip(tr("Options"));
    _cMenu->setAccessibleName(tr("Options"));
    connect(_cMenu, &CalloutMenuButton::closed, this, &DownloadsView::onMenuClosed);
    setActionContent({_cMenu});
}

void DownloadsView::setQueue(DownloadQueue* queue) {
    // The old queue is let go first. Without this its signals would still reach the screen, and
    // setting the same queue twice would make each signal arrive twice.
    if (_queue)
        _queue->disconnect(this);
    _queue = queue;
    if (!_queue)
        return;
    connect(_queue, &DownloadQueue::entryChanged, this, &DownloadsView::onEntryChanged);
    connect(_queue, &DownloadQueue::listChanged, this, [this] {
        if (isCreated())
            refresh();
    });
    // A stored recording moves from one page to the other.
    connect(_queue, &DownloadQueue::stored, this, [this] {
        if (isCreated())
            refresh();
    });
    // The waiting rows say that they wait for the pause to end.
    connect(_queue, &DownloadQueue::pausedChanged, this, [this] {
        if (isCreated())
            refresh();
    });
    // Before creation there is nothing to redraw: the first activation does it with whatever queue
    // is set by then.
    if (isCreated())
        refresh();
}

void DownloadsView::setSession(ListeningSession* session) {
    _session = session;
}

// Only the Downloads screen is given the session, because it is the one that removes recordings. A
// view of another type matches no cast and is left as it was.
void DownloadsView::giveQueue(View* view, DownloadQueue* queue, ListeningSession* session) {
    if (auto* downloads = qobject_cast<DownloadsView*>(view)) {
        downloads->setQueue(queue);
        downloads->setSession(session);
    } else if (auto* list = qobject_cast<SermonsView*>(view))
        list->setQueue(queue);
    else if (auto* entries = qobject_cast<PlayItemsView*>(view))
        entries->setQueue(queue);
}

DownloadQueue* DownloadsView::queue() const {
    return _queue;
}

AlertBox* DownloadsView::alert() const {
    return _alert;
}

// Remembers the box for alert() and returns it so the caller can connect to it. The field is a
// QPointer, so it turns null by itself when the box is destroyed.
AlertBox* DownloadsView::show(AlertBox* box) {
    _alert = box;
    return box;
}

void DownloadsView::onCreationComplete() {
    // The rows follow on activation, which comes next.
    readNames();
}

void DownloadsView::onActivated() {
    // onRowTapped shows the busy box and leaves it showing as the play screen opens, so it has to
    // be hidden on the way back.
    _busyBox->hide();
    // On arrival, and back from a play screen: what it downloaded or removed shows.
    refresh();
}

void DownloadsView::onBackKey(BackKeyEvent& event) {
    // The pop is done here, so the default handling is suppressed to keep one key press from
    // acting twice.
    event.suppressDefault();
    if (navigator())
        navigator()->pop();
}

void DownloadsView::readNames() {
    // One statement for every name the rows may need, rather than one per row.
    const data::DataResult result = ADM::DMan().executeSQL("SELECT uid, name FROM empThree");
    // A failed read leaves _names empty, and nameOf then falls back to the uid, so the rows still
    // appear.
    if (result.hadError || !result.sqlResult)
        return;
    _names.reserve(int(result.sqlResult->rows.size()));
    for (const auto& row : result.sqlResult->rows)
        _names.insert(row->get("uid").toString(), qs(row->get("name").toString()));
}

// A uid that was not read and one with an empty name look the same here; both are shown as the
// uid, so a row never has a blank title unless the uid is empty too.
QString DownloadsView::nameOf(const std::string& uid) const {
    const QString name = _names.value(uid);
    return name.isEmpty() ? qs(uid) : name;
}

void DownloadsView::showPage(Page page) {
    // Choosing the page already shown keeps its rows and scroll position. Before creation the
    // choice is only stored, and the refresh on activation shows it.
    if (_page == page && isCreated()) {
        refreshPageButtons();
        return;
    }
    _page = page;
    if (isCreated()) {
        // This must come before refresh, because showRows puts back the scroll value it finds;
        // otherwise the new page would open at the old page's offset.
        _list->verticalScrollBar()->setValue(0);
        refresh();
    }
}

// The rows come first, then the parts around them. Each step reads the queue or the store for
// itself, so none depends on numbers left by another.
void DownloadsView::refresh() {
    if (_page == Page::Queue)
        showQueueRows();
    else
        showStorageRows();
    refreshSummary();
    refreshMenu();
    refreshPageButtons();
}

void DownloadsView::showQueueRows() {
    data::List rows;
    if (_queue)
        for (const DownloadQueue::Entry& entry : _queue->entries())
            rows.push_back(makeRow(entry.uid, nameOf(entry.uid), queueText(entry.uid)));
    // Clears the Remove entry left by the Storage page; fitRowMenu supplies the entries when a row
    // is held.
    _list->setMenuItems({});
    showRows(std::move(rows));
}

void DownloadsView::showRows(data::List rows) {
    const int scrolled = _list->verticalScrollBar()->value();
    _rows = std::move(rows);
    _rowOf.clear();
    for (int i = 0; i < int(_rows.size()); ++i)
        _rowOf.insert(uidOf(_rows[std::size_t(i)]), i);
    _list->setItems(_rows);
    _list->verticalScrollBar()->setValue(scrolled);
    const bool any = !_rows.empty();
    _list->setVisible(any);
    _labInfo->setVisible(!any);
    if (!any)
        _labInfo->setText(_page == Page::Queue ? tr("Nothing is being downloaded.\nChoose “Download all” "
                                                    "in a list, or download a recording on its play screen.")
                                               : tr("No recordings are stored on this device."));
}

// Turns an entry into the line below its name. The queue is asked anew for the entry, so the same
// method serves full rebuilds, progress updates and the question about a failed download. Without
// a queue, or for status None, the line is empty.
QString DownloadsView::queueText(const std::string& uid) const {
    if (!_queue)
        return {};
    const DownloadQueue::Entry entry = _queue->entry(uid);
    switch (entry.status) {
    case DownloadQueue::Status::Downloading:
        // Retrying is tested before the share, so an interrupted download does not look as if it
        // were still moving.
        if (entry.retrying)
            return entry.stored > 0 ? tr("Connection interrupted; %1 stored, trying again")
                                          .arg(ByteSize::text(entry.stored))
                                    : tr("Connection interrupted; trying again");
        // The share needs a known total. With 25 of 100 bytes stored the line gives a percentage
        // and both sizes; with expected at 0 and 25 stored it gives only the stored size, and with
        // nothing stored it says it is connecting.
        if (entry.expected > 0)
            return tr("Downloading %1%: %2 of %3")
                .arg(RowStateIcon::shareOf(entry))
                .arg(ByteSize::text(entry.stored), ByteSize::text(entry.expected));
        return entry.stored > 0 ? tr("Downloading: %1").arg(ByteSize::text(entry.stored))
                                : tr("Connecting\u2026");
    case DownloadQueue::Status::Queued:
        // The pause takes precedence over the stored size, as it is the reason nothing moves.
        if (_queue->isPaused())
            return tr("Waiting: downloads are paused");
        return entry.stored > 0 ? tr("Waiting; %1 stored so far").arg(ByteSize::text(entry.stored))
                                : tr("Waiting");
    case DownloadQueue::Status::Failed:
        return entry.failure.isEmpty() ? tr("Download Failed") : entry.failure;
    case DownloadQueue::Status::None:
        break;
    }
    return {};
}

// Does nothing on the Storage page, whose rows do not show progress; changing back to Downloads
// rebuilds the rows anyway.
void DownloadsView::onEntryChanged(const QString& uid) {
    if (!isCreated() || _page != Page::Queue)
        return;
    const int row = rowOf(uid.toStdString());
    // The uid has no row yet, so there is nothing to update in place and the whole page is read
    // again.
    if (row < 0) {
        refresh();
        return;
    }
    // Progress comes often: only the row and the summary change.
    _rows[std::size_t(row)].asRecord()->set("desc", data::Value(queueText(uid.toStdString()).toStdString()));
    // Only this row's rectangle is repainted, without setItems. That relies on the list reading
    // the same record objects that _rows holds.
    _list->viewport()->update(_list->visualRect(_list->model()->index(row, 0)));
    refreshSummary();
}

void DownloadsView::refreshSummary() {
    QStringList lines;
    if (_page == Page::Queue) {
        int running = 0, waiting = 0, failed = 0;
        if (_queue)
            for (const DownloadQueue::Entry& entry : _queue->entries()) {
                // Each comparison adds 1 or 0. One entry downloading and three queued give 1, 3
                // and 0; an entry with status None counts nowhere.
                running += entry.status == DownloadQueue::Status::Downloading;
                waiting += entry.status == DownloadQueue::Status::Queued;
                failed += entry.status == DownloadQueue::Status::Failed;
            }
        if (_queue && _queue->isPaused())
            lines << tr("Paused: %1").arg(_queue->pauseReason());
        if (running + waiting + failed > 0)
            lines << tr("%1 downloading, %2 waiting, %3 failed").arg(running).arg(waiting).arg(failed);
    } else {
        lines
            << tr("Recordings take %1 on this device.").arg(ByteSize::text(ADM::instance().recordingsSize()));
        // The free space is that of the volume holding the data folder. A negative result means it
        // could not be found out, and the line is left out.
        const qint64 free = FileSystem::freeSpace(ADM::instance().dataFolder());
        if (free >= 0)
            lines << tr("%1 free").arg(ByteSize::text(free));
    }
    _labSummary->setText(lines.join(QLatin1Char('\n')));
    // An empty queue that is not paused gives no lines, and the label is hidden so that its
    // margins take no room.
    _labSummary->setVisible(!lines.isEmpty());
}

void DownloadsView::refreshPageButtons() {
    const int entries = _queue ? int(_queue->entries().size()) : 0;
    _butQueue->setText(tr("Downloads (%1)").arg(entries));
    _butStorage->setText(tr("Stored (%1)").arg(storedItems().size()));
    for (auto [button, page] : {std::pair{_butQueue, Page::Queue}, std::pair{_butStorage, Page::Storage}}) {
        button->setChosen(page == _page);
    }
}

void DownloadsView::refreshMenu() {
    const bool anyQueued = _queue && !_queue->entries().empty();
    QList<QVariantMap> items;
    if (_queue && _queue->isPaused())
        items.append({{MenuItem::ID, MENU_RESUME},
                      {MenuItem::NAME, tr("Resume downloads")},
                      {MenuItem::DESCRIPTION, _queue->pauseReason()}});
    // The queue's own action: not on the Stored page, which lists what is on the device.
    if (_page == Page::Queue)
        items.append({{MenuItem::ID, MENU_CANCEL_ALL},
                      {MenuItem::NAME, tr("Cancel all")},
                      {MenuItem::DESCRIPTION, tr("Stop every download and empty the list")},
                      {MenuItem::ENABLED, anyQueued}});
    items.append({{MenuItem::ID, MENU_REMOVE_PLAYED},
                  {MenuItem::NAME, tr("Remove all played")},
                  {MenuItem::DESCRIPTION, tr("Free the room of recordings heard to the end")}});
    items.append({{MenuItem::ID, MENU_REMOVE_ALL},
                  {MenuItem::NAME, tr("Remove all")},
                  {MenuItem::DESCRIPTION, tr("Free the room of every stored recording")}});
    _cMenu->setMenuItems(items);
}

void DownloadsView::onMenuClosed() {
    // Null when the menu was closed without a choice.
    const MenuItemPtr item = _cMenu->selectedItem();
    if (!item)
        return;
    if (item->id() == MENU_RESUME && _queue)
        _queue->resume();
    else if (item->id() == MENU_CANCEL_ALL)
        cancelAll();
    else if (item->id() == MENU_REMOVE_PLAYED)
        removePlayed();
    else if (item->id() == MENU_REMOVE_ALL)
        removeAll();
}

void DownloadsView::fitRowMenu(int row) {
    if (_page != Page::Queue || !_queue)
        return;
    const DownloadQueue::Status status = _queue->status(uidOf(_list->itemAt(row)));
    QList<QVariantMap> items;
    if (status == DownloadQueue::Status::Failed)
        items.append({{"id", ROW_RETRY}, {"name", tr("Try again")}});
    if (status == DownloadQueue::Status::Queued)
        items.append({{"id", ROW_FIRST}, {"name", tr("Download First")}});
    items.append(
        {{"id", ROW_CANCEL},
         {"name", status == DownloadQueue::Status::Failed ? tr("Remove from list") : tr("Cancel Download")}});
    _list->setMenuItems(items);
}

void DownloadsView::onRowMenu(const LongPressMenuEvent& event) {
    // The uid is copied from the event before the selection is cleared, as the rest of the method
    // works with it alone.
    const std::string uid = uidOf(event.selectedItem);
    _list->clearItemSelection();
    if (uid.empty())
        return;
    // Remove is handled before the queue is tested, because stored recordings can be removed
    // without a queue.
    if (event.id == ROW_REMOVE) {
        removeOne(uid);
        return;
    }
    if (!_queue)
        return;
    if (event.id == ROW_RETRY)
        _queue->retry(uid);
    else if (event.id == ROW_FIRST)
        _queue->moveToHead(uid);
    else if (event.id == ROW_CANCEL)
        _queue->cancel(uid);
}

void DownloadsView::onRowTapped() {
    const std::string uid = uidOf(_list->selectedItem());
    _list->clearItemSelection();
    // A failed entry never opens the play screen from this page: the tap leads to the question
    // instead. On the Storage page the same recording opens as usual.
    if (_page == Page::Queue && _queue && _queue->status(uid) == DownloadQueue::Status::Failed) {
        // The row may not have room for the whole reason: the tap shows it, with the way out.
        AlertBox* box = show(
            AlertBox::Question(this, tr("%1\rTry the download again?").arg(queueText(uid)), nameOf(uid)));
        QPointer<DownloadsView> self(this);
        // The answer arrives later, so the queue is tested again; the QPointer is null if it was
        // destroyed while the question was open.
        connect(box, &AlertBox::closed, this, [self, box, uid] {
            if (self && self->_queue && box->Result() == AlertBox::YES)
                self->_queue->retry(uid);
        });
        return;
    }
    ViewNavigator::ViewFactory play = SermonsView::playScreen();
    // An empty uid, an unknown item, an unset play screen or a missing navigator ends the tap
    // quietly, before the busy box is shown, so the box cannot be left standing.
    const auto item = uid.empty() ? nullptr : ADM::instance().getEmpThree(uid);
    if (!item || !play || !navigator())
        return;
    _busyBox->show();
    _busyBox->raise();
    navigator()->pushView(std::move(play), data::Value(data::EntityPtr(item)), {});
}

void DownloadsView::cancelAll() {
    if (!_queue || _queue->entries().empty())
        return;
    const int count = int(_queue->entries().size());
    AlertBox* box = show(AlertBox::Question(
        this,
        tr("Cancel all downloads?\rDownloads in the list: %1. What arrived of them stays stored.").arg(count),
        tr("Cancel all")));
    QPointer<DownloadsView> self(this);
    connect(box, &AlertBox::closed, this, [self, box] {
        if (self && self->_queue && box->Result() == AlertBox::YES)
            self->_queue->cancelAll();
    });
}

} // namespace varelta
