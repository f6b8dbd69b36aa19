#include "data/Connection.h"
#include "data/SQLManager.h"
#include "data/SQLStatement.h"
#include "TempFolder.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace varelta::data;
using varelta::data::testfix::TempFolder;

namespace {

constexpr int KILLS = 30;
constexpr int PIECE_BYTES = 8 * 1024;

std::string pieceBytes(std::int64_t n) {
    std::string bytes(PIECE_BYTES, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((n * 131 + static_cast<std::int64_t>(i) * 7) & 0xff);
    return bytes;
}

std::string journalMode(SQLite::Database& db) {
    return db.execAndGet("PRAGMA journal_mode").getString();
}

// A file of one table of numbered pieces, in write-ahead mode.
void makeLogFile(const std::string& path) {
    Connection connection(path);
    connection.db().exec("CREATE TABLE piece (n INTEGER PRIMARY KEY, bytes BLOB NOT NULL)");
    ASSERT_TRUE(connection.useWriteAheadLog());
}

// Shared with the child: what it reported after each commit returned, and whether a checkpoint of
// the file's checkpointer was running.
struct Shared {
    std::atomic<std::int64_t> committed{0};
    std::atomic<bool> checkpointing{false};
};

// The child: appends pieces, each one commit, while the file's checkpointer copies the log back
// without a pause; ends on its own after `most` pieces.
[[noreturn]] void appendWhileCheckpointing(const std::string& path, Shared* shared, int most) {
    int status = 0;
    try {
        Connection connection(path, OpenMode::ExistingOnly);
        SQLite::Database& db = connection.db();
        std::atomic<bool> done{false};
        std::thread checkpoints([&] {
            while (!done) {
                shared->checkpointing = true;
                connection.checkpointNow();
                shared->checkpointing = false;
            }
        });
        std::int64_t n = db.execAndGet("SELECT COALESCE(MAX(n), 0) FROM piece").getInt64();
        SQLite::Statement insert(db, "INSERT INTO piece (n, bytes) VALUES (?, ?)");
        for (int i = 0; i < most; ++i) {
            ++n;
            const std::string bytes = pieceBytes(n);
            insert.bind(1, n);
            insert.bind(2, bytes.data(), static_cast<int>(bytes.size()));
            insert.exec();
            insert.reset();
            shared->committed = n;
            // Many small commits rather than a few large ones: each checkpoint has some to copy.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done = true;
        checkpoints.join();
    } catch (const std::exception&) {
        status = 3;
    }
    _exit(status);
}

} // namespace

// Every connection to a file in write-ahead mode commits without a sync and leaves checkpoints to
// the file's checkpointer; a checkpoint copies all of the log back into the file, and once nothing
// is written the log is cut to nothing.
TEST(WriteAheadLog, ConnectionsCommitWithoutSyncAndTheCheckpointerCopiesTheLogBackAndCutsIt) {
    TempFolder tmp;
    const std::string path = tmp.file("log.db");
    {
        Connection before(path);
        EXPECT_FALSE(before.usesWriteAheadLog());
        EXPECT_EQ(journalMode(before.db()), "delete");
    }
    makeLogFile(path);
    Connection connection(path, OpenMode::ExistingOnly);
    ASSERT_TRUE(connection.usesWriteAheadLog()) << "the mode stays with the file";
    SQLite::Database& db = connection.db();
    EXPECT_EQ(journalMode(db), "wal");
    EXPECT_EQ(db.execAndGet("PRAGMA synchronous").getInt(), 1) << "NORMAL";
    EXPECT_EQ(db.execAndGet("PRAGMA wal_autocheckpoint").getInt(), 0) << "the engine's own checkpoints are off";

    SQLite::Statement insert(db, "INSERT INTO piece (n, bytes) VALUES (?, ?)");
    for (int n = 1; n <= 2000; ++n) {
        const std::string bytes = pieceBytes(n);
        insert.bind(1, n);
        insert.bind(2, bytes.data(), static_cast<int>(bytes.size()));
        insert.exec();
        insert.reset();
    }
    ASSERT_TRUE(connection.checkpointNow());
    EXPECT_GE(std::filesystem::file_size(path), std::uintmax_t{2000} * PIECE_BYTES) << "the pieces are in the file itself";
    // What the file alone holds, without its log.
    std::filesystem::copy_file(path, tmp.file("copy.db"));
    SQLite::Database copy(tmp.file("copy.db"), SQLite::OPEN_READONLY);
    EXPECT_EQ(copy.execAndGet("SELECT COUNT(*) FROM piece").getInt(), 2000);

    // Bounded: the log is cut about a second after the last commit.
    for (int i = 0; i < 100 && std::filesystem::file_size(path + "-wal") > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(std::filesystem::file_size(path + "-wal"), 0u) << "the log keeps its size after the writes stop";
}

// Killed at random moments while pieces are committed and checkpoints run back to back: after each
// kill the file is whole, holds every piece whose commit had returned, and each piece is the one
// written, with none missing before it.
TEST(WriteAheadLog, AKillDuringCheckpointsLosesNoCommittedPieceAndLeavesNoMix) {
    TempFolder tmp;
    const std::string path = tmp.file("killed.db");
    makeLogFile(path);
    auto* shared = static_cast<Shared*>(
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(shared, MAP_FAILED);
    new (shared) Shared;

    std::mt19937 random(20261226);
    int duringCheckpoint = 0;
    std::int64_t stored = 0;
    for (int kill = 0; kill < KILLS; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        shared->committed = 0;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            appendWhileCheckpointing(path, shared, 20000);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(30, 400)(random)));
        const bool checkpointing = shared->checkpointing;
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own: " << status;
        duringCheckpoint += checkpointing;
        const std::int64_t committed = shared->committed;

        SQLite::Database db(path, SQLite::OPEN_READWRITE);
        EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
        SQLite::Statement pieces(db, "SELECT n, bytes FROM piece ORDER BY n");
        std::int64_t expected = 0;
        while (pieces.executeStep()) {
            ++expected;
            ASSERT_EQ(pieces.getColumn(0).getInt64(), expected) << "a piece is missing";
            const std::string bytes(static_cast<const char*>(pieces.getColumn(1).getBlob()), pieces.getColumn(1).getBytes());
            ASSERT_TRUE(bytes == pieceBytes(expected)) << "piece " << expected << " is not the one written";
        }
        EXPECT_GE(expected, committed) << "a piece whose commit returned is gone";
        EXPECT_GE(expected, stored) << "a piece of an earlier run is gone";
        stored = expected;
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GE(duringCheckpoint, KILLS / 3) << "too few kills landed while a checkpoint ran";
    EXPECT_GT(stored, 0) << "no run committed anything";
    munmap(shared, sizeof(Shared));
}
