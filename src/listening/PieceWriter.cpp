#include "listening/PieceWriter.h"

#include "data/DbError.h"
#include "data/ProgressMark.h"
#include "data/SQLManager.h"
#include "dataobj/entities/RecordingStore.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPieces, "varelta.downloader.pieces")

namespace varelta {

class PieceWriter::Worker : public QObject {
public:
    explicit Worker(std::string path) : _path(std::move(path)) {}

    // Each returns false when the write failed; `diskFull` tells whether the volume is full.
    bool run(const std::function<void(RecordingStore&)>& work, bool* diskFull) {
        *diskFull = false;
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
        } catch (const data::DbError& e) {
            *diskFull = (e.errorId() - data::DbError::OTHER_BASE) == 13; // SQLITE_FULL
            qCWarning(lcPieces) << "writing a piece failed:" << e.what();
        } catch (const std::exception& e) {
            qCWarning(lcPieces) << "writing a piece failed:" << e.what();
        }
        return false;
    }

    bool stopped = false; // a write failed: the rest waits for a restart
    qint64 committed = 0; // bytes this writer has committed, for the progress marks

private:
    std::string _path;
    std::unique_ptr<data::SQLManager> _sql;
};

PieceWriter::PieceWriter(const QString& databasePath, QObject* parent)
    : QObject(parent), _worker(new Worker(databasePath.toStdString())) {
    _worker->moveToThread(&_thread);
    connect(&_thread, &QThread::finished, _worker, &QObject::deleteLater);
    _thread.setObjectName(QStringLiteral("piece writer"));
    _thread.start();
}

PieceWriter::~PieceWriter() {
    waitDrained();
    _thread.quit();
    _thread.wait();
}

void PieceWriter::restart(const std::string& uid, qint64 expected, const std::string& validator) {
    QMetaObject::invokeMethod(_worker, [this, uid, expected, validator] {
        bool full = false;
        _worker->stopped = false;
        if (!_worker->run([&](RecordingStore& store) { store.restart(uid, expected, validator); }, &full)) {
            _worker->stopped = true;
            QMetaObject::invokeMethod(this, [this, full] { emit failed(full); }, Qt::QueuedConnection);
        }
    }, Qt::QueuedConnection);
}

void PieceWriter::append(const std::string& uid, const data::Blob& piece) {
    _queued += qint64(piece.size());
    QMetaObject::invokeMethod(_worker, [this, uid, piece] {
        bool full = false;
        if (!_worker->stopped) {
            if (_worker->run([&](RecordingStore& store) { store.append(uid, piece); }, &full)) {
                // On the disk now: a kill from here on keeps it.
                _worker->committed += qint64(piece.size());
                data::ProgressMark::mark("piece-committed", _worker->committed);
            } else {
                _worker->stopped = true;
                QMetaObject::invokeMethod(this, [this, full] { emit failed(full); }, Qt::QueuedConnection);
            }
        }
        _queued -= qint64(piece.size());
        QMetaObject::invokeMethod(this, [this] { emit written(); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void PieceWriter::drain(quint64 token) {
    QMetaObject::invokeMethod(_worker, [this, token] {
        QMetaObject::invokeMethod(this, [this, token] { emit drained(token); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void PieceWriter::waitDrained() {
    if (_thread.isRunning())
        QMetaObject::invokeMethod(_worker, [] {}, Qt::BlockingQueuedConnection);
}

} // namespace varelta
