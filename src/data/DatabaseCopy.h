#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

namespace SQLite {
class Database;
}

namespace varelta::data {

// Whole copies of a database file, and what a file that claims to be one holds.
class DatabaseCopy {
public:
    // Tables (sqlite_ names left out) with their column names.
    using Layout = std::map<std::string, std::set<std::string>>;

    // What a candidate file is, read without changing it.
    struct Inspection {
        enum class Kind { Database, NotADatabase, Damaged, Unreadable };
        Kind kind = Kind::Unreadable;
        // The engine's message, or the first line of the integrity check, when not a Database.
        std::string details;
        int userVersion = 0;
        Layout layout;
    };

    // Writes one consistent copy of the database at `source` to `target` on a connection of its own,
    // in one read transaction: other connections go on reading meanwhile, and their writes wait for
    // the end of the copy (each up to its busy timeout). The copy is written in a folder of its own
    // made new beside `target` (".NAME.<16 hex digits>.partial", only this user may enter it), in a
    // file created there new and exclusive, so nothing that another user placed under a name the
    // copy would use is ever opened, followed or written; the engine's journals land in that folder
    // too. Synced by the engine's commit, the copy is renamed onto `target` only when whole, so a
    // failure or a kill never leaves a half file under that name; a file already there is replaced.
    // The copy is a single file in rollback-journal mode, readable by this user only. Throws DbError
    // (3013 a full disk, 3014 a target that cannot be created); the temporary folder is removed on a
    // failure, and one that a kill left is removed by the next copy to the same name.
    static void snapshot(const std::string& source, const std::string& target);
    // Removes what copies to `target` that were cut short left beside it: folders of the name
    // snapshot() gives, owned by this user. Another user's entries, or symbolic links, of that
    // name are left alone. Never throws.
    static void removeTemporaries(const std::string& target);

    // Opens `path` read-only and checks it: not there or not readable, not a database, failing its
    // integrity check, or a database with its schema stamp and tables. Never throws.
    static Inspection inspect(const std::string& path);

    static Layout layout(SQLite::Database& db);
    // "table" for a table `have` lacks, "table.column" for a column of a table it has; sorted.
    static std::set<std::string> missing(const Layout& want, const Layout& have);

    // Renames `from` onto `to` (replacing it); false when it failed.
    static bool rename(const std::string& from, const std::string& to);
    static bool exists(const std::string& path);
    // Removes the file's rollback journal and WAL files, when there; and the file with them.
    static void removeJournals(const std::string& path);
    static void removeWithJournals(const std::string& path);
};

} // namespace varelta::data
