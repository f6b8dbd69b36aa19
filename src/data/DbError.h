#pragma once

#include "data/FrameworkError.h"

#include <optional>
#include <string>

namespace varelta::data {

// A failure of the embedded SQL engine: a numeric id and the engine's own message text.
//
// Ids the screens act on:
//   2003  SYNTAX               the statement text is not valid SQL
//   2013  NO_SUCH_TABLE        the statement names a table that does not exist
//   2206  COLUMN_NOT_UNIQUE    a write violates a UNIQUE or PRIMARY KEY constraint
// Every other failure gets 3000 + SQLite's primary result code, for example 3011 a corrupt file,
// 3026 a file that is not a database, 3014 a file that cannot be opened, 3019 another constraint
// (NOT NULL, FOREIGN KEY), 3008 a read-only database, 3001 any other SQL error.
class DbError : public FrameworkError {
public:
    static constexpr int SYNTAX = 2003;
    static constexpr int NO_SUCH_TABLE = 2013;
    static constexpr int COLUMN_NOT_UNIQUE = 2206;
    static constexpr int OTHER_BASE = 3000;

    DbError(int errorId, std::string details)
        : FrameworkError(details), _errorId(errorId), _details(std::move(details)) {}

    // The error for an SQLite result code (extended codes accepted) and the engine's message.
    static DbError fromEngine(int resultCode, int extendedCode, const std::string& message);

    int errorId() const { return _errorId; }
    const std::string& details() const { return _details; }

    // The column a unique violation names: "UNIQUE constraint failed: playHead.name" gives "name";
    // with several columns ("... playItem.playHead_uid, playItem.seq") the first one. None for
    // other errors or a message of another form.
    std::optional<std::string> uniqueColumn() const;

private:
    int _errorId;
    std::string _details;
};

} // namespace varelta::data
