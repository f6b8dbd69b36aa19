/*
 * Maps SQLite's result codes and message texts to the framework's error ids, and takes the column
 * name back out of a unique violation. Both directions rely on the wording of SQLite's messages.
 */
#include "data/DbError.h"

#include <sqlite3.h>

namespace varelta::data {

namespace {
bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}
} // namespace

DbError DbError::fromEngine(int resultCode, int extendedCode, const std::string& message) {
    const int primary = resultCode & 0xff;
    // Only the extended code tells a unique violation from other constraints: NOT NULL is 1299,
    // whose low byte 19 leads to 3019 below.
    if (extendedCode == SQLITE_CONSTRAINT_UNIQUE || extendedCode == SQLITE_CONSTRAINT_PRIMARYKEY)
        return DbError(COLUMN_NOT_UNIQUE, message);
    if (primary == SQLITE_ERROR) {
        // SQLite reports both as a plain SQL error; only the message tells them apart.
        if (message.rfind("no such table", 0) == 0)
            return DbError(NO_SUCH_TABLE, message);
        if (contains(message, "syntax error") || contains(message, "incomplete input") ||
            contains(message, "unrecognized token"))
            return DbError(SYNTAX, message);
    }
    return DbError(OTHER_BASE + primary, message);
}

std::optional<std::string> DbError::uniqueColumn() const {
    static const std::string prefix = "UNIQUE constraint failed: ";
    if (_errorId != COLUMN_NOT_UNIQUE || _details.rfind(prefix, 0) != 0)
        return std::nullopt;
    // "playItem.playHead_uid, playItem.seq" is cut at the comma to "playItem.playHead_uid", then
    // after the last dot to "playHead_uid".
    std::string first = _details.substr(prefix.size());
    if (auto comma = first.find(','); comma != std::string::npos)
        first.resize(comma);
    if (auto dot = first.rfind('.'); dot != std::string::npos)
        first.erase(0, dot + 1);
    if (first.empty())
        return std::nullopt;
    return first;
}

} // namespace varelta::data
