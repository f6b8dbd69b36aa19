#include "listening/Downloader.h"

#include "data/ProgressMark.h"
#include "data/SQLManager.h"
#include "dataobj/ADM.h"
#include "listening/FollowingScan.h"
#include "listening/PieceWriter.h"
#include "listening/RecordingDigest.h"
#include "listening/StoredSound.h"
#include "platform/FileSystem.h"
#include "platform/audio/Mp3Sound.h"
#include "platform/network/HttpDownload.h"
#include "platform/network/ReachabilityMonitor.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

Q_LOGGING_CATEGORY(lcDownloader, "varelta.downloader")

namespace varelta {

Downloader::Downloader(const QString& url, QObject* parent)
    : Downloader(url, ADM::instance().probeAddress(), parent) {}

Downloader::Downloader(const QString& url, const QString& probeAddress, QObject* parent)
    : QObject(parent), _url(url), _interfaces(&NetworkInterfaces::list) {
    if (!url.isEmpty()) {
        _request = new HttpDownload(QUrl(url), this);
        connect(_request, &HttpDownload::opened, this, [this] { emit downloadProgress(qMax(10, storedPercent())); });
        connect(_request, &HttpDownload::responded, this, [this] {
            noteTotal();
            emit downloadProgress(qMax(20, storedPercent()));
        });
        connect(_request, &HttpDownload::restartedFromZero, this, &Downloader::restartStore);
        connect(_request, &HttpDownload::dataReceived, this, &Downloader::take);
        connect(_request, &HttpDownload::progressed, this, [this](qint64 loaded, qint64 total) {
            // Only an attempt that gets further than any before it shows the connection works again;
            // one that starts from zero each time must not undo the spacing.
            if (loaded > _bestStored) {
                _bestStored = loaded;
                _retryDelay = _firstRetryDelay;
            }
            emit downloadProgress(percent(loaded, total));
        });
        connect(_request, &HttpDownload::completed, this, &Downloader::finish);
        connect(_request, &HttpDownload::interrupted, this, [this](const QString& reason) {
            if (!flush())
                return;
            // The owner may look at what is stored: all that arrived is, once it is told.
            if (_writer)
                _writer->waitDrained();
            interrupt(reason);
        });
        connect(_request, &HttpDownload::refused, this, [this](const QString& reason) {
            qCInfo(lcDownloader).noquote() << "refused:" << reason;
            const int status = _request->lastStatus();
            const qint64 total = _request->total();
            const qint64 received = _request->received();
            const qint64 free = storageLimit() - received;
            QString text;
            if (_request->refusal() == HttpDownload::Refusal::RedirectLoop)
                text = tr("The server sends this recording round in circles.");
            else if (status == 404 || status == 410)
                text = tr("This recording is not on the server.");
            else if (total > MAX_RECORDING_BYTES || received >= MAX_RECORDING_BYTES)
                text = tr("This recording is too large to be stored.");
            else if (total > 0) {
                text = tr("Not enough storage space: the recording needs %1 MB more.")
                           .arg(qMax<qint64>(1, (total - received - free + (1 << 20) - 1) >> 20));
                _roomNeeded = total; // its pieces go: all of it must fit
            } else {
                text = tr("Not enough storage space: the recording is larger than the %1 MB that are free.")
                           .arg(qMax<qint64>(0, free) >> 20);
                _roomNeeded = received + 1;
            }
            // Part of something that cannot be stored is of no use: its pieces go, and their room
            // goes back to the volume now, not at the next start.
            clearPending();
            if (_writer && received > 0)
                _writer->restart(_item->uid(), 0, {});
            if (_writer) {
                _writer->waitDrained();
                ADM::instance().giveRoomBack();
            }
            _request->clear();
            fail(text);
        });
    }
    _retryTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; a server's "wait this long" is meant in full.
    _retryTimer.setTimerType(Qt::PreciseTimer);
    connect(&_retryTimer, &QTimer::timeout, this, &Downloader::issue);
    _flushTimer.setInterval(FLUSH_INTERVAL_MS);
    connect(&_flushTimer, &QTimer::timeout, this, [this] { flush(); });

    _monitor = new ReachabilityMonitor(QUrl(probeAddress), this);
    connect(_monitor, &ReachabilityMonitor::statusChanged, this, &Downloader::onReachability);
    _monitor->start();
}

Downloader::~Downloader() {
    flush();
}

void Downloader::setItem(std::shared_ptr<EmpThree> item) {
    // What a writer of an earlier item still holds is written before this one's state is read.
    delete _writer;
    _writer = nullptr;
    _item = std::move(item);
    clearPending();
    _storeFailed = false;
    if (!_item || !_request)
        return;
    _writer = new PieceWriter(ADM::instance().databasePath(), this);
    connect(_writer, &PieceWriter::failed, this, &Downloader::onWriteFailed);
    connect(_writer, &PieceWriter::committed, this, &Downloader::storedUpTo);
    // The body is read again once the writer has caught up.
    connect(_writer, &PieceWriter::written, this, [this] {
        if (_request && _request->isHeld() && _writer->queuedBytes() <= MAX_QUEUED_BYTES / 2)
            _request->hold(false);
    });
    connect(_writer, &PieceWriter::drained, this, [this](quint64 token) {
        if (token == _checkRun && _isDownloading)
            check();
    });
    resumeFromStore();
    _bestStored = _request->received();
}

bool Downloader::resumeFromStore() {
    // Bytes not handed to the writer are not stored: the request asks for them again.
    clearPending();
    const PieceWriter::ResumePoint stored = _writer->resumePoint(_item->uid(), HttpDownload::RESUME_CHECK_BYTES);
    if (stored.readFailed) {
        _request->clear();
        return false;
    }
    // Pieces with a gap or an overlap between them, or more than the whole, are no start of the
    // body: the next answer is the whole, and its start replaces them.
    if (!stored.consecutive || (stored.expected > 0 && stored.bytes > stored.expected))
        _request->clear();
    else
        _request->setResume(stored.bytes, stored.validator, stored.expected, stored.tail);
    _announced = stored.expected;
    return true;
}

int Downloader::storedPercent() const {
    return _request ? percent(_request->received(), _request->total()) : 0;
}

qint64 Downloader::storedBytes() const {
    return _request ? _request->received() : 0;
}

qint64 Downloader::expectedBytes() const {
    return _request ? qMax<qint64>(0, _request->total()) : 0;
}

void Downloader::load() {
    ++_checkRun;
    setDownloading(true);
    if (!_request)
        return;
    flush();
    _request->abort();
    if (_interrupted) {
        // The owner restarts at once after each interruption; the wait lives here. A server that
        // said how long to wait is given that time (bounded).
        _retryTimer.start(qMax(_retryDelay, _request->retryAfterMs()));
        _retryDelay = qMin(_retryDelay * 2, _maxRetryDelay);
        return;
    }
    issue();
}

void Downloader::issue() {
    _retryTimer.stop();
    _interrupted = false;
    _storeFailed = false;
    _roomNeeded = 0;
    // What is stored now, which another writer may have changed since the last request.
    if (_writer && !resumeFromStore()) {
        fail(tr("The recording could not be stored."));
        return;
    }
    _request->setLimit(storageLimit());
    const QString error = _request->start();
    if (!error.isEmpty()) {
        qCWarning(lcDownloader).noquote() << "Load Error:" << error;
        // The address cannot change, so this comes once per request of the owner, not per retry.
        emit loadError(error);
    } else {
        _flushTimer.start();
    }
}

qint64 Downloader::storageLimit() const {
    // What is stored already stays; the rest must fit on the volume.
    const qint64 free = FileSystem::freeSpace(ADM::instance().dataFolder());
    const qint64 room = free < 0 ? MAX_RECORDING_BYTES : _request->received() + _pendingBytes + free;
    return qMin(room, MAX_RECORDING_BYTES);
}

void Downloader::noteTotal() {
    // A part's Content-Range (or a 416's) may name another whole length than the first answer
    // did: the recording is complete at the length now announced.
    if (_writer && _item && _request->total() > 0 && _request->total() != _announced) {
        _announced = _request->total();
        _writer->announce(_item->uid(), _announced);
    }
}

void Downloader::restartStore(qint64 total, const QByteArray& validator) {
    clearPending();
    _announced = total;
    if (_writer)
        _writer->restart(_item->uid(), total, validator.toStdString());
}

void Downloader::clearPending() {
    _chunks.clear();
    _chunkSkip = 0;
    _pendingBytes = 0;
}

void Downloader::take(const QByteArray& bytes) {
    if (_storeFailed || bytes.isEmpty())
        return;
    if (_pendingBytes == 0)
        _pendingAt = _request->received() - bytes.size();
    // Kept as received: the writer's thread joins them into pieces, not this one.
    _chunks.append(bytes);
    _pendingBytes += bytes.size();
    // The recording's first bytes are committed in small pieces: a listener who plays it as it
    // arrives hears it as soon as they are stored, not after a whole piece or the flush interval.
    const bool early = _pendingAt < EARLY_BYTES;
    if (_pendingBytes >= qint64(RecordingStore::PIECE_BYTES) || (early && _pendingBytes >= EARLY_PIECE_BYTES))
        handOver(!early);
}

void Downloader::handOver(bool wholePiecesOnly) {
    if (!_writer) {
        // No item to store them for.
        clearPending();
        return;
    }
    const qint64 piece = qint64(RecordingStore::PIECE_BYTES);
    while (_pendingBytes >= piece || (!wholePiecesOnly && _pendingBytes > 0)) {
        const qint64 size = qMin(piece, _pendingBytes);
        const qsizetype skip = _chunkSkip;
        QList<QByteArray> parts;
        for (qint64 left = size; left > 0;) {
            const QByteArray& first = _chunks.front();
            const qint64 there = first.size() - _chunkSkip;
            parts.append(first);
            if (there <= left) {
                left -= there;
                _chunks.pop_front();
                _chunkSkip = 0;
            } else {
                _chunkSkip += qsizetype(left);
                left = 0;
            }
        }
        _writer->append(_item->uid(), _pendingAt, std::move(parts), skip, size);
        _pendingAt += size;
        _pendingBytes -= size;
    }
    // A network faster than the disk waits, instead of piling the recording up in memory.
    if (_writer->queuedBytes() > MAX_QUEUED_BYTES)
        _request->hold(true);
}

bool Downloader::flush() {
    if (_storeFailed)
        return false;
    if (_pendingBytes == 0)
        return true;
    // Handed to the writer in pieces of at most PIECE_BYTES, each committed on its own.
    handOver(false);
    return true;
}

void Downloader::onWriteFailed(PieceWriter::Failure why) {
    if (_storeFailed || !_item)
        return;
    if (why == PieceWriter::Failure::Conflict) {
        // Another writer stored this part of the recording first, or started it again: this
        // download goes on from what is stored now (its next request reads it), unless it waits
        // for one already.
        if (!_isDownloading || _retryTimer.isActive())
            return;
        clearPending();
        ++_checkRun;
        _request->abort();
        interrupt(QStringLiteral("another writer stored this part of the recording"));
        return;
    }
    // What reached the disk stays; the next attempt asks for the rest of it.
    clearPending();
    const bool diskFull = why == PieceWriter::Failure::DiskFull;
    const RecordingStore::State state = ADM::instance().recordingState(_item->uid());
    _request->setResume(state.stored, _request->validator(), _request->total(), {});
    _roomNeeded = diskFull ? qMax<qint64>(1, _request->total() - state.stored) : 0;
    fail(diskFull ? tr("The recording could not be stored: the storage is full. It needs %1 MB more.")
                        .arg(qMax<qint64>(1, (_request->total() - state.stored + (1 << 20) - 1) >> 20))
                  : tr("The recording could not be stored."));
}

void Downloader::finish() {
    if (!flush())
        return;
    noteTotal();
    _flushTimer.stop();
    if (!_item || !_writer) {
        fail(tr("The recording could not be stored."));
        return;
    }
    // Once every piece is on the disk.
    _writer->drain(++_checkRun);
    emit bodyArrived();
}

void Downloader::check() {
    // The scan that followed the pieces knows where the frames lie (so a play does not scan);
    // without one the whole recording is read once: seconds for a large one. Either way on a
    // thread and connection of their own.
    const std::string path = ADM::instance().databasePath().toStdString();
    const std::string uid = _item->uid();
    const quint64 run = _checkRun;
    const qint64 stored = _request->received();
    std::shared_ptr<FollowingScan> following = _writer->takeFollowingScan(uid);
    // Every piece is committed; nothing is marked yet.
    data::ProgressMark::mark("check-started", stored);
    QPointer<Downloader> self(this);
    QThreadPool::globalInstance()->start([self, path, uid, run, stored, following = std::move(following)] {
        const std::optional<Mp3Sound::Scan> followed = following ? following->finish(stored) : std::nullopt;
        if (!followed)
            qCInfo(lcDownloader) << "no scan followed the pieces: the closing check scans the stored whole";
        Check check = checkStored(path, uid, followed);
        QMetaObject::invokeMethod(qApp, [self, run, check = std::move(check)] {
            if (self && self->_checkRun == run)
                self->onChecked(check);
        }, Qt::QueuedConnection);
    });
}

Downloader::Check Downloader::checkStored(const std::string& path, const std::string& uid,
                                          const std::optional<Mp3Sound::Scan>& followed) {
    Check check;
    try {
        data::SQLManager reader("recording", path, false, {}, data::OpenMode::ExistingOnly);
        check.state = RecordingStore(reader).state(uid);
        // With the followed scan only the first frames and the last are read.
        const std::shared_ptr<Mp3Sound> sound = Mp3Sound::load(RecordingStore(reader).source(uid), followed);
        if (!sound)
            return check;
        check.decodes = true;
        check.wholeFrame = sound->endsOnWholeFrame();
        check.scan = storedScan(sound->scan());
    } catch (const std::exception& e) {
        check.readError = true;
        qCWarning(lcDownloader) << "reading the stored recording back failed:" << e.what();
    }
    return check;
}

void Downloader::onChecked(const Check& check) {
    if (!_isDownloading || !_item)
        return; // cancelled meanwhile: what is stored stays for the next attempt
    ADM& adm = ADM::instance();
    if (check.readError) {
        fail(tr("The recording could not be stored."));
        return;
    }
    // Another writer changed the pieces meanwhile: what is stored is not this body. The next
    // request goes on from what is stored, or starts from nothing when that is no start of it.
    if (check.state.expected > 0 && check.state.stored != check.state.expected) {
        interrupt(QStringLiteral("%1 bytes are stored, not the %2 announced").arg(check.state.stored).arg(check.state.expected));
        return;
    }
    // A page of the server's, or anything else that is no recording, is not kept.
    if (!check.decodes) {
        adm.restartRecording(_item->uid(), 0, {});
        adm.giveRoomBack();
        _request->clear();
        fail(tr("The server did not send a recording."));
        return;
    }
    // Without a length the end of the connection is the only end there is: a last frame cut
    // short means the connection dropped, not that the recording ended.
    if (_request->total() <= 0 && !check.wholeFrame) {
        interrupt(QStringLiteral("the body without a length ends inside a frame"));
        return;
    }
    // A body of the right length may still be another's: where the catalogue knows the item's
    // recording, the stored bytes must be exactly those.
    if (const auto known = adm.knownSource(_item->uid());
        known && !RecordingDigest::matches(_writer->digest(_item->uid()), known->length,
                                           QByteArray::fromStdString(known->sha256))) {
        adm.restartRecording(_item->uid(), 0, {});
        adm.giveRoomBack();
        _request->clear();
        fail(tr("The server did not send this recording."));
        return;
    }
    // The last moment before the item is marked, and the first after.
    data::ProgressMark::mark("recording-checked", _request->received());
    if (!adm.completeRecording(_item, check.scan)) {
        // Refused because the pieces are not the announced whole (another writer's doing) or
        // because the database failed.
        const RecordingStore::State state = adm.recordingState(_item->uid());
        if (state.expected > 0 && state.stored != state.expected) {
            interrupt(QStringLiteral("the stored bytes are not the announced whole"));
            return;
        }
        fail(tr("The recording could not be stored."));
        return;
    }
    data::ProgressMark::mark("recording-marked", _request->received());
    _interrupted = false;
    _retryDelay = _firstRetryDelay;
    emit downloadComplete();
    setDownloading(false);
}

void Downloader::fail(const QString& text) {
    // The owner may look at what is stored once it is told: the writer finishes first.
    if (_writer)
        _writer->waitDrained();
    _storeFailed = true;
    _retryTimer.stop();
    _flushTimer.stop();
    _interrupted = false;
    if (_request)
        _request->abort();
    setDownloading(false);
    qCWarning(lcDownloader).noquote() << "download failed:" << text;
    emit downloadFailed(text);
}

void Downloader::cancel() {
    ++_checkRun;
    _retryTimer.stop();
    _flushTimer.stop();
    _interrupted = false;
    flush();
    if (_request)
        _request->abort();
    setDownloading(false);
}

void Downloader::unload() {
    _monitor->stop();
    cancel();
}

void Downloader::interrupt(const QString& reason) {
    _flushTimer.stop();
    _interrupted = true;
    emit downloadInterrupted();
    // "error IO" would repeat for every failed attempt for as long as the failure lasts, and the
    // owner already says "Connection Interrupted": it goes to the log only.
    qCInfo(lcDownloader).noquote() << "error IO:" << reason;
}

void Downloader::onReachability(bool available) {
    if (_internetConnected != available) {
        _internetConnected = available;
        emit internetConnectedChanged(available);
    }
    if (!available && _isDownloading) {
        flush();
        if (_request)
            _request->abort();
        _retryTimer.stop();
        interrupt(QStringLiteral("the internet cannot be reached"));
    }
}

QString Downloader::connectionType() const {
    return connectionTypeOf(_interfaces ? _interfaces() : QList<NetworkInterfaceInfo>{});
}

QString Downloader::connectionTypeOf(const QList<NetworkInterfaceInfo>& interfaces) {
    for (const auto& iface : interfaces) {
        if (!iface.active)
            continue;
        const QString name = iface.name.toLower();
        if (name == QLatin1String("wifi"))
            return QStringLiteral("WIFI");
        if (name == QLatin1String("mobile"))
            return QStringLiteral("MOBILE");
    }
    return {};
}

int Downloader::percent(qint64 loaded, qint64 total) {
    if (total <= 0)
        return 0;
    return static_cast<int>(loaded * 100 / total);
}

void Downloader::setRetryDelays(int firstMs, int maxMs) {
    _firstRetryDelay = firstMs;
    _maxRetryDelay = maxMs;
    _retryDelay = firstMs;
}

void Downloader::setStallTimeout(int ms) {
    if (_request)
        _request->setStallTimeout(ms);
}

void Downloader::setDownloading(bool downloading) {
    if (_isDownloading == downloading)
        return;
    _isDownloading = downloading;
    emit isDownloadingChanged(downloading);
}

} // namespace varelta
