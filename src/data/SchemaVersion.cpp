#include "data/SchemaVersion.h"

#include "data/ProgressMark.h"
#include "data/SQLManager.h"

#include <string>

namespace varelta::data {

namespace {
void run(SQLManager& sql, const std::string& text) {
    SQLStatement statement = sql.createStatement(text);
    statement.execute();
}
} // namespace

int SchemaVersion::read(SQLManager& sql) {
    SQLStatement statement = sql.createStatement("PRAGMA user_version");
    const StatementResult result = statement.execute();
    if (result.rows.empty())
        return 0;
    return static_cast<int>(result.rows.front()->get("user_version").toInteger().value_or(0));
}

void SchemaVersion::stamp(SQLManager& sql, int version) {
    // A pragma takes no bound parameter; the value is a number we made.
    run(sql, "PRAGMA user_version = " + std::to_string(version));
}

void SchemaVersion::migrate(SQLManager& sql, int target, const Steps& steps) {
    // Only the migration of a file that held something before reports its progress: a new file's
    // tables (also those of an in-memory copy made to compare with) have nothing to lose.
    const bool reported = !sql.wasNew();
    bool migrated = false;
    inTransaction(sql, true, [&] {
        const int from = read(sql);
        if (from >= target)
            return;
        if (reported)
            ProgressMark::mark("schema-migrating", from);
        for (int v = from; v < target; ++v)
            if (const auto step = steps.find(v); step != steps.end() && step->second)
                step->second(sql);
        stamp(sql, target);
        migrated = true;
        // The last moment of the old form: everything is written, nothing is committed.
        if (reported)
            ProgressMark::mark("schema-stamped", target);
    });
    if (migrated && reported)
        ProgressMark::mark("schema-committed", target);
}

void SchemaVersion::restamp(SQLManager& sql) {
    inTransaction(sql, false, [&] { stamp(sql, read(sql)); });
}

void SchemaVersion::inTransaction(SQLManager& sql, bool commit, const std::function<void()>& work) {
    run(sql, "BEGIN IMMEDIATE");
    try {
        work();
        run(sql, commit ? "COMMIT" : "ROLLBACK");
    } catch (...) {
        try {
            run(sql, "ROLLBACK");
        } catch (...) {
            // The engine may have rolled back on its own; the first error is the one to report.
        }
        throw;
    }
}

} // namespace varelta::data
