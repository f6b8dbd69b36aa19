#pragma once

#include "data/Blob.h"
#include "listening/RecordingDigest.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>
#include <string>

namespace varelta::data {
class SQLManager;
}

namespace varelta {

class FollowingScan;

// Writes a download's pieces on a thread and connection of its own, in the order they are given,
// so the screen's thread neither waits for the disk nor holds a frame while a piece is committed,
// and the network and the disk work at once. Each piece is one committed write, at the offset its
// download gives: one that finds the stored pieces ending elsewhere (another writer got there
// first) fails. What it was given before it is destroyed is written before the destructor returns.
class PieceWriter : public QObject {
    Q_OBJECT
public:
    enum class Failure {
        Other,
        DiskFull,
        // The stored pieces did not end where the piece belongs: another writer wrote the recording
        // meanwhile, or started it again.
        Conflict,
    };
    // What is stored of a recording, for a download that goes on from it.
    struct ResumePoint {
        qint64 bytes = 0;    // in the pieces
        qint64 expected = 0; // the announced length; 0 when unknown
        QByteArray validator;
        // The pieces follow each other from the start, without a gap or an overlap.
        bool consecutive = true;
        QByteArray tail;     // the last stored bytes, as many as asked for (fewer when fewer are stored)
        bool readFailed = false;
    };

    explicit PieceWriter(const QString& databasePath, QObject* parent = nullptr);
    ~PieceWriter() override;

    // Queued: run on the writer's thread after everything given before.
    void restart(const std::string& uid, qint64 expected, const std::string& validator);
    // The whole body's length as the server now announces it.
    void announce(const std::string& uid, qint64 expected);
    // `offset`: where the piece lies in the body.
    void append(const std::string& uid, qint64 offset, const data::Blob& piece);
    // The piece of `size` bytes that the chunks hold from `skip` bytes into the first, as they
    // were received: they are joined on the writer's thread.
    void append(const std::string& uid, qint64 offset, QList<QByteArray> chunks, qsizetype skip, qint64 size);
    // Waits until everything given so far is written, then reads what is stored of the recording,
    // with its last `tailBytes`. Pieces given after it are written again after a failure.
    ResumePoint resumePoint(const std::string& uid, qint64 tailBytes);
    // Waits until everything given so far is written, then gives the SHA-256 of the stored pieces
    // that follow each other from the start: taken as they were written, read back only where
    // they were not (another writer's). Its sha256 is empty when they could not be read.
    RecordingDigest::Sum digest(const std::string& uid);
    // The scan that followed the recording's pieces as they were committed (from the last
    // restart() or resumePoint() on), handed over once everything given before is written; null
    // when there is none (the whole length unknown or changed, a failed write).
    std::shared_ptr<FollowingScan> takeFollowingScan(const std::string& uid);
    // drained(token) comes once everything given before is written (or has failed).
    void drain(quint64 token);
    // Waits until everything given so far is written.
    void waitDrained();
    // Bytes given to append() and not yet written.
    qint64 queuedBytes() const { return _queued.load(); }

signals:
    // A write failed; nothing given after it is written until restart() or resumePoint().
    // Delivered on the owner's thread.
    void failed(PieceWriter::Failure why);
    void drained(quint64 token);
    // A piece was written (or dropped after a failure): queuedBytes() went down.
    void written();
    // A piece is committed: the recording is stored from its start up to `end`.
    void committed(qint64 end);

private:
    // On the writer's thread.
    void write(const std::string& uid, qint64 offset, const data::Blob& piece);

    std::atomic<qint64> _queued{0};
    class Worker;
    QThread _thread;
    Worker* _worker;
};

} // namespace varelta
