#include "data/SchemaGuard.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <cctype>
#include <map>
#include <set>

namespace varelta::data {

namespace {

std::string folded(const std::string& sql) {
    std::string out;
    bool space = false;
    for (const char c : sql) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = true;
            continue;
        }
        if (space && !out.empty())
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

std::set<std::string> columnsOf(SQLite::Database& db, const std::string& table) {
    std::set<std::string> columns;
    SQLite::Statement info(db, "SELECT name FROM pragma_table_xinfo(?)");
    info.bind(1, table);
    while (info.executeStep())
        columns.insert(info.getColumn(0).getString());
    return columns;
}

} // namespace

void SchemaGuard::protect(sqlite3* db) {
    if (!db)
        return;
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

std::vector<SchemaGuard::Object> SchemaGuard::objects(SQLite::Database& db) {
    std::vector<Object> all;
    SQLite::Statement rows(db, "SELECT type, name, COALESCE(sql, '') FROM sqlite_master "
                               "WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY type, name");
    while (rows.executeStep())
        all.push_back({rows.getColumn(0).getString(), rows.getColumn(1).getString(), folded(rows.getColumn(2).getString())});
    return all;
}

std::vector<std::string> SchemaGuard::strangers(const std::vector<std::string>& madeSql, SQLite::Database& db) {
    // The program's own objects, made afresh where they can be changed to compare with.
    SQLite::Database fresh(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    for (const std::string& sql : madeSql)
        fresh.exec(sql);
    std::map<std::string, Object> made;
    for (Object& object : objects(fresh))
        made[object.name] = std::move(object);

    std::vector<std::string> found;
    for (const Object& object : objects(db)) {
        const auto own = made.find(object.name);
        if (object.type == "view" || object.type == "trigger" || own == made.end() || own->second.type != object.type) {
            found.push_back(object.type + " " + object.name);
            continue;
        }
        std::string expected = own->second.sql;
        if (object.type == "table" && object.sql != expected) {
            // An older form: the fresh table without the columns added since, as the engine writes it.
            const std::set<std::string> have = columnsOf(db, object.name);
            bool narrowed = true;
            for (const std::string& column : columnsOf(fresh, object.name)) {
                if (have.count(column))
                    continue;
                try {
                    fresh.exec("ALTER TABLE \"" + object.name + "\" DROP COLUMN \"" + column + "\"");
                } catch (const SQLite::Exception&) {
                    narrowed = false; // a key column: never one added later
                    break;
                }
            }
            if (narrowed) {
                SQLite::Statement now(fresh, "SELECT sql FROM sqlite_master WHERE name = ?");
                now.bind(1, object.name);
                if (now.executeStep())
                    expected = folded(now.getColumn(0).getString());
            }
        }
        if (object.sql != expected)
            found.push_back(object.type + " " + object.name + " (changed)");
    }
    return found;
}

} // namespace varelta::data
