#include "data/WalCheckpointer.h"

#include "data/Diagnostics.h"
#include "data/ProgressMark.h"
#include "data/SchemaGuard.h"

#include <sqlite3.h>

#include <chrono>
#include <map>

namespace varelta::data {

struct WalCheckpointer::Db {
    sqlite3* handle = nullptr;
    ~Db() { sqlite3_close_v2(handle); }
};

std::shared_ptr<WalCheckpointer> WalCheckpointer::forFile(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<WalCheckpointer>> running;
    std::lock_guard lock(mutex);
    std::weak_ptr<WalCheckpointer>& slot = running[path];
    std::shared_ptr<WalCheckpointer> checkpointer = slot.lock();
    if (!checkpointer) {
        checkpointer = std::make_shared<WalCheckpointer>(path);
        slot = checkpointer;
    }
    return checkpointer;
}

WalCheckpointer::WalCheckpointer(std::string path) : _path(std::move(path)), _db(std::make_unique<Db>()) {
    _thread = std::thread([this] { run(); });
}

WalCheckpointer::~WalCheckpointer() {
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    _thread.join();
}

void WalCheckpointer::request(When when) {
    {
        std::lock_guard lock(_mutex);
        _requested = true;
        _now = _now || when == When::Now;
        ++_requests;
    }
    _wake.notify_one();
}

bool WalCheckpointer::checkpointNow() {
    std::unique_lock lock(_mutex);
    // A checkpoint that is running may have begun before the last commit: the next one counts.
    const std::uint64_t target = _completed + (_running ? 2 : 1);
    _requested = true;
    _now = true;
    _wake.notify_one();
    _done.wait(lock, [&] { return _completed >= target || _stop; });
    return _completed >= target && _lastFull;
}

void WalCheckpointer::run() {
    std::unique_lock lock(_mutex);
    bool logToCut = false;
    for (;;) {
        if (logToCut) {
            // The log keeps the size of the largest run of commits between two checkpoints (a whole
            // download): once nothing is written for a while it is cut to nothing, here rather
            // than in the next connection that writes, whose reset of the log would wait for it.
            if (!_wake.wait_for(lock, std::chrono::milliseconds(IDLE_MS), [this] { return _requested || _stop; })) {
                lock.unlock();
                cutLog();
                lock.lock();
                logToCut = false;
                continue;
            }
        } else {
            _wake.wait(lock, [this] { return _requested || _stop; });
        }
        // Until the commits pause, unless one asks for it now.
        for (;;) {
            const std::uint64_t seen = _requests;
            if (_now || _stop || !_wake.wait_for(lock, std::chrono::milliseconds(PAUSE_MS), [&] {
                    return _now || _stop || _requests != seen;
                }))
                break;
        }
        if (_stop)
            break;
        _requested = false;
        _now = false;
        _running = true;
        lock.unlock();
        const bool full = checkpoint();
        lock.lock();
        _running = false;
        ++_completed;
        _lastFull = full;
        logToCut = true;
        _done.notify_all();
    }
    _done.notify_all();
}

void WalCheckpointer::cutLog() {
    if (!_db->handle)
        return;
    // Without a busy handler: it gives way at once to a reader or writer that came meanwhile.
    const int rc = sqlite3_wal_checkpoint_v2(_db->handle, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY)
        Diagnostics::write("Cutting the write-ahead log failed: " + std::string(sqlite3_errmsg(_db->handle)));
}

bool WalCheckpointer::checkpoint() {
    if (!_db->handle) {
        // No mutex of the engine's: only this thread uses the connection.
        const int rc = sqlite3_open_v2(_path.c_str(), &_db->handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            Diagnostics::write("Unable to open the database for checkpoints: " + std::string(sqlite3_errstr(rc)));
            sqlite3_close_v2(_db->handle);
            _db->handle = nullptr;
            return false;
        }
        SchemaGuard::protect(_db->handle);
        // This connection's own commits (none) must not start checkpoints of their own.
        sqlite3_wal_autocheckpoint(_db->handle, 0);
        // The engine finds the file's log at its first read; until then it checkpoints nothing.
        sqlite3_exec(_db->handle, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    }
    int logged = 0, copied = 0;
    ProgressMark::mark("checkpoint-begun");
    const int rc = sqlite3_wal_checkpoint_v2(_db->handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
    ProgressMark::mark("checkpoint-done", copied);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
        Diagnostics::write("A checkpoint of the write-ahead log failed: " + std::string(sqlite3_errmsg(_db->handle)));
        return false;
    }
    return rc == SQLITE_OK && logged >= 0 && copied == logged;
}

} // namespace varelta::data
