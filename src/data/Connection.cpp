#include "data/Connection.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

namespace varelta::data {

Connection::Connection(const std::string& path) {
    try {
        // Every statement runs on the application's one thread, so the connection takes no lock
        // around each engine call (reading a row's columns would otherwise lock once per value).
        auto db = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE |
                                                               SQLite::OPEN_NOMUTEX);
        // Without enforcement a deleted playlist would leave its entries behind.
        db->exec("PRAGMA foreign_keys = ON");
        // Reads the file header now, so that a file that is not a database fails here and not in
        // the first statement of the application.
        db->exec("PRAGMA schema_version");
        _db = std::move(db);
    } catch (const SQLite::Exception& e) {
        _openError = DbError::fromEngine(e.getErrorCode(), e.getExtendedErrorCode(), e.what());
    }
}

SQLite::Database& Connection::db() {
    if (!_db)
        throw _openError ? *_openError
                         : DbError(DbError::OTHER_BASE + SQLITE_CANTOPEN, "The database is not open");
    return *_db;
}

} // namespace varelta::data
