#include "data/BackgroundVacuum.h"
#include "TempFolder.h"
#include "data/Connection.h"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

using varelta::data::BackgroundVacuum;
using varelta::data::testfix::TempFolder;

namespace {

// A file in incremental auto-vacuum mode with forty rows of 64 KB, numbered from 1.
void fill(const std::string& path) {
    SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("PRAGMA auto_vacuum = INCREMENTAL");
    db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, bytes BLOB)");
    for (int i = 0; i < 40; ++i)
        db.exec("INSERT INTO t (bytes) VALUES (zeroblob(65536))");
}

void drop(const std::string& path, const std::string& where) {
    SQLite::Database db(path, SQLite::OPEN_READWRITE);
    db.exec("DELETE FROM t WHERE " + where);
}

int freePages(const std::string& path) {
    SQLite::Database db(path);
    return db.execAndGet("PRAGMA freelist_count").getInt();
}

} // namespace

TEST(BackgroundVacuum, ItsListenersAreToldOnceTheRoomIsBackAndOneLetGoIsNot) {
    TempFolder tmp;
    const std::string path = tmp.file("vacuum.db");
    fill(path);
    BackgroundVacuum vacuum;
    std::atomic<int> told{0};
    std::atomic<int> freeWhenTold{-1};
    const auto listener = std::make_shared<const BackgroundVacuum::Listener>([&] {
        freeWhenTold = freePages(path);
        ++told;
    });
    auto gone =
        std::make_shared<const BackgroundVacuum::Listener>([] { ADD_FAILURE() << "a listener let go was told"; });
    vacuum.addListener(listener);
    vacuum.addListener(gone);
    gone.reset();
    // Each run tells once.
    for (const char* where : {"id % 2 = 0", "id % 2 = 1"}) {
        SCOPED_TRACE(where);
        const int before = told;
        drop(path, where);
        ASSERT_GT(freePages(path), 0);
        vacuum.start(path);
        ASSERT_TRUE(vacuum.wait(10000));
        EXPECT_EQ(told, before + 1) << "told before wait() returns";
        EXPECT_EQ(freeWhenTold, 0) << "told before the room was back";
    }
}

// Rows freed and a start just as a run ends, after its last look at the file: the start is not
// lost, and the room of those rows comes back too.
TEST(BackgroundVacuum, AStartAsARunEndsRunsItAgain) {
    TempFolder tmp;
    const std::string path = tmp.file("vacuum.db");
    fill(path);
    drop(path, "id <= 10");
    BackgroundVacuum vacuum;
    std::atomic<int> told{0};
    const auto listener = std::make_shared<const BackgroundVacuum::Listener>([&] {
        if (++told == 1) {
            drop(path, "id > 30");
            vacuum.start(path);
        }
    });
    vacuum.addListener(listener);
    vacuum.start(path);
    ASSERT_TRUE(vacuum.wait(10000));
    EXPECT_EQ(told, 2);
    EXPECT_EQ(freePages(path), 0) << "the second start was lost";
}

// A file with a write-ahead log, as the program keeps its library, and sixteen rows of a megabyte:
// deleting them and giving their room back writes a few pages to the log, not the freed megabytes
// again as zeros, and the file is back to its small size once the vacuum has ended.
TEST(BackgroundVacuum, FreedRowsAreNotWrittenAgainAndTheFileShrinks) {
    namespace fs = std::filesystem;
    TempFolder tmp;
    const std::string path = tmp.file("vacuum.db");
    constexpr int MEGABYTE = 1 << 20;
    // Held open throughout, as the program holds its own: the last connection to close removes the log.
    varelta::data::Connection connection(path);
    SQLite::Database& db = connection.db();
    db.exec("PRAGMA auto_vacuum = INCREMENTAL");
    db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, bytes BLOB)");
    ASSERT_TRUE(connection.useWriteAheadLog());
    // Zeroing a page of zeros would still be a write: the rows hold other bytes.
    for (int i = 0; i < 16; ++i)
        db.exec("INSERT INTO t (bytes) VALUES (randomblob(" + std::to_string(MEGABYTE) + "))");
    // The cut gives way to the program's own checkpointer while that one runs.
    for (int tries = 0; tries < 1000 && fs::file_size(path + "-wal") > 0; ++tries) {
        connection.checkpointNow();
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    ASSERT_EQ(fs::file_size(path + "-wal"), 0u);
    ASSERT_GT(fs::file_size(path), 16u * MEGABYTE);

    BackgroundVacuum vacuum;
    vacuum.start(path, {"DELETE FROM t WHERE id IN (SELECT id FROM t LIMIT 1)"});
    ASSERT_TRUE(vacuum.wait(30000));
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM t").getInt(), 0);
    EXPECT_EQ(db.execAndGet("PRAGMA freelist_count").getInt(), 0);
    // The log holds what the steps wrote since it last started again from its beginning.
    EXPECT_LT(fs::file_size(path + "-wal"), 2u * MEGABYTE) << "the freed rows went through the log";
    EXPECT_LT(fs::file_size(path), 1u * MEGABYTE) << "the room was not given back";
}
