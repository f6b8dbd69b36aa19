#pragma once

#include <functional>
#include <map>

namespace varelta::data {

class SQLManager;

// The schema version stamped into a database file (PRAGMA user_version), and the migration of an
// older file to the version a program knows. Failures throw DbError.
class SchemaVersion {
public:
    // Changes a file of version `from` into one of `from + 1`; run inside the migration's transaction.
    using Step = std::function<void(SQLManager& sql)>;
    // Steps by the version they start from; a version without a step needs only the new stamp.
    using Steps = std::map<int, Step>;

    static int read(SQLManager& sql);
    static void stamp(SQLManager& sql, int version);

    // Runs the steps from the file's version up to `target` and stamps `target`, all in one
    // transaction: a failing step leaves the file exactly as it was and its error passes out.
    // A file already at `target` or above is not touched.
    static void migrate(SQLManager& sql, int target, const Steps& steps);
    // Writes the file's own stamp again and rolls it back, so it fails as any write would: a
    // read-only file or folder, a full disk, a lock held elsewhere. Changes nothing.
    static void restamp(SQLManager& sql);

private:
    static void inTransaction(SQLManager& sql, bool commit, const std::function<void()>& work);
};

} // namespace varelta::data
