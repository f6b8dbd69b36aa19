#include "views/SermonsView.h"

#include "components/BusyBox.h"
#include "data/Constraints.h"
#include "dataobj/ADM.h"
#include "dataobj/entities/EmpThree.h"
#include "listening/DownloadQueue.h"
#include "ui/alert/AlertBox.h"
#include "ui/callout/CalloutMenuButton.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/ItemList.h"
#include "ui/components/MenuList.h"
#include "ui/utils/ByteSize.h"
#include "ui/utils/UIManager.h"
#include "views/AddToPlaylist.h"
#include "views/DownloadAll.h"
#include "views/PlaySermonView.h"
#include "views/RowStateIcon.h"

#include <QPointer>

namespace varelta {

namespace {

// One factory shared by all instances, empty until setPlayScreen fills it; an empty one means the
// regular play screen.
ViewNavigator::ViewFactory& standIn() {
    static ViewNavigator::ViewFactory factory;
    return factory;
}

// Null for a value that is no entity as well as for an entity of another class, so callers need a
// single null test.
std::shared_ptr<EmpThree> empThreeOf(const data::Value& value) {
    return value.is(data::Value::Kind::Entity) ? std::dynamic_pointer_cast<EmpThree>(value.asEntity())
                                               : nullptr;
}

QString titleFor(const std::string& type) {
    if (type == "L")
        return SermonsView::tr("Letters");
    if (type == "Y")
        return SermonsView::tr("Sayings");
    return SermonsView::tr("Sermons");
}

} // namespace

SermonsView::SermonsView(QWidget* parent) : ListUI(parent) {
    setClassObj(EmpThree::entityClass());
    setNameField(QStringLiteral("name"));
    setDescField(QStringLiteral("title"));
    // The parts of one number follow each other in order, not in the order they were stored.
    setSortFields(QStringLiteral("seq,part"));
    setNumericSortFields(QStringLiteral("seq,part"));
    setSearchFields(QStringLiteral("seq,name,title"));
    setIconFunc([this](const data::Value& item) { return RowStateIcon::of(empThreeOf(item).get(), _queue); });
    itemListUI()->setStateTextFunc(
        [this](const data::Value& item) { return RowStateIcon::text(empThreeOf(item).get(), _queue); });
    setCanAdd(false);
    setCanSearch(true);
    // The catalogue is read-only: no edit or delete; a recording can be fetched or removed, and the
    // item put into a playlist.
    itemListUI()->setHasMenu(true);
    connect(itemListUI(), &ItemList::menuAboutToOpen, this, &SermonsView::fitRowMenu);
    setCoveredPolicy(CoveredPolicy::KeepAlive);
    connect(this, &ListUI::rowSelected, this, &SermonsView::onRowSelected);

    _cMenu = DownloadAll::menuButton(this, tr("Every item listed, to listen offline"), [this] { downloadAll(); });
}

void SermonsView::onCreationComplete() {
    ListUI::onCreationComplete();
    setActionContent(QList<QWidget*>{butSearch(), _cMenu});
}

DownloadQueue* SermonsView::queue() const {
    return _queue;
}

void SermonsView::setQueue(DownloadQueue* queue) {
    // Otherwise onStored would still run for a replaced queue, and would run twice per recording
    // if the same queue were set again.
    if (_queue)
        _queue->disconnect(this);
    _queue = queue;
    if (!_queue)
        return;
    // The rows show only what is on screen: a repaint of the visible ones follows every change.
    connect(_queue, &DownloadQueue::entryChanged, itemListUI()->viewport(), qOverload<>(&QWidget::update));
    connect(_queue, &DownloadQueue::stored, this, &SermonsView::onStored);
}

// The rows hold item objects of their own, so each is told of the uid before the repaint asks it
// again whether it has a file.
void SermonsView::onStored(const QString& uid) {
    for (const data::Value& row : items())
        DownloadAll::takeStored(empThreeOf(row).get(), uid);
    itemListUI()->viewport()->update();
}

DownloadAll* SermonsView::downloadAll() {
    std::vector<std::shared_ptr<EmpThree>> listed;
    for (const data::Value& row : items())
        if (auto item = empThreeOf(row))
            listed.push_back(std::move(item));
    DownloadAll* run = DownloadAll::start(this, _queue, listed);
    if (!run)
        AlertBox::Show(this, tr("Downloads cannot be started here."), tr("Download all"));
    return run;
}

// Looks at the file alone: an item queued or downloading still gets the download icon here, unlike
// in the rows.
QIcon SermonsView::sermonIcon(const data::Value& item) {
    const auto e = empThreeOf(item);
    return UIManager::icon(e && e->hasFile() ? UIManager::PLAY_ICON24 : UIManager::DOWNLOAD_ICON24);
}

ViewNavigator::ViewFactory SermonsView::playScreen() {
    if (standIn())
        return standIn();
    return [] { return new PlaySermonView; };
}

// An empty factory brings back the regular play screen.
void SermonsView::setPlayScreen(ViewNavigator::ViewFactory factory) {
    standIn() = std::move(factory);
}

void SermonsView::onAddedToDisplay() {
    ListUI::onAddedToDisplay();
    // Tested before the first-arrival check, because a return from playing has to refresh the rows
    // although the view has long arrived.
    if (navigator() && navigator()->poppedViewReturnedValue().toString() ==
                           PlaySermonView::BACK_FROM_PLAYING.toStdString()) {
        // Back from playing: the rows and the scroll position stay, no row is left highlighted, and
        // a recording stored meanwhile changes its icon.
        itemListUI()->clearItemSelection();
        itemListUI()->viewport()->update();
        return;
    }
    // The type and the resume jump belong to the first arrival only.
    if (_arrived)
        return;
    _arrived = true;
    // A context of "L" limits the list to that type and titles it Letters.
    if (!context().isNone()) {
        constraints().push_back(std::make_shared<data::EqConstraint>("type", context()));
        setTitle(titleFor(context().toString()));
    }
    // An item handed in sets the type in the same way, and its title wins if a context came too.
    // It is opened at once only when its recording is stored; otherwise the list just shows its
    // type.
    if (const auto item = empThreeOf(data())) {
        constraints().push_back(std::make_shared<data::EqConstraint>("type", data::Value(item->type())));
        setTitle(titleFor(item->type()));
        if (item->hasFile())
            openItem(item, Transition::None);
    }
}

bool SermonsView::queuedOrRunning(const std::string& uid) const {
    if (!_queue)
        return false;
    const DownloadQueue::Status status = _queue->status(uid);
    return status == DownloadQueue::Status::Queued || status == DownloadQueue::Status::Downloading;
}

void SermonsView::fitRowMenu(int row) {
    const auto item = empThreeOf(itemListUI()->itemAt(row));
    QList<QVariantMap> entries;
    if (item && item->hasFile())
        entries.append({{"id", MENU_REMOVE}, {"name", tr("Remove download")}});
    else if (item && !queuedOrRunning(item->uid()))
        entries.append({{"id", MENU_DOWNLOAD}, {"name", tr("Download")}});
    entries.append({{"id", MENU_ADD_TO_PLAYLIST}, {"name", tr("Add to playlist\u2026")}});
    itemListUI()->setMenuItems(entries);
}

void SermonsView::longPressMenuItemSelected(const LongPressMenuEvent& event) {
    const auto item = empThreeOf(event.selectedItem);
    if (!item)
        return;
    if (event.id == MENU_ADD_TO_PLAYLIST)
        AddToPlaylist::start(this, item);
    else if (event.id == MENU_DOWNLOAD && !item->hasFile())
        DownloadAll::start(this, _queue, {item});
    else if (event.id == MENU_REMOVE && item->hasFile())
        confirmRemove(item);
}

void SermonsView::confirmRemove(const std::shared_ptr<EmpThree>& item) {
    AlertBox* box = AlertBox::Question(
        this,
        tr("Remove the recording of %1 from the device?\rIt frees %2. The place where it resumes is kept.")
            .arg(QString::fromStdString(item->name()),
                 ByteSize::text(ADM::instance().recordingState(item->uid()).stored)),
        tr("Remove download"));
    QPointer<SermonsView> self(this);
    connect(box, &AlertBox::closed, this, [self, box, item] {
        if (!self || box->Result() != AlertBox::YES)
            return;
        if (!ADM::instance().resetEmpThree(item)) {
            AlertBox::Show(self, tr("The recording could not be removed."), tr("Remove download"));
            return;
        }
        // The row's icon follows.
        self->itemListUI()->viewport()->update();
    });
}

void SermonsView::onActivated() {
    ListUI::onActivated();
    // Counterpart of openItem, which shows the busy box before it pushes the play screen.
    busyBox()->hide();
}

void SermonsView::onRowSelected(const data::Value& item) {
    const auto e = empThreeOf(item);
    if (!e)
        return;
    // Read before the selection is cleared below, which would lose the index.
    _tappedRow = itemListUI()->selectedIndex();
    openItem(e);
    // The same row can be tapped again after the return.
    itemListUI()->clearItemSelection();
}

void SermonsView::openItem(const std::shared_ptr<EmpThree>& item, Transition transition) {
    ViewNavigator::ViewFactory play = playScreen();
    // Checked before the busy box is shown: with nothing pushed, no later activation would come to
    // hide it.
    if (!play || !navigator() || !item)
        return;
    busyBox()->show();
    busyBox()->raise();
    navigator()->pushView(std::move(play), data::Value(data::EntityPtr(item)), {}, transition);
}

} // namespace varelta
