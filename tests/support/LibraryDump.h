#pragma once

// Every row of every table of a database file, each value with its storage class and every byte of
// it, so two libraries can be compared row by row and byte by byte. Header-only.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <string>
#include <vector>

namespace varelta::testing {

// One line per row: "table|" and the row's values ("i:42", "f:1.5", "t:text", "b:<bytes>", "n"),
// tables by name, rows by rowid. Opens the file read-only.
inline std::vector<std::string> dumpLibrary(const std::string& path) {
    // Waits for a write of the running program to end, as its own connections do.
    SQLite::Database db(path, SQLite::OPEN_READONLY, 5000);
    std::vector<std::string> tables;
    SQLite::Statement names(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (names.executeStep())
        tables.push_back(names.getColumn(0).getString());
    std::vector<std::string> lines;
    for (const std::string& table : tables) {
        // The names come from the file's own catalogue, quoted as identifiers.
        SQLite::Statement rows(db, "SELECT * FROM \"" + table + "\" ORDER BY rowid");
        while (rows.executeStep()) {
            std::string line = table + "|";
            for (int i = 0; i < rows.getColumnCount(); ++i) {
                const SQLite::Column column = rows.getColumn(i);
                if (column.isNull())
                    line += "n";
                else if (column.isInteger())
                    line += "i:" + std::to_string(column.getInt64());
                else if (column.isFloat())
                    line += "f:" + std::to_string(column.getDouble());
                else if (column.isText())
                    line += "t:" + column.getString();
                else
                    line += "b:" + std::string(static_cast<const char*>(column.getBlob()),
                                               static_cast<std::size_t>(column.getBytes()));
                line += "|";
            }
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

// The same lines of one table only.
inline std::vector<std::string> dumpTable(const std::vector<std::string>& dump, const std::string& table) {
    std::vector<std::string> lines;
    for (const auto& line : dump)
        if (line.rfind(table + "|", 0) == 0)
            lines.push_back(line);
    return lines;
}

} // namespace varelta::testing
