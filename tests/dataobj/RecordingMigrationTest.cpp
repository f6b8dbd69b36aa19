#include "ADMTestSupport.h"
#include "support/StoredRecordings.h"

#include "data/SQLManager.h"
#include "dataobj/entities/CatalogueClasses.h"
#include "dataobj/entities/RecordingStore.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QElapsedTimer>
#include <QFile>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace varelta;
using varelta::testing::ADMTest;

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

std::vector<OldItem> oldItems() {
    return {{"A", "TRUE", pattern(60 * 1024 * 1024 + 12345, 1), 61000},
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

// The child: one start of the program on the file, which migrates it.
[[noreturn]] void startAndExit(const QString& path) {
    ADM& adm = ADM::instance({.shippedFile = QStringLiteral("/nonexistent/catalogue.db"), .workingFile = path});
    _exit(adm.startupError().isEmpty() ? 0 : 3);
}

pid_t spawnStart(const QString& path) {
    const pid_t child = ::fork();
    if (child == 0)
        startAndExit(path);
    return child;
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

// Kills at random moments of the migration (the transaction that moves the recordings, then the
// rebuild that turns on incremental vacuum): every next start finds the old form or the new one.
TEST_F(ADMTest, KilledWhileMigratingLeavesTheOldFormOrTheNewAndTheNextStartCompletesIt) {
    const auto items = oldItems();
    const QString pristine = docs.filePath("pristine.db");
    writeSchemaTwo(pristine, items);
    const QString path = docs.filePath("work/com.orbekin.vr.db");
    QDir().mkpath(QFileInfo(path).absolutePath());

    // How long one whole start takes here, so the kills spread over all of it.
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(pristine, path));
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    const pid_t timed = spawnStart(path);
    ::waitpid(timed, &status, 0);
    const qint64 wholeUs = clock.nsecsElapsed() / 1000;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::mt19937 random(20261226);
    int killedMidway = 0;
    // Until 30 kills have landed before the start ended (a kill that comes too late is tried again).
    for (int attempt = 0; killedMidway < KILLS && attempt < 4 * KILLS; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        QFile::remove(path);
        // A killed start's journal or log belongs to the file it killed, never to a fresh copy.
        for (const char* beside : {"-journal", "-wal", "-shm"})
            QFile::remove(path + beside);
        ASSERT_TRUE(QFile::copy(pristine, path));
        const pid_t child = spawnStart(path);
        ASSERT_GT(child, 0);
        ::usleep(std::uniform_int_distribution<unsigned>(0, static_cast<unsigned>(wholeUs * 9 / 10))(random));
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        killedMidway += WIFSIGNALED(status);

        expectOldOrNew(path, items, false);
        // The next start completes what the killed one began.
        const pid_t next = spawnStart(path);
        ::waitpid(next, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        expectOldOrNew(path, items, true);
        {
            SQLite::Database db(path.toStdString());
            EXPECT_EQ(db.execAndGet("PRAGMA auto_vacuum").getInt(), 2);
        }
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GE(killedMidway, KILLS) << "too few kills landed before the start ended";
}
