#include "listening/PieceWriter.h"

#include "data/DbError.h"
#include "data/ProgressMark.h"
#include "data/SQLManager.h"
#include "dataobj/entities/RecordingSources.h"
#include "dataobj/entities/RecordingStore.h"
#include "listening/FollowingScan.h"
#include "listening/RecordingDigest.h"
#include "platform/FreedMemory.h"

#include <QLoggingCategory>

#include <cstring>

Q_LOGGING_CATEGORY(lcPieces, "varelta.downloader.pieces")

namespace varelta {

using Failure = PieceWriter::Failure;

namespace {

// The piece the chunks hold: shared with the first when it is all of it, else copied once into a
// block of its own.
data::Blob joined(const QList<QByteArray>& chunks, qsizetype skip, qint64 size) {
    if (chunks.size() == 1 && skip == 0 && chunks.front().size() == size) {
        auto owner = std::make_shared<const QByteArray>(chunks.front());
        return data::Blob(owner, reinterpret_cast<const std::byte*>(owner->constData()), std::size_t(size));
    }
    return data::Blob::filledBy(std::size_t(size), [&](std::byte* into) {
        qint64 at = 0;
        for (qsizetype i = 0; i < chunks.size() && at < size; ++i) {
            const qsizetype from = i == 0 ? skip : 0;
            const qint64 n = qMin<qint64>(chunks[i].size() - from, size - at);
            std::memcpy(into + at, chunks[i].constData() + from, std::size_t(n));
            at += n;
        }
    });
}

} // namespace

class PieceWriter::Worker : public QObject {
public:
    explicit Worker(std::string path) : _path(std::move(path)) {}

    // Each returns false when the write failed; `why` tells how.
    bool run(const std::function<void(RecordingStore&)>& work, Failure* why) {
        *why = Failure::Other;
        try {
            if (!_sql)
                _sql = std::make_unique<data::SQLManager>("recording", _path, false,
                                                          std::vector<const data::EntityClass*>{},
                                                          data::OpenMode::ExistingOnly);
            // Pieces come back to back: a write of the screen's that waits for the lock goes first.
            _sql->letWaitingWritersIn();
            RecordingStore store(*_sql);
            work(store);
            return true;
        } catch (const RecordingStore::Conflict& e) {
            *why = Failure::Conflict;
            qCInfo(lcPieces) << "a piece did not fit what is stored:" << e.what();
        } catch (const data::DbError& e) {
            if (e.errorId() == data::DbError::COLUMN_NOT_UNIQUE)
                *why = Failure::Conflict; // another writer's piece at the same offset
            else if (e.errorId() - data::DbError::OTHER_BASE == 13) // SQLITE_FULL
                *why = Failure::DiskFull;
            qCWarning(lcPieces) << "writing a piece failed:" << e.what();
        } catch (const std::exception& e) {
            qCWarning(lcPieces) << "writing a piece failed:" << e.what();
        }
        return false;
    }

    // Starts a scan that follows the recording's pieces from `stored` bytes on, when its whole
    // length is known; none otherwise.
    void follow(const std::string& uid, qint64 expected, qint64 stored) {
        following.reset();
        if (expected > 0 && stored <= expected)
            following = std::make_unique<FollowingScan>(_path, uid, expected, stored);
    }

    bool stopped = false; // a write failed: the rest waits for a restart
    qint64 committed = 0; // bytes this writer has committed, for the progress marks
    RecordingDigest digest; // of the stored bytes, as they are stored

    // Whether the catalogue knows the recording of `uid`, so its bytes are compared at the end:
    // only those are hashed as they are stored, and an item it does not know costs nothing more.
    bool compared(const std::string& uid) {
        if (uid != _comparedUid) {
            _comparedUid = uid;
            try {
                _compared = !_sql || RecordingSources::of(*_sql, uid).has_value();
            } catch (const std::exception& e) {
                _compared = true; // hashed for nothing at worst
                qCWarning(lcPieces) << "reading what the catalogue knows of a recording failed:" << e.what();
            }
        }
        return _compared;
    }

    // Makes the digest cover the stored pieces of `uid` that follow each other from the start.
    bool followStored(RecordingStore& store, const std::string& uid) {
        const data::ByteSource source = store.source(uid);
        const auto reader = source ? source() : nullptr;
        return digest.follow(uid, reader ? qint64(reader->size()) : 0, reader.get());
    }

    std::unique_ptr<FollowingScan> following;

private:
    std::string _path;
    std::unique_ptr<data::SQLManager> _sql;
    std::string _comparedUid;
    bool _compared = true;
};

PieceWriter::PieceWriter(const QString& databasePath, QObject* parent)
    : QObject(parent), _worker(new Worker(databasePath.toStdString())) {
    // The megabyte pieces are allocated and freed on several threads.
    FreedMemory::sharePools();
    _worker->moveToThread(&_thread);
    connect(&_thread, &QThread::finished, _worker, &QObject::deleteLater);
    _thread.setObjectName(QStringLiteral("piece writer"));
    _thread.start();
}

PieceWriter::~PieceWriter() {
    waitDrained();
    _thread.quit();
    _thread.wait();
    // The megabyte pieces this download's threads let go would otherwise stay held by the C library.
    FreedMemory::giveBackSoon();
}

void PieceWriter::restart(const std::string& uid, qint64 expected, const std::string& validator) {
    QMetaObject::invokeMethod(_worker, [this, uid, expected, validator] {
        Failure why = Failure::Other;
        _worker->stopped = false;
        if (_worker->run([&](RecordingStore& store) { store.restart(uid, expected, validator); }, &why)) {
            _worker->digest.restart(uid);
            _worker->follow(uid, expected, 0);
        } else {
            _worker->following.reset();
            _worker->stopped = true;
            QMetaObject::invokeMethod(this, [this, why] { emit failed(why); }, Qt::QueuedConnection);
        }
    }, Qt::QueuedConnection);
}

void PieceWriter::announce(const std::string& uid, qint64 expected) {
    QMetaObject::invokeMethod(_worker, [this, uid, expected] {
        Failure why = Failure::Other;
        // Another whole: the closing check scans what is stored.
        _worker->following.reset();
        if (!_worker->stopped && !_worker->run([&](RecordingStore& store) { store.setExpected(uid, expected); }, &why)) {
            _worker->stopped = true;
            QMetaObject::invokeMethod(this, [this, why] { emit failed(why); }, Qt::QueuedConnection);
        }
    }, Qt::QueuedConnection);
}

void PieceWriter::append(const std::string& uid, qint64 offset, const data::Blob& piece) {
    _queued += qint64(piece.size());
    QMetaObject::invokeMethod(
        _worker, [this, uid, offset, piece] { write(uid, offset, piece); }, Qt::QueuedConnection);
}

void PieceWriter::append(const std::string& uid, qint64 offset, QList<QByteArray> chunks, qsizetype skip,
                         qint64 size) {
    _queued += size;
    QMetaObject::invokeMethod(
        _worker,
        [this, uid, offset, chunks = std::move(chunks), skip, size] {
            write(uid, offset, joined(chunks, skip, size));
        },
        Qt::QueuedConnection);
}

void PieceWriter::write(const std::string& uid, qint64 offset, const data::Blob& piece) {
    Failure why = Failure::Other;
    if (!_worker->stopped) {
        if (_worker->run([&](RecordingStore& store) { store.appendAt(uid, offset, piece); }, &why)) {
            // On the disk now: a kill from here on keeps it.
            _worker->committed += qint64(piece.size());
            if (_worker->compared(uid))
                _worker->digest.take(uid, offset, reinterpret_cast<const char*>(piece.data()), qint64(piece.size()));
            data::ProgressMark::mark("piece-committed", _worker->committed);
            // Each committed piece, in order, on this thread: what follows the bytes takes them here.
            if (_worker->following)
                _worker->following->take(offset, piece);
            const qint64 end = offset + qint64(piece.size());
            QMetaObject::invokeMethod(
                this, [this, end] { emit committed(end); }, Qt::QueuedConnection);
        } else {
            _worker->following.reset();
            _worker->stopped = true;
            QMetaObject::invokeMethod(
                this, [this, why] { emit failed(why); }, Qt::QueuedConnection);
        }
    }
    _queued -= qint64(piece.size());
    QMetaObject::invokeMethod(
        this, [this] { emit written(); }, Qt::QueuedConnection);
}

PieceWriter::ResumePoint PieceWriter::resumePoint(const std::string& uid, qint64 tailBytes) {
    ResumePoint result;
    QMetaObject::invokeMethod(_worker, [this, &result, uid, tailBytes] {
        Failure why = Failure::Other;
        result.readFailed = !_worker->run([&](RecordingStore& store) {
            const RecordingStore::State state = store.state(uid);
            result.bytes = state.stored;
            result.expected = state.expected;
            result.validator = QByteArray::fromStdString(state.validator);
            // The source reads the pieces that follow each other from the start, and no further.
            const data::ByteSource source = store.source(uid);
            const auto reader = source ? source() : nullptr;
            const qint64 run = reader ? qint64(reader->size()) : 0;
            result.consecutive = run == state.stored;
            result.tail.resize(qMin(tailBytes, run));
            if (!result.tail.isEmpty() &&
                reader->readAt(std::uint64_t(run - result.tail.size()), reinterpret_cast<std::byte*>(result.tail.data()),
                               std::size_t(result.tail.size())) != std::size_t(result.tail.size()))
                throw std::runtime_error("the stored end of " + uid + " could not be read");
        }, &why);
        // The scan goes over the stored bytes once and then follows the new ones.
        if (!result.readFailed && result.consecutive)
            _worker->follow(uid, result.expected, result.bytes);
        else
            _worker->following.reset();
        // What comes next is given knowing what is stored.
        _worker->stopped = false;
    }, Qt::BlockingQueuedConnection);
    // The stored start is hashed once, before the pieces that follow it, and without holding up
    // the caller: reading a long one back takes seconds.
    QMetaObject::invokeMethod(
        _worker,
        [this, uid] {
            Failure why = Failure::Other;
            _worker->run(
                [&](RecordingStore& store) {
                    if (_worker->compared(uid))
                        _worker->followStored(store, uid);
                },
                &why);
        },
        Qt::QueuedConnection);
    return result;
}

RecordingDigest::Sum PieceWriter::digest(const std::string& uid) {
    RecordingDigest::Sum sum;
    QMetaObject::invokeMethod(
        _worker,
        [this, &sum, uid] {
            Failure why = Failure::Other;
            _worker->run(
                [&](RecordingStore& store) {
                    if (_worker->followStored(store, uid))
                        sum = _worker->digest.sum();
                },
                &why);
        },
        Qt::BlockingQueuedConnection);
    return sum;
}

std::shared_ptr<FollowingScan> PieceWriter::takeFollowingScan(const std::string& uid) {
    std::shared_ptr<FollowingScan> taken;
    if (_thread.isRunning())
        QMetaObject::invokeMethod(
            _worker,
            [this, &taken, &uid] {
                if (_worker->following && _worker->following->uid() == uid)
                    taken = std::move(_worker->following);
                _worker->following.reset();
            },
            Qt::BlockingQueuedConnection);
    return taken;
}

void PieceWriter::drain(quint64 token) {
    // Two hops: the first waits behind earlier writes, the second behind the failed() and
    // written() events they posted.
    QMetaObject::invokeMethod(_worker, [this, token] {
        QMetaObject::invokeMethod(this, [this, token] { emit drained(token); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void PieceWriter::waitDrained() {
    // An empty call that blocks until the worker reaches it. Calling this from the writer's own
    // thread would deadlock.
    if (_thread.isRunning())
        QMetaObject::invokeMethod(_worker, [] {}, Qt::BlockingQueuedConnection);
}

} // namespace varelta
