#include "data/Connection.h"
#include "data/SchemaGuard.h"

#include "data/Diagnostics.h"
#include "data/WalCheckpointer.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace varelta::data {

namespace {

using SteadyClock = std::chrono::steady_clock;

// When a connection of this process last polled for a lock, and which one.
std::atomic<SteadyClock::rep> lastPoll{0};
std::atomic<const void*> lastPoller{nullptr};

// Waits for a lock held by another connection (the download's writer, the background vacuum) in
// steps of a millisecond: the engine's own timeout sleeps ever longer between tries and so misses
// the short gaps between another connection's back-to-back commits.
int pollForLock(void* connection, int tries) {
    if (tries >= Connection::BUSY_TIMEOUT_MS)
        return 0;
    lastPoller = connection;
    lastPoll = SteadyClock::now().time_since_epoch().count();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

// A database file whose header asks for a write-ahead log, with no log beside it: all of it is in
// the file.
bool isLoglessWriteAheadFile(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::exists(path + "-wal", ec))
        return false;
    std::ifstream file(path, std::ios::binary);
    char header[20] = {};
    // Bytes 18 and 19: the file's write and read versions, 2 for a write-ahead log.
    return file.read(header, sizeof header) && header[18] == 2 && header[19] == 2;
}

// Whether a file can be made beside `path`: only a folder that refuses one may be read without a
// log, since a passing failure to open (a log being removed by another program's close) must not
// leave the program reading a file that others write.
bool folderTakesFiles(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path probe = fs::path(path).parent_path() / (fs::path(path).filename().string() + ".write-probe");
    {
        std::ofstream out(probe, std::ios::binary);
        if (!out)
            return false;
    }
    std::error_code ec;
    fs::remove(probe, ec);
    return true;
}

// The path as an engine URI that opens the file without locks or a log; '?', '#' and '%' would
// otherwise end the path or start an escape.
std::string immutableUri(const std::string& path) {
    std::string uri = "file:";
    for (const char c : path) {
        if (c == '?' || c == '#' || c == '%') {
            static const char digits[] = "0123456789ABCDEF";
            uri += '%';
            uri += digits[(static_cast<unsigned char>(c) >> 4) & 0xf];
            uri += digits[static_cast<unsigned char>(c) & 0xf];
        } else {
            uri += c;
        }
    }
    return uri + "?immutable=1";
}

} // namespace

Connection::Connection(const std::string& path, OpenMode mode) {
    std::unique_ptr<SQLite::Database> db;
    // Every statement runs on the application's one thread, so the connection takes no lock
    // around each engine call (reading a row's columns would otherwise lock once per value).
    const int create = mode == OpenMode::CreateMissing ? SQLite::OPEN_CREATE : 0;
    const auto open = [&](const std::string& name, int flags) {
        db = std::make_unique<SQLite::Database>(name, flags | SQLite::OPEN_NOMUTEX, BUSY_TIMEOUT_MS);
        sqlite3_busy_handler(db->getHandle(), &pollForLock, this);
        SchemaGuard::protect(db->getHandle());
        // Without enforcement a deleted playlist would leave its entries behind.
        db->exec("PRAGMA foreign_keys = ON");
        // Some builds of the engine zero every freed page (secure delete on by default): a removed
        // recording would be written once more as zeros, through the log and then into the file.
        // Deleted rows are still cleared where that costs no extra write.
        db->exec("PRAGMA secure_delete = FAST");
        // Reads the file header now, so that a file that is not a database fails here and not in
        // the first statement of the application.
        db->exec("PRAGMA schema_version");
        if (sqlite3_db_readonly(db->getHandle(), "main") == 0 && db->execAndGet("PRAGMA journal_mode").getString() == "wal")
            setUpWriteAheadLog(*db);
        _db = std::move(db);
    };
    try {
        try {
            open(path, SQLite::OPEN_READWRITE | create);
        } catch (const SQLite::Exception& e) {
            const int primary = e.getErrorCode() & 0xff;
            if (!(primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN) || !isLoglessWriteAheadFile(path) ||
                folderTakesFiles(path))
                throw;
            // A write-ahead file in a folder that cannot be written: its log's index cannot be
            // made beside it, and without a log nothing can change it either. It is read as it
            // stands; every write fails read-only.
            db.reset();
            open(immutableUri(path), SQLite::OPEN_READONLY | SQLITE_OPEN_URI);
        }
    } catch (const SQLite::Exception& e) {
        const int primary = e.getErrorCode() & 0xff;
        // A lock held elsewhere is no fault of the file: keep the connection, so the session can
        // work once the other program lets go.
        if (db && (primary == SQLITE_BUSY || primary == SQLITE_LOCKED))
            _db = std::move(db);
        else
            _openError = DbError::fromEngine(e.getErrorCode(), e.getExtendedErrorCode(), e.what());
    }
}

void Connection::setCaseFold(CaseFold fold) {
    if (!_db)
        return;
    try {
        installCaseFoldLike(*_db, std::move(fold));
    } catch (const SQLite::Exception& e) {
        // Searches still work, with the engine's own case rule (plain English letters only).
        Diagnostics::write(std::string("Unable to install the case-folding LIKE: ") + e.what());
    }
}

void Connection::setNameCollation(Collation collation) {
    if (!_db)
        return;
    try {
        installNameCollation(*_db, std::move(collation));
        _nameCollation = true;
    } catch (const SQLite::Exception& e) {
        Diagnostics::write(std::string("Unable to install the name collation: ") + e.what());
    }
}

bool Connection::useWriteAheadLog() {
    if (_wal)
        return true;
    // The engine answers with the mode it is in after the statement: the old one when it could not
    // switch.
    if (db().execAndGet("PRAGMA journal_mode = WAL").getString() != "wal")
        return false;
    setUpWriteAheadLog(*_db);
    return true;
}

void Connection::setUpWriteAheadLog(SQLite::Database& db) {
    db.exec("PRAGMA synchronous = NORMAL");
    const std::int64_t page = db.execAndGet("PRAGMA page_size").getInt64();
    _checkpointFrames = static_cast<int>(std::max<std::int64_t>(1, CHECKPOINT_BYTES / std::max<std::int64_t>(1, page)));
    _mostLogFrames =
        static_cast<int>(std::max<std::int64_t>(1, MOST_LOG_BYTES / std::max<std::int64_t>(1, page)));
    _checkpointer = WalCheckpointer::forFile(db.getFilename());
    // Replaces the engine's automatic checkpoint, which would run in the committing connection.
    sqlite3_wal_hook(db.getHandle(), &Connection::onCommitToLog, this);
    _wal = true;
}

bool Connection::checkpointNow() const {
    return !_checkpointer || _checkpointer->checkpointNow();
}

int Connection::onCommitToLog(void* self, sqlite3*, const char*, int frames) {
    auto* connection = static_cast<Connection*>(self);
    if (frames >= connection->_mostLogFrames)
        connection->_checkpointer->request(WalCheckpointer::When::Now);
    else if (frames >= connection->_checkpointFrames)
        connection->_checkpointer->request(WalCheckpointer::When::OncePaused);
    return SQLITE_OK;
}

void Connection::letWaitingWritersIn() const {
    // A waiting connection polls every millisecond; it has had its turn once it polls no more.
    constexpr auto POLL_GAP = std::chrono::microseconds(1500);
    constexpr int MOST_WAITS = 5;
    for (int i = 0; i < MOST_WAITS; ++i) {
        const auto since = SteadyClock::now() - SteadyClock::time_point(SteadyClock::duration(lastPoll.load()));
        if (lastPoller.load() == this || since > POLL_GAP)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

SQLite::Database& Connection::db() {
    if (!_db)
        throw _openError ? *_openError
                         : DbError(DbError::OTHER_BASE + SQLITE_CANTOPEN, "The database is not open");
    return *_db;
}

} // namespace varelta::data
