#pragma once

#include "data/Blob.h"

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

// Writes a download's pieces on a thread and connection of its own, in the order they are given,
// so the screen's thread neither waits for the disk nor holds a frame while a piece is committed,
// and the network and the disk work at once. Each piece is one committed write. What it was given
// before it is destroyed is written before the destructor returns.
class PieceWriter : public QObject {
    Q_OBJECT
public:
    explicit PieceWriter(const QString& databasePath, QObject* parent = nullptr);
    ~PieceWriter() override;

    // Queued: run on the writer's thread after everything given before.
    void restart(const std::string& uid, qint64 expected, const std::string& validator);
    void append(const std::string& uid, const data::Blob& piece);
    // drained(token) comes once everything given before is written (or has failed).
    void drain(quint64 token);
    // Waits until everything given so far is written.
    void waitDrained();
    // Bytes given to append() and not yet written.
    qint64 queuedBytes() const { return _queued.load(); }

signals:
    // A write failed; nothing given after it is written until restart(). Delivered on the owner's
    // thread.
    void failed(bool diskFull);
    void drained(quint64 token);
    // A piece was written (or dropped after a failure): queuedBytes() went down.
    void written();

private:
    std::atomic<qint64> _queued{0};
    class Worker;
    QThread _thread;
    Worker* _worker;
};

} // namespace varelta
