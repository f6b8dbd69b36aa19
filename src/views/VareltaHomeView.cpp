#include "views/VareltaHomeView.h"

#include "components/BusyBox.h"
#include "data/Constraints.h"
#include "data/CriteriaQuery.h"
#include "dataobj/ADM.h"
#include "dataobj/entities/EmpThree.h"
#include "dataobj/entities/PlayHead.h"
#include "dataobj/entities/PlayItem.h"
#include "listening/ListeningSession.h"
#include "platform/Device.h"
#include "platform/PictureCache.h"
#include "ui/components/MenuList.h"
#include "ui/utils/Capabilities.h"
#include "ui/utils/UIManager.h"
#include "views/BookmarksView.h"
#include "views/DownloadsView.h"
#include "views/PlayHeadView.h"
#include "views/SermonsView.h"
#include "views/WelcomeView.h"

#include <QHash>
#include <QPainter>
#include <QVBoxLayout>

namespace varelta {

namespace {

const QString BACKGROUND_PICTURE = QStringLiteral(":/varelta/views/home_background.svg");

// The resume settings hold a uid; anything else (missing, empty) means there is nothing to resume.
std::optional<std::string> storedUid(const char* key) {
    const std::optional<std::string> value = ADM::instance().getParamValue(key);
    if (!value || value->empty())
        return std::nullopt;
    return value;
}

template <class T> std::shared_ptr<T> firstOf(const data::Value& result) {
    if (!result.is(data::Value::Kind::List) || result.asList().empty())
        return nullptr;
    const data::Value& first = result.asList().front();
    if (!first.is(data::Value::Kind::Entity))
        return nullptr;
    return std::dynamic_pointer_cast<T>(first.asEntity());
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// An error raised before the statement runs counts as the query's fault.
void run(const data::CriteriaQuery& query, const data::Responder& responder) {
    try {
        query.execute(&responder);
    } catch (...) {
        responder.reportFault(data::Fault::from(std::current_exception()));
    }
}

// Looks up the entity whose uid the resume setting `key` holds and puts it (or none, for a row that no
// longer exists) in `found`; `found` is left alone when nothing is stored. False when the query failed.
template <class T> bool queryStored(const char* key, const char* token, std::shared_ptr<T>& found) {
    const std::optional<std::string> uid = storedUid(key);
    if (!uid)
        return true;
    bool failed = false;
    data::Responder responder;
    responder.token = token;
    responder.result = [&found](const data::Value& result, const data::Value&) {
        found = firstOf<T>(result);
    };
    responder.fault = [&failed](const data::Fault&, const data::Value&) { failed = true; };
    data::CriteriaQuery query = ADM::DMan().getCriteriaQuery(T::entityClass());
    query.setConstraint(std::make_shared<data::EqConstraint>("uid", data::Value(*uid)));
    run(query, responder);
    return !failed;
}

} // namespace

VareltaHomeView::VareltaHomeView(QWidget* parent) : View(parent) {
    setTitle(tr(TITLE));

    _menu = new MenuList(this);
    _menu->setObjectName(QStringLiteral("menu"));
    // Rows let the picture show through a little; the text stays on a dark ground.
    _menu->setBackgroundColor(QColor(0, 0, 0, 150));
    // That ground is laid over the picture once, where the picture is kept (paintEvent), instead of
    // blended over the whole screen at every paint: the menu fills this screen, edge to edge.
    _menu->viewport()->setAutoFillBackground(false);
    _menu->setIconFunc([](const MenuItem& item) { return menuIcon(item); });
    connect(_menu, &MenuList::change, this, &VareltaHomeView::onMenuChange);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_menu);

    _busyBox = new BusyBox(this);
    _busyBox->setLabel(tr("Opening\u2026"));
    _busyBox->hide();
}

VareltaHomeView::~VareltaHomeView() = default;

QIcon VareltaHomeView::menuIcon(const MenuItem& item) {
    const QString id = item.id();
    if (id == INTRODUCTION)
        return UIManager::icon(UIManager::VR_ICON24);
    if (id == SERMONS || id == LETTERS || id == SAYINGS)
        return UIManager::icon(UIManager::PLAY_ICON24);
    if (id == PLAYLISTS || id == BOOKMARKS)
        return UIManager::icon(UIManager::FAVOURITE_ICON24);
    if (id == LAST_PLAYED_EMPTHREE || id == LAST_PLAYED_PLAYITEM)
        return UIManager::icon(UIManager::RESUME_ICON24);
    if (id == DOWNLOADS)
        return UIManager::icon(UIManager::DOWNLOAD_ICON24);
    return UIManager::icon(UIManager::BLANK_ICON24);
}

namespace {

QHash<QString, ViewNavigator::ViewFactory>& standIns() {
    static QHash<QString, ViewNavigator::ViewFactory> factories;
    return factories;
}

} // namespace

ViewNavigator::ViewFactory VareltaHomeView::screenFactory(const QString& screen) {
    if (auto it = standIns().constFind(screen); it != standIns().constEnd())
        return *it;
    // One line per screen that the menu opens.
    if (screen == WELCOME_SCREEN)
        return [] { return new WelcomeView; };
    if (screen == CATALOGUE_SCREEN)
        return [] { return new SermonsView; };
    if (screen == PLAYLISTS_SCREEN)
        return [] { return new PlayHeadView; };
    if (screen == DOWNLOADS_SCREEN)
        return [] { return new DownloadsView; };
    if (screen == BOOKMARKS_SCREEN)
        return [] { return new BookmarksView; };
    return {};
}

void VareltaHomeView::setScreenFactory(const QString& screen, ViewNavigator::ViewFactory factory) {
    if (factory)
        standIns().insert(screen, std::move(factory));
    else
        standIns().remove(screen);
}

void VareltaHomeView::resetScreenFactories() {
    standIns().clear();
}

void VareltaHomeView::setSession(ListeningSession* session) {
    if (isCreated() || !session)
        return;
    _session = session;
    // What sounds on behind the menu may change (continuous play, Next, the desktop's Play).
    connect(session, &ListeningSession::itemChanged, this, &VareltaHomeView::followSession);
    connect(session, &ListeningSession::stateChanged, this, &VareltaHomeView::followSession);
}

void VareltaHomeView::onCreationComplete() {
    // The play screen keeps the device awake; back here it may dim and lock again.
    if (!Capabilities::isWindows())
        Device::setIdleMode(IdleMode::Normal);
    _busyBox->hide();
    fillMenu();
}

void VareltaHomeView::fillMenu() {
    _menu->setMenuItemsArray({});
    _lastPlayItem.reset();
    _lastEmpThree.reset();
    buildMenu();
    // After a failed lookup of the playlist entry the database is not asked again.
    if (queryLastPlayItem())
        queryLastEmpThree();
    // Last, below the resume entries: a place to look after the queue, not a way to listen.
    _menu->addMenuItem(BOOKMARKS, tr("Bookmarks"), tr("Marked places and notes"), BOOKMARKS_SCREEN);
    _menu->addMenuItem(DOWNLOADS, tr("Downloads"), tr("Queue and storage"), DOWNLOADS_SCREEN);
}

std::shared_ptr<PlayItem> VareltaHomeView::sessionEntry() const {
    return _session && _session->hasItem() && _session->played() ? _session->entry() : nullptr;
}

std::shared_ptr<EmpThree> VareltaHomeView::sessionItem() const {
    return _session && _session->hasItem() && _session->played() && !_session->entry() ? _session->empThree()
                                                                                       : nullptr;
}

void VareltaHomeView::followSession() {
    if (!isCreated())
        return;
    // Rebuilt only when a resume entry would name something else.
    const auto entry = sessionEntry();
    const auto item = sessionItem();
    const bool entryMoved = entry && (!_lastPlayItem || _lastPlayItem->uid() != entry->uid());
    const bool itemMoved = item && (!_lastEmpThree || _lastEmpThree->uid() != item->uid());
    if (entryMoved || itemMoved)
        fillMenu();
}

void VareltaHomeView::buildMenu() {
    _menu->addMenuItem(INTRODUCTION, tr("Welcome"), tr("The Varelta"),
                       WELCOME_SCREEN);
    _menu->addMenuItem(SERMONS, tr("Sermons"), tr("Sermons of Ostrevan (A)"),
                       CATALOGUE_SCREEN);
    _menu->addMenuItem(LETTERS, tr("Letters"), tr("Letters of Ostrevan (A)"),
                       CATALOGUE_SCREEN);
    _menu->addMenuItem(SAYINGS, tr("Sayings"), tr("Sayings of Ostrevan (A)"),
                       CATALOGUE_SCREEN);
    _menu->addMenuItem(PLAYLISTS, tr("Playlists"), tr("Favorites"), PLAYLISTS_SCREEN);
}

bool VareltaHomeView::queryLastPlayItem() {
    // What the session plays is written to the setting only when it closes: it is the one to resume.
    if (auto playing = sessionEntry())
        _lastPlayItem = playing;
    else if (!queryStored(ADM::LAST_PLAYED_PLAYITEM_UID, "getLastPlayItem", _lastPlayItem))
        return false;
    // An entry that no longer exists (a deleted playlist entry) gives no resume entry.
    if (!_lastPlayItem)
        return true;
    const auto& item = _lastPlayItem->empThree();
    const auto& list = _lastPlayItem->playHead();
    if (item && item->hasFile())
        _menu->addMenuItem(LAST_PLAYED_PLAYITEM, tr("Resume Playlist"),
                           list ? qs(list->name()) : QString());
    return true;
}

void VareltaHomeView::queryLastEmpThree() {
    if (auto playing = sessionItem())
        _lastEmpThree = playing;
    else
        queryStored(ADM::LAST_PLAYED_EMPTHREE_UID, "getLastEmpThree", _lastEmpThree);
    if (_lastEmpThree && _lastEmpThree->hasFile())
        // Directly before "Playlists".
        _menu->addMenuItemAt(4, LAST_PLAYED_EMPTHREE, tr("Resume"), qs(_lastEmpThree->name()));
}

void VareltaHomeView::onMenuChange() {
    const MenuItemPtr item = _menu->selectedItem();
    if (!item)
        return;
    const QString id = item->id();
    const QString action = item->action().toString();
    if (id == LAST_PLAYED_EMPTHREE)
        open(CATALOGUE_SCREEN, data::Value(data::EntityPtr(_lastEmpThree)), {}, Transition::None);
    else if (id == LAST_PLAYED_PLAYITEM)
        open(PLAYLISTS_SCREEN, data::Value(data::EntityPtr(_lastPlayItem)), {}, Transition::None);
    else if (id == SERMONS)
        open(action, {}, "S", Transition::Default);
    else if (id == LETTERS)
        open(action, {}, "L", Transition::Default);
    else if (id == SAYINGS)
        open(action, {}, "Y", Transition::Default);
    else if (!action.isEmpty())
        open(action, {}, {}, Transition::Default);
    else
        _menu->clearMenuSelection();
}

void VareltaHomeView::open(const QString& screen, const data::Value& dataObject, const data::Value& context,
                           Transition transition) {
    ViewNavigator::ViewFactory factory = screenFactory(screen);
    if (!factory || !navigator()) {
        // A screen the program does not have yet: nothing happens, and the row is free to be tapped again.
        _menu->clearMenuSelection();
        return;
    }
    _busyBox->show();
    _busyBox->raise();
    navigator()->pushView(std::move(factory), dataObject, context, transition);
}

void VareltaHomeView::resizeEvent(QResizeEvent* event) {
    View::resizeEvent(event);
    _background = QPixmap();
}

void VareltaHomeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (_background.size() != size() * devicePixelRatioF()) {
        // Cover the whole screen, keeping the picture's proportions; the overflow is cut at the sides.
        // Kept from the last start at this size, so the first paint only reads it; the menu's
        // translucent ground is in it.
        _background =
            QPixmap::fromImage(PictureCache::picture(BACKGROUND_PICTURE, size() * devicePixelRatioF(),
                                                     PictureFit::Cover, Qt::black, _menu->backgroundColor()));
        _background.setDevicePixelRatio(devicePixelRatioF());
    }
    p.drawPixmap(0, 0, _background);
}

} // namespace varelta
