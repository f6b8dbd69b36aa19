#pragma once

#include "data/DbError.h"

#include <SQLiteCpp/Database.h>

#include <memory>
#include <optional>
#include <string>

namespace varelta::data {

// The open database of an SQLManager, shared with the statements made on it; or, when opening
// failed, the error that every statement then raises.
class Connection {
public:
    // Opens (creating when missing) and turns foreign-key enforcement on. Never throws.
    explicit Connection(const std::string& path);

    bool isOpen() const { return _db != nullptr; }
    // The database; throws the opening error when it is not open.
    SQLite::Database& db();
    const std::optional<DbError>& openError() const { return _openError; }

private:
    std::unique_ptr<SQLite::Database> _db;
    std::optional<DbError> _openError;
};

} // namespace varelta::data
