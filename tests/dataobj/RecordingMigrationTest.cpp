#include "ADMTestSupport.h"
#include "support/KillSchedule.h"
#include "support/StoredRecordings.h"

#include "data/ProgressMark.h"
#include "data/SQLManager.h"
#include "dataobj/entities/CatalogueClasses.h"
#include "dataobj/entities/RecordingStore.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QFile>

#include <algorithm>
#include <iostream>
#include <map>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace varelta;
using varelta::testing::ADMTest;
using varelta::testing::spawnStart;

namespace {

constexpr int KILLS = 30;

struct OldItem {
    std::string uid;
    std::string hasFile; // as schema 2 stored it: entity writes said TRUE, the reset's statement 0
    std::string bytes;   // empty: none
    double position;
};

// A recording's bytes that differ all along, so a piece out of place shows.
std::string pattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < size; i += 4) {
        const std::uint32_t v = random();
        for (std::size_t k = 0; k < 4 && i + k < size; ++k)
            bytes[i + k] = static_cast<char>(v >> (8 * k));
    }
    return bytes;
}

// `longest`: the size of the first recording, a real sermon's by default.
std::vector<OldItem> oldItems(std::size_t longest = 60 * 1024 * 1024 + 12345) {
    return {{"A", "TRUE", pattern(longest, 1), 61000},
            {"B", "TRUE", pattern(700000, 2), 0},
            {"C", "true", pattern(1000000, 3), 1234},
            // Reset on schema 2: the bytes stayed in the row, the mark said no.
            {"D", "0", pattern(300000, 4), 5000},
            {"E", "FALSE", "", 42}};
}

// A file as the previous release left it: the five tables and the checkpoint's, stamped 2, the
// recordings in the detail rows, no auto-vacuum.
void writeSchemaTwo(const QString& path, const std::vector<OldItem>& items) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("BEGIN");
    for (const auto* cls : tableCreationOrder())
        db.exec(data::SQLManager::createTableSQL(*cls));
    db.exec("CREATE TABLE IF NOT EXISTS resumePoint (id INTEGER PRIMARY KEY CHECK (id = 1), "
            "empThree_uid TEXT NOT NULL, playItem_uid TEXT NOT NULL DEFAULT '', position NUMERIC NOT NULL DEFAULT 0)");
    int seq = 0;
    for (const auto& item : items) {
        SQLite::Statement three(db, "INSERT INTO empThree (uid, version, type, seq, part, name, title, download, hasFile) "
                                    "VALUES (?, 1, 'S', ?, 1, ?, '', ?, ?)");
        three.bind(1, item.uid);
        three.bind(2, ++seq);
        three.bind(3, "Sermon " + item.uid);
        three.bind(4, "S-" + item.uid);
        three.bind(5, item.hasFile);
        three.exec();
        SQLite::Statement detail(db, "INSERT INTO empDetail (uid, version, et_id, fname, detail, position, file) "
                                     "VALUES (?, 1, ?, '', '', ?, ?)");
        detail.bind(1, "d" + item.uid);
        detail.bind(2, item.uid);
        detail.bind(3, item.position);
        if (item.bytes.empty())
            detail.bind(4);
        else
            detail.bindNoCopy(4, item.bytes.data(), static_cast<int>(item.bytes.size()));
        detail.exec();
    }
    db.exec("INSERT INTO sysParam (uid, version, id, paramvalue, type) VALUES ('p1', 1, 'CONTINUOUS_PLAY', 'TRUE', 'BOOLEAN')");
    db.exec("INSERT INTO resumePoint (id, empThree_uid, position) VALUES (1, 'A', 60500)");
    db.exec("PRAGMA user_version = 2");
    db.exec("COMMIT");
}

std::string piecesOf(SQLite::Database& db, const std::string& uid) {
    std::string bytes;
    SQLite::Statement q(db, "SELECT offset, bytes FROM recordingPiece WHERE et_id = ? ORDER BY offset");
    q.bind(1, uid);
    while (q.executeStep()) {
        EXPECT_EQ(q.getColumn(0).getInt64(), static_cast<std::int64_t>(bytes.size())) << uid << ": no gap";
        bytes.append(static_cast<const char*>(q.getColumn(1).getBlob()), static_cast<std::size_t>(q.getColumn(1).getBytes()));
    }
    return bytes;
}

bool tableExists(SQLite::Database& db, const char* name) {
    SQLite::Statement q(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
    q.bind(1, name);
    q.executeStep();
    return q.getColumn(0).getInt() == 1;
}

// What a file holds after a start was killed: all of the old form or all of the new one.
void expectOldOrNew(const QString& path, const std::vector<OldItem>& items, bool mustBeNew) {
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    ASSERT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
    const int version = db.execAndGet("PRAGMA user_version").getInt();
    ASSERT_TRUE(version == 2 || version == CATALOGUE_SCHEMA_VERSION) << version;
    if (mustBeNew) {
        ASSERT_EQ(version, CATALOGUE_SCHEMA_VERSION);
    }
    EXPECT_EQ(db.execAndGet("SELECT paramvalue FROM sysParam WHERE id = 'CONTINUOUS_PLAY'").getString(), "TRUE");
    EXPECT_EQ(db.execAndGet("SELECT position FROM resumePoint").getInt(), 60500);
    if (version == CATALOGUE_SCHEMA_VERSION) {
        EXPECT_TRUE(tableExists(db, "downloadQueue"));
        EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM recording WHERE playedThrough NOT IN (0, 1)").getInt(), 0);
    } else {
        EXPECT_FALSE(tableExists(db, "downloadQueue"));
    }
    for (const auto& item : items) {
        SCOPED_TRACE(item.uid);
        SQLite::Statement q(db, "SELECT t.hasFile, d.position, d.file FROM empThree t JOIN empDetail d ON d.et_id = t.uid "
                                "WHERE t.uid = ?");
        q.bind(1, item.uid);
        ASSERT_TRUE(q.executeStep());
        EXPECT_EQ(q.getColumn(1).getDouble(), item.position);
        const auto file = q.getColumn(2);
        if (version == 2) {
            EXPECT_FALSE(tableExists(db, "recordingPiece"));
            EXPECT_EQ(q.getColumn(0).getString(), item.hasFile);
            EXPECT_EQ(std::string(file.isNull() ? "" : std::string(static_cast<const char*>(file.getBlob()),
                                                                   static_cast<std::size_t>(file.getBytes()))),
                      item.bytes);
            continue;
        }
        EXPECT_TRUE(file.isNull()) << "the detail row holds no recording";
        const bool moved = !item.bytes.empty() && item.hasFile != "0" && item.hasFile != "FALSE";
        EXPECT_EQ(q.getColumn(0).getString(), moved ? "TRUE" : "FALSE") << "one stored form";
        const std::string stored = piecesOf(db, item.uid);
        EXPECT_EQ(stored.size(), moved ? item.bytes.size() : 0u);
        EXPECT_TRUE(stored == (moved ? item.bytes : std::string())) << "every byte equal";
        if (moved) {
            SQLite::Statement head(db, "SELECT complete, expected FROM recording WHERE et_id = ?");
            head.bind(1, item.uid);
            ASSERT_TRUE(head.executeStep());
            EXPECT_EQ(head.getColumn(0).getInt(), 1);
            EXPECT_EQ(head.getColumn(1).getInt64(), static_cast<std::int64_t>(item.bytes.size()));
        }
    }
}

// The migration's marks in the order they come: the transaction (its start, each piece of a
// recording moved, the stamp just before the commit), the commit, then the rebuild that turns on
// incremental vacuum. A kill at one of the first three finds the old form.
const std::vector<std::string> MIGRATION_PHASES{"schema-migrating", "blob-piece-read", "schema-stamped",
                                                "schema-committed", "vacuum-begun", "vacuum-done"};
bool beforeTheCommit(const std::string& phase) {
    return phase == "schema-migrating" || phase == "blob-piece-read" || phase == "schema-stamped";
}

} // namespace

TEST_F(ADMTest, ASchemaTwoFileMigratesEveryRecordingIntoPiecesAndGivesBackTheRoom) {
    const auto items = oldItems();
    const QString path = docs.filePath("old/com.orbekin.vr.db");
    writeSchemaTwo(path, items);
    const qint64 before = QFileInfo(path).size();

    ADM& adm = ADM::instance({.shippedFile = docs.filePath("none.db"), .workingFile = path});
    ASSERT_TRUE(adm.startupError().isEmpty()) << adm.startupError().toStdString();
    EXPECT_EQ(adm.getEmpDetail("A")->position(), 61000);
    EXPECT_TRUE(adm.getEmpThree("A")->hasFile());
    EXPECT_FALSE(adm.getEmpThree("D")->hasFile());
    EXPECT_EQ(varelta::testing::storedRecording("C").toStdString(), items[2].bytes);
    ADM::releaseInstance();

    expectOldOrNew(path, items, true);
    SQLite::Database db(path.toStdString());
    EXPECT_EQ(db.execAndGet("PRAGMA auto_vacuum").getInt(), 2) << "incremental";
    // The old file was switched to a write-ahead log at its first start.
    EXPECT_EQ(db.execAndGet("PRAGMA journal_mode").getString(), "wal");
    // The reset recording's 300 kB went with the rebuild (the pieces' pages cost a little more).
    EXPECT_EQ(db.execAndGet("PRAGMA freelist_count").getInt(), 0);
    EXPECT_LT(QFileInfo(path).size(), before - 100000);
}

// A file of schema 3 (recordings in pieces, no queue) gains the queue's table and the played mark,
// and keeps every recording.
TEST_F(ADMTest, ASchemaThreeFileGainsTheQueueAndThePlayedMarkAndKeepsItsRecordings) {
    const auto items = oldItems();
    const QString path = docs.filePath("three/com.orbekin.vr.db");
    writeSchemaTwo(path, items);
    ADM::instance({.shippedFile = docs.filePath("none.db"), .workingFile = path});
    ADM::releaseInstance();
    {
        // Back to what schema 3 wrote.
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        db.exec("DROP TABLE downloadQueue");
        db.exec("ALTER TABLE recording DROP COLUMN playedThrough");
        db.exec("PRAGMA user_version = 3");
    }
    ADM& adm = ADM::instance({.shippedFile = docs.filePath("none.db"), .workingFile = path});
    ASSERT_TRUE(adm.startupError().isEmpty()) << adm.startupError().toStdString();
    EXPECT_TRUE(adm.downloadQueue().empty());
    ASSERT_TRUE(adm.storeDownloadQueue({{"B", ""}, {"A", "gone"}}));
    EXPECT_EQ(adm.downloadQueue(), (std::vector<DownloadQueueStore::Item>{{"B", ""}, {"A", "gone"}}));
    adm.setPlayedThrough("C", true);
    const auto stored = adm.storedRecordings();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2].uid, "C");
    EXPECT_TRUE(stored[2].playedThrough);
    EXPECT_FALSE(stored[0].playedThrough);
    ADM::releaseInstance();
    expectOldOrNew(path, items, true);
}

TEST_F(ADMTest, AFileOfANewerSchemaIsRefusedAndLeftAsItIs) {
    const QString path = docs.filePath("new/com.orbekin.vr.db");
    writeSchemaTwo(path, {{"A", "TRUE", "abc", 0}});
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        db.exec("PRAGMA user_version = " + std::to_string(CATALOGUE_SCHEMA_VERSION + 1));
    }
    ADM& adm = ADM::instance({.shippedFile = docs.filePath("none.db"), .workingFile = path});
    EXPECT_TRUE(adm.startupError().contains("newer version")) << adm.startupError().toStdString();
    ADM::releaseInstance();
    SQLite::Database db(path.toStdString());
    EXPECT_FALSE(tableExists(db, "recordingPiece"));
    EXPECT_EQ(db.execAndGet("SELECT length(file) FROM empDetail").getInt(), 3);
    EXPECT_EQ(db.execAndGet("PRAGMA journal_mode").getString(), "delete") << "not even its journal mode changes";
}

// Kills at moments of the migration chosen from the marks it reports (a hold at each of its marks in
// turn, and timed kills inside the move of the recordings, the commit, the switch to the log and
// the rebuild that turns on incremental vacuum): every next start finds the old form or the new one
// and completes it.
TEST_F(ADMTest, KilledWhileMigratingLeavesTheOldFormOrTheNewAndTheNextStartCompletesIt) {
    // Smaller recordings than a real sermon's: the fault is the same, each start much shorter. The
    // first still spans several pieces, and all of them move more bytes than the engine's page
    // cache holds, so a transaction killed before its commit has written into the file itself.
    const auto items = oldItems(3 * RecordingStore::PIECE_BYTES + 12345);
    std::size_t pieces = 0;
    for (const auto& item : items)
        if (item.hasFile != "0" && item.hasFile != "FALSE")
            pieces += (item.bytes.size() + RecordingStore::PIECE_BYTES - 1) / RecordingStore::PIECE_BYTES;
    const QString pristine = docs.filePath("pristine.db");
    writeSchemaTwo(pristine, items);
    const qint64 pristineSize = QFileInfo(pristine).size();
    const QString path = docs.filePath("work/com.orbekin.vr.db");
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto reset = [&] {
        QFile::remove(path);
        // A killed start's journal or log belongs to the file it killed, never to a fresh copy.
        for (const char* beside : {"-journal", "-wal", "-shm"})
            QFile::remove(path + beside);
        ASSERT_TRUE(QFile::copy(pristine, path));
    };
    auto nextStart = [&] {
        int status = 0;
        const pid_t next = spawnStart(path);
        ASSERT_GT(next, 0);
        ::waitpid(next, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        expectOldOrNew(path, items, true);
        SQLite::Database db(path.toStdString());
        EXPECT_EQ(db.execAndGet("PRAGMA auto_vacuum").getInt(), 2);
    };

    // A whole start, whose reported marks the kills are chosen from. The checkpoints that follow
    // the rebuild race the end of the start, so only the migration's own marks are kept.
    reset();
    std::vector<varelta::testing::ProgressLine> reference;
    {
        varelta::testing::ProgressPipe pipe;
        const pid_t whole = spawnStart(path, pipe.write);
        ASSERT_GT(whole, 0);
        pipe.closeWrite();
        const auto marks = varelta::testing::readAllMarks(pipe.read, 120000);
        int status = 0;
        ::waitpid(whole, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::copy_if(marks.begin(), marks.end(), std::back_inserter(reference), [](const auto& mark) {
            return std::count(MIGRATION_PHASES.begin(), MIGRATION_PHASES.end(), mark.phase) > 0;
        });
    }
    expectOldOrNew(path, items, true);
    varelta::testing::KillSchedule schedule(reference, 20261226, 0.5,
                                            {"blob-piece-read", "schema-stamped", "schema-committed", "vacuum-begun"});
    ASSERT_EQ(schedule.phases().size(), MIGRATION_PHASES.size());
    for (const std::string& phase : MIGRATION_PHASES)
        EXPECT_EQ(schedule.marksOf(phase), phase == "blob-piece-read" ? static_cast<long long>(pieces) : 1) << phase;

    int sawOld = 0, sawNew = 0;
    std::map<std::string, std::map<std::string, int>> timedFound;
    for (int attempt = 0; schedule.landed() < KILLS && attempt < 2 * KILLS; ++attempt) {
        const auto moment = schedule.next();
        SCOPED_TRACE("attempt " + std::to_string(attempt) + (moment.held ? ", held at " : ", timed after ")
                     + moment.phase + " " + std::to_string(moment.ordinal));
        reset();
        varelta::testing::ProgressPipe pipe;
        const pid_t child = spawnStart(path, pipe.write, &moment);
        ASSERT_GT(child, 0);
        pipe.closeWrite();
        schedule.awaitMoment(pipe.read, child, moment);
        int status = 0;
        ::waitpid(child, &status, 0);
        schedule.record(moment, WIFSIGNALED(status));
        if (!WIFSIGNALED(status)) {
            // The start ended before a timed kill came: it must have ended well.
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        if (moment.held && moment.phase == "schema-stamped") {
            // Before anything opens it again (which rolls it back).
            EXPECT_GT(QFileInfo(path).size(), pristineSize) << "the pieces had not reached the file before the commit";
            EXPECT_GT(QFileInfo(path + "-journal").size(), 0) << "a hot journal";
        }

        expectOldOrNew(path, items, false);
        int version = 0, vacuum = 0;
        {
            SQLite::Database db(path.toStdString());
            version = db.execAndGet("PRAGMA user_version").getInt();
            vacuum = db.execAndGet("PRAGMA auto_vacuum").getInt();
        }
        if (moment.held) {
            // Where the marks say the commit and the rebuild are, they are.
            EXPECT_EQ(version, beforeTheCommit(moment.phase) ? 2 : CATALOGUE_SCHEMA_VERSION);
            if (!beforeTheCommit(moment.phase)) {
                EXPECT_EQ(vacuum == 2, moment.phase == "vacuum-done") << vacuum;
            }
        }
        sawOld += version == 2;
        sawNew += version == CATALOGUE_SCHEMA_VERSION;
        if (!moment.held && WIFSIGNALED(status)) {
            // Where the timed kills fell, for the output: inside the commit or the rebuild, or past it.
            ++timedFound[moment.phase][version == 2 ? "old" : vacuum == 2 ? "rebuilt" : "new"];
        }

        // The next start completes what the killed one began.
        nextStart();
        if (::testing::Test::HasFailure())
            break;
    }
    std::cout << schedule.report() << std::endl;
    for (const auto& [phase, found] : timedFound) {
        std::cout << "timed after " << phase << ":";
        for (const auto& [form, count] : found)
            std::cout << ' ' << form << ' ' << count;
        std::cout << std::endl;
    }
    EXPECT_GE(schedule.landed(), KILLS) << "too few kills landed before the start ended";
    // Kills fell at every mark, so on both sides of the commit and of the rebuild, and timed ones
    // inside each long step.
    for (const std::string& phase : schedule.phases())
        EXPECT_GT(schedule.landedIn(phase), 0) << phase;
    for (const char* phase : {"blob-piece-read", "schema-stamped", "schema-committed", "vacuum-begun"})
        EXPECT_GT(schedule.timedIn(phase), 0) << phase;
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}
