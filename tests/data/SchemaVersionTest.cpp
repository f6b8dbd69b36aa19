/*
 * Checks how a database file is moved from one schema version to the next, and how a connection
 * behaves when the file is locked or absent. Migration reads the version stamped in the file, runs
 * the steps from there up to the target and stamps the target, all of it undone if a step fails.
 * The lock test uses a second, independent SQLite connection to hold the file while the manager
 * tries to write.
 */
#include "TempFolder.h"

#include "data/DbError.h"
#include "data/SQLManager.h"
#include "data/SchemaVersion.h"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace varelta::data;
using varelta::data::testfix::TempFolder;

namespace {

void run(SQLManager& sql, const std::string& text) {
    SQLStatement s = sql.createStatement(text);
    s.execute();
}

// Lists the names in table order, so the result can be compared with a plain vector.
std::vector<std::string> columns(SQLManager& sql, const std::string& table) {
    SQLStatement s = sql.createStatement("SELECT name FROM pragma_table_info('" + table + "')");
    std::vector<std::string> out;
    for (const auto& row : s.execute().rows)
        out.push_back(row->get("name").toString());
    return out;
}

// The folder is declared before the manager because the manager's initializer asks it for a path;
// on destruction the connection closes first.
struct SchemaVersionTest : ::testing::Test {
    void SetUp() override { run(sql, "CREATE TABLE note (uid TEXT PRIMARY KEY, body TEXT)"); }
    TempFolder tmp;
    SQLManager sql{"v.db", tmp.file("v.db")};
};

} // namespace

TEST_F(SchemaVersionTest, StepsRunInOrderFromTheFilesVersionAndTheTargetIsStamped) {
    std::vector<int> ran;
    // Each step is keyed by the version it starts from. Going from 0 to 2 runs steps 0 and 1; step
    // 2 would lead beyond the target.
    const SchemaVersion::Steps steps = {
        {0,
         [&](SQLManager& s) {
             ran.push_back(0);
             run(s, "ALTER TABLE note ADD COLUMN seq INTEGER");
         }},
        {1,
         [&](SQLManager& s) {
             ran.push_back(1);
             run(s, "UPDATE note SET seq = 7");
         }},
        {2, [&](SQLManager&) { ran.push_back(2); }},
    };
    // Inserted before migrating, so the checks show both that old data survives and that step 1
    // sees the column added by step 0.
    run(sql, "INSERT INTO note (uid, body) VALUES ('A', 'kept')");
    EXPECT_EQ(SchemaVersion::read(sql), 0);
    SchemaVersion::migrate(sql, 2, steps);
    EXPECT_EQ(ran, (std::vector<int>{0, 1})) << "the step from the target on is not run";
    EXPECT_EQ(SchemaVersion::read(sql), 2);
    SQLStatement s = sql.createStatement("SELECT body, seq FROM note");
    const auto rows = s.execute().rows;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->get("body").toString(), "kept");
    EXPECT_EQ(rows[0]->get("seq").toInteger(), 7);

    // Already there, or newer: nothing runs and the stamp stays.
    ran.clear();
    SchemaVersion::migrate(sql, 2, steps);
    // A target below the file's version is no error and does not lower the stamp.
    SchemaVersion::migrate(sql, 1, steps);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(SchemaVersion::read(sql), 2);
}

// The first step succeeds and the second names a table that does not exist. SQLite can roll back
// ALTER TABLE, so the added column disappears as well.
TEST_F(SchemaVersionTest, AFailingStepLeavesTheFileAsItWas) {
    const SchemaVersion::Steps steps = {
        {0, [](SQLManager& s) { run(s, "ALTER TABLE note ADD COLUMN seq INTEGER"); }},
        {1, [](SQLManager& s) { run(s, "UPDATE no_such_table SET x = 1"); }},
    };
    EXPECT_THROW(SchemaVersion::migrate(sql, 2, steps), DbError);
    EXPECT_EQ(SchemaVersion::read(sql), 0);
    EXPECT_EQ(columns(sql, "note"), (std::vector<std::string>{"uid", "body"})) << "the first step is undone";
    // The connection is usable and not left inside a transaction.
    EXPECT_NO_THROW(run(sql, "BEGIN IMMEDIATE"));
    // SQLite refuses a BEGIN inside an open transaction, so the line above would fail if the
    // migration had left one open.
    EXPECT_NO_THROW(run(sql, "ROLLBACK"));
}

TEST_F(SchemaVersionTest, RestampChangesNothingAndFailsAsAWriteWould) {
    SchemaVersion::stamp(sql, 3);
    EXPECT_NO_THROW(SchemaVersion::restamp(sql));
    EXPECT_EQ(SchemaVersion::read(sql), 3);
    // query_only makes SQLite refuse writes, so the exception shows that restamp really writes,
    // even though the version stays 3.
    run(sql, "PRAGMA query_only = ON");
    EXPECT_THROW(SchemaVersion::restamp(sql), DbError);
    run(sql, "PRAGMA query_only = OFF");
    EXPECT_EQ(SchemaVersion::read(sql), 3);
}

TEST(ConnectionLock, AStatementWaitsForALockHeldElsewhereInsteadOfFailingAtOnce) {
    TempFolder tmp;
    const std::string path = tmp.file("locked.db");
    SQLManager sql("locked.db", path);
    run(sql, "CREATE TABLE note (body TEXT)");

    SQLite::Database other(path, SQLite::OPEN_READWRITE);
    other.exec("BEGIN EXCLUSIVE");
    // The lock is released after 300 milliseconds while the insert below is already waiting. The
    // main thread leaves this connection alone until the join.
    std::thread release([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.exec("COMMIT");
    });
    // The macro catches an exception, so join is still reached; destroying a thread that was not
    // joined would end the process.
    EXPECT_NO_THROW(run(sql, "INSERT INTO note VALUES ('after the lock')"));
    release.join();

    // A lock that outlasts the wait fails busy, and the connection works again once it is gone.
    other.exec("BEGIN EXCLUSIVE");
    // Nobody releases the lock this time, so the wait runs out. 5 is SQLite's code for busy.
    try {
        run(sql, "INSERT INTO note VALUES ('refused')");
        ADD_FAILURE() << "the write went through a held lock";
    } catch (const DbError& e) {
        EXPECT_EQ(e.errorId(), DbError::OTHER_BASE + 5) << e.details();
    }
    other.exec("COMMIT");
    EXPECT_NO_THROW(run(sql, "INSERT INTO note VALUES ('later')"));
    // A connection opened while the file is locked is still a working connection.
    other.exec("BEGIN EXCLUSIVE");
    SQLManager opened("locked.db", path);
    other.exec("COMMIT");
    EXPECT_TRUE(opened.isOpen());
    SQLStatement count = opened.createStatement("SELECT COUNT(*) AS n FROM note");
    // Two rows remain, "after the lock" and "later"; the refused insert left nothing.
    EXPECT_EQ(count.execute().rows.front()->get("n").toInteger(), 2);
}

// In this mode a missing file is left missing and even its parent folder is not made. The manager
// can still be constructed, and the error comes when a statement is executed.
TEST(ConnectionOpenMode, ExistingOnlyCreatesNoFileAndNoFolder) {
    TempFolder tmp;
    const std::string path = tmp.file("sub/none.db");
    SQLManager sql("none.db", path, false, {}, OpenMode::ExistingOnly);
    EXPECT_FALSE(sql.isOpen());
    EXPECT_FALSE(sql.wasNew());
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "sub"));
    SQLStatement s = sql.createStatement("SELECT 1");
    EXPECT_THROW(s.execute(), DbError);
}
