#pragma once

#include "data/CaseFoldLike.h"
#include "data/DbError.h"
#include "data/NameCollation.h"

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct sqlite3;

namespace varelta::data {

class WalCheckpointer;

// Whether opening a database file that is not there creates it.
enum class OpenMode { CreateMissing, ExistingOnly };

// The open database of an SQLManager, shared with the statements made on it; or, when opening
// failed, the error that every statement then raises.
class Connection {
public:
    // How long a statement waits for a lock that another connection holds before it fails busy.
    static constexpr int BUSY_TIMEOUT_MS = 3000;

    // Opens (creating a missing file unless told not to) and turns foreign-key enforcement on.
    // Never throws. A file locked by another program still counts as open: its statements wait
    // for the lock and fail busy only when it outlasts BUSY_TIMEOUT_MS.
    explicit Connection(const std::string& path, OpenMode mode = OpenMode::CreateMissing);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const { return _db != nullptr; }
    // The database; throws the opening error when it is not open.
    SQLite::Database& db();
    const std::optional<DbError>& openError() const { return _openError; }
    // LIKE compares the case folds of both sides from now on (see CaseFoldLike.h); nothing happens
    // on a connection that is not open. Never throws: an engine that refuses the function keeps its
    // own LIKE, and the reason goes to the diagnostic sink.
    void setCaseFold(CaseFold fold);
    // Texts sorted without regard to case are sorted by the collation from now on (see
    // NameCollation.h); nothing happens on a connection that is not open. Never throws: an engine
    // that refuses it keeps the plain order, and the reason goes to the diagnostic sink.
    void setNameCollation(Collation collation);
    bool hasNameCollation() const { return _nameCollation; }

    // What a write-ahead log may hold before a checkpoint is asked for (the engine's own default
    // with its default pages): it runs once the commits pause. Past MOST_LOG_BYTES it runs at once,
    // commits or not.
    static constexpr std::int64_t CHECKPOINT_BYTES = std::int64_t{4} << 20;
    static constexpr std::int64_t MOST_LOG_BYTES = std::int64_t{64} << 20;

    // Turns the file's write-ahead log on (a lasting property of the file: every later connection
    // uses it) and sets this connection up for it; false, with the file left in its old mode, when
    // the volume cannot hold one (no shared memory) or another connection keeps the file open.
    // Throws the opening error when the connection is not open.
    bool useWriteAheadLog();
    bool usesWriteAheadLog() const { return _wal; }
    // Runs a checkpoint on the file's checkpointer and waits for it; true when the whole log was
    // copied back, and when the file keeps no log.
    bool checkpointNow() const;
    // Returns at once unless another connection of this process is waiting for the write lock
    // that this one takes back to back: then it waits (a few milliseconds at most) until that one
    // has had its turn.
    void letWaitingWritersIn() const;

private:
    // In write-ahead mode commits are not synced (a kill loses nothing; a power cut may lose the
    // last ones, never the file), and checkpoints run on the file's checkpointer.
    void setUpWriteAheadLog(SQLite::Database& db);
    static int onCommitToLog(void* self, sqlite3*, const char*, int frames);

    std::unique_ptr<SQLite::Database> _db;
    std::optional<DbError> _openError;
    // Let go before the database closes (members go in reverse order), so that the file's last
    // connection to close is one of ours, and its close copies the log back and removes it.
    std::shared_ptr<WalCheckpointer> _checkpointer;
    bool _wal = false;
    bool _nameCollation = false;
    int _mostLogFrames = 0;
    int _checkpointFrames = 0;
};

} // namespace varelta::data
