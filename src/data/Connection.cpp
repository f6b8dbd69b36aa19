#include "data/Connection.h"

#include "data/Diagnostics.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace varelta::data {

namespace {

// Waits for a lock held by another connection (the download's writer, the background vacuum) in
// steps of a millisecond: the engine's own timeout sleeps ever longer between tries and so misses
// the short gaps between another connection's back-to-back commits.
int pollForLock(void*, int tries) {
    if (tries >= Connection::BUSY_TIMEOUT_MS)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

} // namespace

Connection::Connection(const std::string& path, OpenMode mode) {
    std::unique_ptr<SQLite::Database> db;
    try {
        // Every statement runs on the application's one thread, so the connection takes no lock
        // around each engine call (reading a row's columns would otherwise lock once per value).
        const int create = mode == OpenMode::CreateMissing ? SQLite::OPEN_CREATE : 0;
        db = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE | create | SQLite::OPEN_NOMUTEX,
                                                BUSY_TIMEOUT_MS);
        sqlite3_busy_handler(db->getHandle(), &pollForLock, nullptr);
        // Without enforcement a deleted playlist would leave its entries behind.
        db->exec("PRAGMA foreign_keys = ON");
        // Reads the file header now, so that a file that is not a database fails here and not in
        // the first statement of the application.
        db->exec("PRAGMA schema_version");
        _db = std::move(db);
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

SQLite::Database& Connection::db() {
    if (!_db)
        throw _openError ? *_openError
                         : DbError(DbError::OTHER_BASE + SQLITE_CANTOPEN, "The database is not open");
    return *_db;
}

} // namespace varelta::data
