#pragma once

#include <string>
#include <vector>

struct sqlite3;

namespace SQLite {
class Database;
}

namespace varelta::data {

// A library file can come from elsewhere (a restored backup, a copied folder), and its schema can
// carry code of its own: a trigger that empties the playlists on the next write, a view standing
// in for a table, an expression calling a function. These keep such a file from acting.
class SchemaGuard {
public:
    // Turns on the engine's defensive mode (no writes to the schema table, no corrupting pragmas)
    // and trusted_schema = OFF (the schema's triggers, views and expressions may call only innocuous
    // functions). Every connection of the program goes through this. Never throws.
    static void protect(sqlite3* db);

    // A schema object as the engine keeps it; `sql` with its white space folded.
    struct Object {
        std::string type; // table, index, view or trigger
        std::string name;
        std::string sql;
    };
    // The objects of `db` except the engine's own (sqlite_ names). Throws SQLite::Exception.
    static std::vector<Object> objects(SQLite::Database& db);

    // What `db` holds beyond what the program makes (`made`: the objects of a fresh library):
    // any trigger or view, any table or index of another name, and any of the same name whose SQL
    // differs, e.g. "trigger wipe_playlists", "table recording (changed)". A table of an older
    // schema may lack columns that later versions added: it is compared with the fresh table
    // without them. Empty when the file holds only the program's own objects. Throws
    // SQLite::Exception.
    static std::vector<std::string> strangers(const std::vector<std::string>& madeSql, SQLite::Database& db);
};

} // namespace varelta::data
