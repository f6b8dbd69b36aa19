#include "dataobj/entities/LibraryBackup.h"

#include "data/DatabaseCopy.h"
#include "data/DbError.h"
#include "data/ProgressMark.h"
#include "data/Diagnostics.h"
#include "data/SQLManager.h"
#include "data/SchemaGuard.h"
#include "dataobj/entities/CatalogueClasses.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include <algorithm>

namespace varelta {

namespace {

using data::DatabaseCopy;

std::string stagedPath(const std::string& working) {
    return LibraryBackup::pendingPath(working) + ".partial";
}

// A file of an older schema gets the rest of the tables from the migration at start: it needs what
// the start's own check asks, the tables of the five classes.
DatabaseCopy::Layout layoutOfVersion(int version) {
    const DatabaseCopy::Layout& current = LibraryBackup::currentLayout();
    if (version >= CATALOGUE_SCHEMA_VERSION)
        return current;
    DatabaseCopy::Layout older;
    for (const auto* cls : catalogueClasses())
        if (const auto table = current.find(cls->TABLE_NAME); table != current.end())
            older.insert(*table);
    return older;
}

LibraryBackup::Verdict verdictOf(DatabaseCopy::Inspection::Kind kind) {
    switch (kind) {
    case DatabaseCopy::Inspection::Kind::Database: return LibraryBackup::Verdict::Fits;
    case DatabaseCopy::Inspection::Kind::NotADatabase: return LibraryBackup::Verdict::NotADatabase;
    case DatabaseCopy::Inspection::Kind::Damaged: return LibraryBackup::Verdict::Damaged;
    case DatabaseCopy::Inspection::Kind::Unreadable: break;
    }
    return LibraryBackup::Verdict::Unreadable;
}

} // namespace

namespace {

// A new library's tables and the statements that make its objects, read from one catalogue made
// in memory as the program makes a new library, so both follow every change of the schema.
struct FreshCatalogue {
    DatabaseCopy::Layout layout;
    std::vector<std::string> schema;
};

const FreshCatalogue& freshCatalogue() {
    static const FreshCatalogue fresh = [] {
        data::SQLManager sql(":memory:", std::string(":memory:"), false, catalogueClasses());
        createCatalogueTables(sql);
        FreshCatalogue made;
        const auto names =
            sql.createStatement("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'")
                .execute();
        for (const auto& row : names.rows) {
            const std::string table = row->get("name").toString();
            auto statement = sql.createStatement("SELECT name FROM pragma_table_info(:t)");
            statement.setParameter(":t", data::Value(table));
            auto& columns = made.layout[table];
            for (const auto& column : statement.execute().rows)
                columns.insert(column->get("name").toString());
        }
        const auto rows = sql.createStatement("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND "
                                              "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY type DESC, name")
                              .execute();
        for (const auto& row : rows.rows)
            made.schema.push_back(row->get("sql").toString());
        return made;
    }();
    return fresh;
}

} // namespace

const std::map<std::string, std::set<std::string>>& LibraryBackup::currentLayout() {
    return freshCatalogue().layout;
}

const std::vector<std::string>& LibraryBackup::currentSchema() {
    return freshCatalogue().schema;
}

std::vector<std::string> LibraryBackup::strangersIn(const std::string& path) {
    try {
        SQLite::Database db(path, SQLite::OPEN_READONLY);
        data::SchemaGuard::protect(db.getHandle());
        return data::SchemaGuard::strangers(currentSchema(), db);
    } catch (const SQLite::Exception& e) {
        data::Diagnostics::write(std::string("reading the schema of ") + path + " failed: " + e.what());
        return {};
    }
}

void LibraryBackup::backUp(const std::string& working, const std::string& target) {
    DatabaseCopy::snapshot(working, target);
}

LibraryBackup::Check LibraryBackup::check(const std::string& candidate) {
    Check result;
    const DatabaseCopy::Inspection found = DatabaseCopy::inspect(candidate);
    result.verdict = verdictOf(found.kind);
    result.details = found.details;
    result.version = found.userVersion;
    if (result.verdict != Verdict::Fits)
        return result;
    if (found.userVersion > CATALOGUE_SCHEMA_VERSION) {
        result.verdict = Verdict::Newer;
        return result;
    }
    result.lacking = DatabaseCopy::missing(layoutOfVersion(found.userVersion), found.layout);
    result.strangers = strangersIn(candidate);
    // What could act is named first: a view standing in for a table is no mere missing table.
    const bool acting = std::any_of(result.strangers.begin(), result.strangers.end(), [](const std::string& name) {
        return name.rfind("view ", 0) == 0 || name.rfind("trigger ", 0) == 0;
    });
    if (!acting && (!result.lacking.empty() || found.userVersion < 0))
        result.verdict = Verdict::Foreign;
    else if (!result.strangers.empty())
        result.verdict = Verdict::Strange;
    return result;
}

LibraryBackup::Check LibraryBackup::stage(const std::string& candidate, const std::string& working) {
    const std::string staged = stagedPath(working);
    dropStaged(working);
    if (!DatabaseCopy::exists(candidate))
        return {.verdict = Verdict::Missing, .version = 0, .lacking = {}, .strangers = {}, .details = "no such file"};
    try {
        // The engine's own copy: a snapshot even of a file another program is writing, and synced.
        DatabaseCopy::snapshot(candidate, staged);
    } catch (const data::DbError& e) {
        const int code = e.errorId() - data::DbError::OTHER_BASE;
        Check failed{.verdict = code == 26 /* SQLITE_NOTADB */  ? Verdict::NotADatabase
                                : code == 11 /* SQLITE_CORRUPT */ ? Verdict::Damaged
                                                                  : Verdict::Unreadable,
                     .version = 0,
                     .lacking = {},
                     .strangers = {},
                     .details = e.details()};
        return failed;
    }
    Check result = check(staged);
    if (result.verdict != Verdict::Fits)
        dropStaged(working);
    data::ProgressMark::mark("restore-checked");
    return result;
}

bool LibraryBackup::commitStaged(const std::string& working) {
    const bool committed = DatabaseCopy::rename(stagedPath(working), pendingPath(working));
    data::ProgressMark::mark("restore-committed");
    return committed;
}

void LibraryBackup::dropStaged(const std::string& working) {
    // With the copy's own temporary folder, which a kill during the copy leaves.
    DatabaseCopy::removeTemporaries(stagedPath(working));
    DatabaseCopy::removeWithJournals(stagedPath(working));
}

bool LibraryBackup::isPending(const std::string& working) {
    return DatabaseCopy::exists(pendingPath(working));
}

LibraryBackup::Applied LibraryBackup::applyPending(const std::string& working) {
    const std::string pending = pendingPath(working);
    const std::string kept = keptPath(working);
    // A copy that a kill cut short was never asked for.
    dropStaged(working);
    if (!DatabaseCopy::exists(pending)) {
        if (!DatabaseCopy::exists(kept))
            return Applied::Nothing;
        DatabaseCopy::removeWithJournals(kept);
        return Applied::OldRemoved;
    }
    bool setAside = false;
    if (DatabaseCopy::exists(working)) {
        // Opening rolls back a transaction a kill left in the journal and folds the WAL into the
        // file, so the kept library is whole; the close then removes both.
        try {
            SQLite::Database old(working, SQLite::OPEN_READWRITE);
            data::SchemaGuard::protect(old.getHandle());
            old.exec("PRAGMA schema_version");
            old.exec("PRAGMA journal_mode = DELETE");
            data::ProgressMark::mark("apply-old-folded");
        } catch (const SQLite::Exception& e) {
            data::Diagnostics::write(std::string("restoring the library: the old file is set aside as it is: ") + e.what());
        }
        DatabaseCopy::removeWithJournals(kept);
        if (!DatabaseCopy::rename(working, kept)) {
            data::Diagnostics::write("restoring the library: the old file could not be set aside");
            return Applied::Nothing;
        }
        setAside = true;
        data::ProgressMark::mark("apply-old-set-aside");
    }
    // A journal left under the working name belongs to the file set aside; the new file must never
    // read it. After a kill anywhere below, the next start finds the pending file and no working
    // one, and goes on from here.
    DatabaseCopy::removeJournals(working);
    data::ProgressMark::mark("apply-journals-gone");
    if (!DatabaseCopy::rename(pending, working)) {
        data::Diagnostics::write("restoring the library: the restored file could not be put in place");
        if (setAside)
            DatabaseCopy::rename(kept, working);
        return Applied::Nothing;
    }
    data::ProgressMark::mark("apply-restored");
    return Applied::Restored;
}

} // namespace varelta
