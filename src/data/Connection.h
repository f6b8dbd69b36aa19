#pragma once

#include "data/CaseFoldLike.h"
#include "data/DbError.h"

#include <SQLiteCpp/Database.h>

#include <memory>
#include <optional>
#include <string>

namespace varelta::data {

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

    bool isOpen() const { return _db != nullptr; }
    // The database; throws the opening error when it is not open.
    SQLite::Database& db();
    const std::optional<DbError>& openError() const { return _openError; }
    // LIKE compares the case folds of both sides from now on (see CaseFoldLike.h); nothing happens
    // on a connection that is not open. Never throws: an engine that refuses the function keeps its
    // own LIKE, and the reason goes to the diagnostic sink.
    void setCaseFold(CaseFold fold);

private:
    std::unique_ptr<SQLite::Database> _db;
    std::optional<DbError> _openError;
};

} // namespace varelta::data
