#include "listening/DownloadQueue.h"

#include "data/ProgressMark.h"
#include "dataobj/ADM.h"
#include "listening/Downloader.h"
#include "platform/FileSystem.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>
#include <mutex>

Q_LOGGING_CATEGORY(lcDownloadQueue, "varelta.downloadqueue")

namespace varelta {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Whether `free` bytes (-1: unknown) leave the margin once `need` more are stored. A size the
// system cannot tell does not stand in the way.
bool roomFor(qint64 free, std::int64_t need) {
    return free < 0 || double(free) >= DownloadQueue::MIN_FREE_MB * 1048576.0 + double(need);
}

// The downloader's words for a recording that found too little room: how a failure stored by an
// earlier run is known again.
bool lackedRoom(const QString& failure) {
    for (const QString& text :
         {Downloader::tr("Not enough storage space: the recording needs %1 MB more."),
          Downloader::tr("Not enough storage space: the recording is larger than the %1 MB that are free."),
          Downloader::tr("The recording could not be stored: the storage is full. It needs %1 MB more.")}) {
        QStringList parts = text.split(QStringLiteral("%1"));
        for (QString& part : parts)
            part = QRegularExpression::escape(part);
        if (QRegularExpression(QStringLiteral("^") + parts.join(QStringLiteral("\\d+")) + QStringLiteral("$"))
                .match(failure)
                .hasMatch())
            return true;
    }
    return false;
}

} // namespace

struct DownloadQueue::VacuumHook {
    std::mutex mutex;
    DownloadQueue* queue = nullptr; // none once the queue is on its way out
    std::shared_ptr<const data::BackgroundVacuum::Listener> listener;
};

DownloadQueue::DownloadQueue(QObject* parent) : QObject(parent) {
    _roomTimer.setInterval(ROOM_CHECK_MS);
    connect(&_roomTimer, &QTimer::timeout, this, &DownloadQueue::lookForRoom);
}

DownloadQueue::~DownloadQueue() {
    // The vacuum may be telling it just now; it posts nothing once this is done.
    if (_vacuumHook) {
        std::lock_guard lock(_vacuumHook->mutex);
        _vacuumHook->queue = nullptr;
    }
    // What arrived is committed; the stored queue lets the next start go on from there.
    for (Item& item : _items)
        if (item.downloader) {
            item.downloader->disconnect(this);
            item.downloader->unload();
        }
}

DownloadQueue::Items::iterator DownloadQueue::find(const std::string& uid) {
    return std::find_if(_items.begin(), _items.end(), [&](const Item& i) { return i.uid == uid; });
}

DownloadQueue::Items::const_iterator DownloadQueue::find(const std::string& uid) const {
    return std::find_if(_items.begin(), _items.end(), [&](const Item& i) { return i.uid == uid; });
}

void DownloadQueue::restore() {
    ADM& adm = ADM::instance();
    bool dropped = false;
    for (const DownloadQueueStore::Item& kept : adm.downloadQueue()) {
        if (find(kept.uid) != _items.end())
            continue;
        const auto item = adm.getEmpThree(kept.uid);
        // Finished before the queue was stored again, or gone from the catalogue.
        if (!item || item->hasFile()) {
            dropped = true;
            continue;
        }
        const RecordingStore::State state = adm.recordingState(kept.uid);
        _items.push_back({kept.uid, qs(kept.failure), nullptr, Downloader::percent(state.stored, state.expected),
                          false, state.stored, state.expected});
        // What it lacked is not stored: what is left of its length, when known, else the margin.
        if (lackedRoom(_items.back().failure))
            _items.back().roomNeeded = std::max<std::int64_t>(1, state.expected - state.stored);
    }
    if (dropped)
        store();
    emit listChanged();
    // Room may have come back while the program was not running.
    lookForRoom();
}

void DownloadQueue::enqueue(const std::vector<std::string>& uids) {
    ADM& adm = ADM::instance();
    std::vector<std::string> added;
    for (const std::string& uid : uids) {
        if (find(uid) != _items.end())
            continue;
        const auto item = adm.getEmpThree(uid);
        if (!item || item->hasFile())
            continue;
        const RecordingStore::State state = adm.recordingState(uid);
        _items.push_back({uid, {}, nullptr, Downloader::percent(state.stored, state.expected), false, state.stored,
                          state.expected});
        added.push_back(uid);
    }
    if (added.empty())
        return;
    store();
    for (const std::string& uid : added)
        emit entryChanged(qs(uid));
    emit listChanged();
    pump();
}

void DownloadQueue::downloadFirst(const std::string& uid) {
    downloadFirst(uid, nullptr);
}

void DownloadQueue::downloadFirst(const std::string& uid, Downloader* prepared) {
    if (prepared)
        prepared->setParent(this);
    auto it = find(uid);
    if (it == _items.end()) {
        const auto item = ADM::instance().getEmpThree(uid);
        if (!item || item->hasFile()) {
            if (prepared) {
                prepared->unload();
                prepared->deleteLater();
            }
            return;
        }
        const RecordingStore::State state = ADM::instance().recordingState(uid);
        _items.insert(_items.begin(), {uid, {}, nullptr, Downloader::percent(state.stored, state.expected), false,
                                       state.stored, state.expected});
    } else {
        Item moved = std::move(*it);
        _items.erase(it);
        moved.failure.clear();
        moved.roomNeeded = 0;
        _items.insert(_items.begin(), std::move(moved));
    }
    Item& head = _items.front();
    if (head.downloader) {
        // Already running: the one the caller made is not needed.
        if (prepared) {
            prepared->unload();
            prepared->deleteLater();
        }
        store();
        emit listChanged();
        return;
    }
    // Started now: the download started last waits again, just behind it.
    if (running() >= downloadsAtOnce()) {
        for (auto r = _items.rbegin(); r != _items.rend(); ++r)
            if (r->downloader && !r->checking) {
                stop(*r);
                emit entryChanged(qs(r->uid));
                break;
            }
    }
    emit listChanged();
    if (!start(uid, prepared))
        store();
    pump();
}

void DownloadQueue::moveToHead(const std::string& uid) {
    auto it = find(uid);
    if (it == _items.end() || it == _items.begin())
        return;
    Item moved = std::move(*it);
    _items.erase(it);
    _items.insert(_items.begin(), std::move(moved));
    store();
    emit listChanged();
}

void DownloadQueue::cancel(const std::string& uid) {
    remove(uid);
    // Its place may be free now.
    pump();
}

void DownloadQueue::cancelAll() {
    if (_items.empty())
        return;
    Items gone;
    gone.swap(_items);
    for (Item& item : gone)
        stop(item);
    store();
    for (const Item& item : gone)
        emit entryChanged(qs(item.uid));
    emit listChanged();
    watchRoom();
}

void DownloadQueue::retry(const std::string& uid) {
    auto it = find(uid);
    if (it == _items.end() || it->failure.isEmpty())
        return;
    Item moved = std::move(*it);
    _items.erase(it);
    moved.failure.clear();
    moved.roomNeeded = 0;
    _items.push_back(std::move(moved));
    store();
    emit entryChanged(qs(uid));
    emit listChanged();
    pump();
}

bool DownloadQueue::isPaused() const {
    return _paused;
}

QString DownloadQueue::pauseReason() const {
    return _paused ? _pauseReason : QString();
}

void DownloadQueue::resume() {
    if (!_paused)
        return;
    _paused = false;
    _pauseReason.clear();
    emit pausedChanged(false);
    pump();
}

void DownloadQueue::lookForRoom() {
    const qint64 free = FileSystem::freeSpace(ADM::instance().dataFolder());
    // What failed for want of room goes on with the rest, in its place, once it fits.
    std::vector<std::string> again;
    for (Item& item : _items)
        if (!item.downloader && !item.failure.isEmpty() && item.roomNeeded > 0 && roomFor(free, item.roomNeeded)) {
            item.failure.clear();
            item.roomNeeded = 0;
            again.push_back(item.uid);
        }
    if (!again.empty()) {
        qCInfo(lcDownloadQueue) << "room again for" << again.size() << "items that lacked it";
        store();
        for (const std::string& uid : again)
            emit entryChanged(qs(uid));
        emit listChanged();
    }
    if (_paused) {
        const auto next = std::find_if(_items.begin(), _items.end(),
                                       [](const Item& i) { return !i.downloader && i.failure.isEmpty(); });
        // What it knows of the next item's length; else the margin alone.
        const std::int64_t need =
            next == _items.end() || next->expected <= 0 ? 0 : std::max<std::int64_t>(0, next->expected - next->stored);
        if (roomFor(free, need)) {
            resume();
            return;
        }
    }
    pump();
}

bool DownloadQueue::waitsForRoom() const {
    return _paused || std::any_of(_items.begin(), _items.end(), [](const Item& i) {
               return !i.downloader && !i.failure.isEmpty() && i.roomNeeded > 0;
           });
}

void DownloadQueue::watchRoom() {
    if (!waitsForRoom()) {
        _roomTimer.stop();
        return;
    }
    if (!_vacuumHook) {
        // A removal's room is back once the vacuum is done: the queue looks then, not only at the
        // next tick.
        _vacuumHook = std::make_shared<VacuumHook>();
        _vacuumHook->queue = this;
        _vacuumHook->listener = std::make_shared<const data::BackgroundVacuum::Listener>(
            [weak = std::weak_ptr<VacuumHook>(_vacuumHook)] {
                const auto hook = weak.lock();
                if (!hook)
                    return;
                std::lock_guard lock(hook->mutex);
                if (DownloadQueue* queue = hook->queue)
                    QMetaObject::invokeMethod(queue, [queue] { queue->lookForRoom(); }, Qt::QueuedConnection);
            });
        ADM::instance().vacuum().addListener(_vacuumHook->listener);
    }
    if (!_roomTimer.isActive())
        _roomTimer.start();
}

void DownloadQueue::pause(const QString& reason) {
    if (_paused)
        return;
    _paused = true;
    _pauseReason = reason;
    qCInfo(lcDownloadQueue).noquote() << "paused:" << reason;
    emit pausedChanged(true);
}

DownloadQueue::Status DownloadQueue::status(const std::string& uid) const {
    return entry(uid).status;
}

DownloadQueue::Entry DownloadQueue::entry(const std::string& uid) const {
    const auto it = find(uid);
    if (it == _items.end()) {
        Entry none;
        none.uid = uid;
        return none;
    }
    return entryOf(*it);
}

DownloadQueue::Entry DownloadQueue::entryOf(const Item& item) const {
    Entry e;
    e.uid = item.uid;
    e.status = item.downloader         ? Status::Downloading
               : item.failure.isEmpty() ? Status::Queued
                                        : Status::Failed;
    e.percent = item.percent;
    e.stored = item.downloader ? item.downloader->storedBytes() : item.stored;
    e.expected = item.downloader ? item.downloader->expectedBytes() : item.expected;
    if (e.expected <= 0)
        e.expected = item.expected;
    e.failure = item.failure;
    e.retrying = item.downloader && item.retrying;
    e.checking = item.downloader && item.checking;
    return e;
}

std::vector<DownloadQueue::Entry> DownloadQueue::entries() const {
    std::vector<Entry> out;
    out.reserve(_items.size());
    for (const Status wanted : {Status::Downloading, Status::Queued, Status::Failed})
        for (const Item& item : _items) {
            Entry e = entryOf(item);
            if (e.status == wanted)
                out.push_back(std::move(e));
        }
    return out;
}

Downloader* DownloadQueue::downloader(const std::string& uid) const {
    const auto it = find(uid);
    return it == _items.end() ? nullptr : it->downloader;
}

void DownloadQueue::setRetryDelays(int firstMs, int maxMs) {
    _firstRetryMs = firstMs;
    _maxRetryMs = maxMs;
}

void DownloadQueue::setRoomCheckInterval(int ms) {
    _roomTimer.setInterval(ms);
}

int DownloadQueue::downloadsAtOnce() const {
    return ADM::instance().getParamValue(DOWNLOADS_AT_ONCE).value_or("1") == "2" ? 2 : 1;
}

int DownloadQueue::running() const {
    return int(std::count_if(_items.begin(), _items.end(), [](const Item& i) { return i.downloader && !i.checking; }));
}

void DownloadQueue::pump() {
    // Each turn starts, fails or drops one waiting item, so this ends.
    while (!_paused && running() < downloadsAtOnce()) {
        const auto next =
            std::find_if(_items.begin(), _items.end(), [](const Item& i) { return !i.downloader && i.failure.isEmpty(); });
        if (next == _items.end())
            break;
        // The same rule as a download asked for on the play screen.
        if (!roomFor(FileSystem::freeSpace(ADM::instance().dataFolder()), 0)) {
            pause(tr("Not enough storage space."));
            break;
        }
        start(next->uid);
    }
    watchRoom();
}

bool DownloadQueue::start(const std::string& uid, Downloader* prepared) {
    auto let = [prepared] {
        if (prepared) {
            prepared->unload();
            prepared->deleteLater();
        }
    };
    const auto it = find(uid);
    if (it == _items.end()) {
        let();
        return false;
    }
    const auto item = ADM::instance().getEmpThree(uid);
    if (!item || item->hasFile()) {
        let();
        remove(uid);
        return false;
    }
    if (item->download().empty()) {
        let();
        fail(uid, tr("This Sermon is not yet available for download."));
        return false;
    }
    Downloader* d = prepared;
    if (!d) {
        d = new Downloader(ADM::instance().downloadUrl(item->download()), this);
        if (_firstRetryMs > 0)
            d->setRetryDelays(_firstRetryMs, _maxRetryMs);
        d->setItem(item);
    }
    it->downloader = d;
    it->retrying = false;
    it->checking = false;
    it->percent = d->storedPercent();
    const QString key = qs(uid);
    connect(d, &Downloader::downloadProgress, this, [this, uid, key, d] {
        auto at = find(uid);
        if (at == _items.end())
            return;
        // The share stored: the downloader's first reports are signs of life with nothing stored.
        at->percent = d->storedPercent();
        at->retrying = false;
        emit entryChanged(key);
    });
    connect(d, &Downloader::downloadInterrupted, this, [this, uid, key, d] {
        auto at = find(uid);
        if (at == _items.end() || at->downloader != d)
            return;
        at->retrying = true;
        // A check that found the body cut short: it downloads again and takes its place again.
        at->checking = false;
        at->stored = d->storedBytes();
        emit entryChanged(key);
        // The downloader spaces its restarts; this only asks for the next one.
        d->load();
    });
    connect(d, &Downloader::bodyArrived, this, [this, uid, key, d] {
        auto at = find(uid);
        if (at == _items.end() || at->downloader != d)
            return;
        // Reading the body back takes a while; the next item's download need not wait for it.
        at->checking = true;
        if (d->expectedBytes() > 0)
            at->percent = 100;
        emit entryChanged(key);
        pump();
    });
    connect(d, &Downloader::downloadComplete, this, [this, uid] { finish(uid); });
    connect(d, &Downloader::downloadFailed, this, [this, uid](const QString& text) { fail(uid, text); });
    connect(d, &Downloader::loadError, this, [this, uid, key](const QString& text) {
        // The address cannot change: retrying cannot help.
        emit loadError(key, text);
        fail(uid, text);
    });
    store();
    emit entryChanged(key);
    d->load();
    return true;
}

void DownloadQueue::stop(Item& item) {
    Downloader* d = item.downloader;
    if (!d)
        return;
    item.downloader = nullptr;
    item.retrying = false;
    item.checking = false;
    item.stored = d->storedBytes();
    if (d->expectedBytes() > 0)
        item.expected = d->expectedBytes();
    d->disconnect(this);
    d->unload();
    // It may be inside its own notification.
    d->deleteLater();
}

void DownloadQueue::finish(const std::string& uid) {
    auto it = find(uid);
    if (it == _items.end())
        return;
    stop(*it);
    _items.erase(it);
    store();
    const QString key = qs(uid);
    emit entryChanged(key);
    emit listChanged();
    emit stored(key);
    pump();
}

void DownloadQueue::fail(const std::string& uid, const QString& reason) {
    auto it = find(uid);
    if (it == _items.end())
        return;
    // Asked before the downloader goes: only it knows whether the recording found too little room.
    it->roomNeeded = it->downloader ? it->downloader->roomNeeded() : 0;
    stop(*it);
    it->failure = reason.isEmpty() ? tr("The recording could not be stored.") : reason;
    const QString failure = it->failure;
    store();
    const QString key = qs(uid);
    emit entryChanged(key);
    emit listChanged();
    emit failed(key, failure);
    pump();
}

void DownloadQueue::remove(const std::string& uid) {
    auto it = find(uid);
    if (it == _items.end())
        return;
    stop(*it);
    _items.erase(it);
    store();
    emit entryChanged(qs(uid));
    emit listChanged();
}

void DownloadQueue::store() {
    std::vector<DownloadQueueStore::Item> rows;
    rows.reserve(_items.size());
    for (const Item& item : _items)
        rows.push_back({item.uid, item.failure.toStdString()});
    // An item that starts changes nothing stored: the commit, and its wait for the piece writer's
    // lock, would only delay its first bytes.
    const QString file = ADM::instance().databasePath();
    if (!_storedTo.isEmpty() && file == _storedTo && rows == _storedRows)
        return;
    // Each side of the commit: a kill before it leaves the queue stored before, one after it this one.
    data::ProgressMark::mark("queue-storing", static_cast<long long>(rows.size()));
    if (!ADM::instance().storeDownloadQueue(rows)) {
        qCWarning(lcDownloadQueue) << "the download queue could not be stored";
        _storedTo.clear();
    } else {
        data::ProgressMark::mark("queue-stored", static_cast<long long>(rows.size()));
        _storedRows = std::move(rows);
        _storedTo = file;
    }
}

} // namespace varelta
