#include "data/Connection.h"
#include "data/ProgressMark.h"
#include "data/SQLManager.h"
#include "data/SQLStatement.h"
#include "TempFolder.h"
#include "support/KillSchedule.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace varelta::data;
using varelta::data::testfix::TempFolder;

namespace {

constexpr int KILLS = 30;
constexpr int REFERENCE_PIECES = 300;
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

// The child: appends pieces, each one commit, while the file's checkpointer copies the log back
// without a pause; marks each commit once it returned (with the piece's number) and ends on its
// own after `most` pieces. It reports on `reportFd` and stops for good at `hold`'s mark; the
// checkpointer marks the start and the end of each checkpoint.
[[noreturn]] void appendWhileCheckpointing(const std::string& path, int most, int reportFd,
                                           const varelta::testing::KillSchedule::Moment* hold) {
    const bool held = hold && hold->held;
    ProgressMark::reportTo(reportFd, held ? hold->phase : std::string(), held ? hold->ordinal : 0);
    int status = 0;
    try {
        Connection connection(path, OpenMode::ExistingOnly);
        SQLite::Database& db = connection.db();
        std::int64_t n = db.execAndGet("SELECT COALESCE(MAX(n), 0) FROM piece").getInt64();
        // Each commit is made while the checkpoint of the one before runs, and the next waits for
        // its end: every checkpoint has one or two commits to copy, the commits never outrun the
        // checkpoints on a loaded machine, and a run of N pieces has between N/2 and N checkpoints.
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        std::int64_t committed = n, checkpointed = n; // pieces: the last committed, the last copied
        std::thread checkpointing([&] {
            std::unique_lock lock(mutex);
            for (;;) {
                changed.wait(lock, [&] { return done || committed > checkpointed; });
                if (done)
                    return;
                const std::int64_t upTo = committed;
                lock.unlock();
                connection.checkpointNow();
                lock.lock();
                checkpointed = upTo;
                changed.notify_all();
            }
        });
        SQLite::Statement insert(db, "INSERT INTO piece (n, bytes) VALUES (?, ?)");
        for (int i = 0; i < most; ++i) {
            ++n;
            const std::string bytes = pieceBytes(n);
            insert.bind(1, n);
            insert.bind(2, bytes.data(), static_cast<int>(bytes.size()));
            insert.exec();
            insert.reset();
            ProgressMark::mark("piece-committed", n);
            std::unique_lock lock(mutex);
            committed = n;
            changed.notify_all();
            changed.wait(lock, [&] { return checkpointed >= n - 1; });
        }
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        changed.notify_all();
        checkpointing.join();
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

// Killed while pieces are committed and checkpoints run back to back, at moments chosen from the
// child's marks (right after a commit returned, before and after a checkpoint, and timed kills
// inside a checkpoint): after each kill the file is whole, holds every piece whose commit had
// returned, and each piece is the one written, with none missing before it.
TEST(WriteAheadLog, AKillDuringCheckpointsLosesNoCommittedPieceAndLeavesNoMix) {
    TempFolder tmp;
    const std::string path = tmp.file("killed.db");
    makeLogFile(path);
    const std::string reference = tmp.file("reference.db");
    makeLogFile(reference);

    // A whole run of a few hundred pieces on a file of its own, whose marks the kills are chosen from.
    std::vector<varelta::testing::ProgressLine> marks;
    {
        varelta::testing::ProgressPipe pipe;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            appendWhileCheckpointing(reference, REFERENCE_PIECES, pipe.write, nullptr);
        pipe.closeWrite();
        marks = varelta::testing::readAllMarks(pipe.read, 120000);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    varelta::testing::KillSchedule schedule(marks, 20261226, 0.5, {"checkpoint-begun"});
    ASSERT_EQ(schedule.phases(), (std::vector<std::string>{"checkpoint-begun", "checkpoint-done", "piece-committed"}));
    ASSERT_EQ(schedule.marksOf("piece-committed"), REFERENCE_PIECES);

    int duringCheckpoint = 0;
    std::int64_t stored = 0;
    // Until enough kills landed, and enough of them while a checkpoint ran.
    for (int attempt = 0; (schedule.landed() < KILLS || duringCheckpoint < KILLS / 3) && attempt < 4 * KILLS; ++attempt) {
        const auto moment = schedule.next();
        SCOPED_TRACE("attempt " + std::to_string(attempt) + (moment.held ? ", held at " : ", timed after ")
                     + moment.phase + " " + std::to_string(moment.ordinal));
        varelta::testing::ProgressPipe pipe;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            appendWhileCheckpointing(path, 30 * REFERENCE_PIECES, pipe.write, &moment); // ends long after the moment
        pipe.closeWrite();
        std::vector<varelta::testing::ProgressLine> seen;
        const bool reached = schedule.awaitMoment(pipe.read, child, moment, &seen);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(reached && WIFSIGNALED(status)) << "the child ended on its own: " << status;
        schedule.record(moment, true);
        // What it wrote before it died and the parent had not read yet.
        for (auto& mark : varelta::testing::readAllMarks(pipe.read, 10000))
            seen.push_back(std::move(mark));
        std::int64_t committed = 0;
        std::string lastCheckpoint;
        for (const auto& mark : seen) {
            if (mark.phase == "piece-committed")
                committed = mark.count;
            else
                lastCheckpoint = mark.phase;
        }
        // A hold at a checkpoint's start stops it before it copies anything.
        duringCheckpoint += lastCheckpoint == "checkpoint-begun" && !(moment.held && moment.phase == "checkpoint-begun");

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
    std::cout << schedule.report() << "; " << duringCheckpoint << " while a checkpoint ran" << std::endl;
    EXPECT_GE(schedule.landed(), KILLS);
    for (const std::string& phase : schedule.phases())
        EXPECT_GT(schedule.landedIn(phase), 0) << phase;
    EXPECT_GE(duringCheckpoint, KILLS / 3) << "too few kills landed while a checkpoint ran";
    EXPECT_GT(stored, 0) << "no run committed anything";
}
