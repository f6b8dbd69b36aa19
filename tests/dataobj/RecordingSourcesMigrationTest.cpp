// A library of schema 4 gets the table of what the catalogue knows of each recording when it is
// brought up to date: the values for the items the shipped source knows, none for the rest.
#include "ADMTestSupport.h"

#include "data/SQLManager.h"
#include "dataobj/entities/CatalogueClasses.h"
#include "dataobj/entities/RecordingSources.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QFile>

#include <iostream>
#include <map>
#include <sys/wait.h>

using namespace varelta;
using varelta::testing::ADMTest;
using varelta::testing::spawnStart;

namespace {

constexpr int KILLS = 30;
// Items no release's source knows.
constexpr int UNKNOWN_ITEMS = 3;

std::string keyOf(const std::string& type, int seq, int part) {
    return type + "-" + std::to_string(seq) + "-" + std::to_string(part);
}

// A library as the previous release left it: the program's tables but the new one, stamped 4, with
// every item the shipped source knows, a few it does not, a setting and a position.
void writeSchemaFour(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        data::SQLManager sql("old", path.toStdString(), false, catalogueClasses());
        createCatalogueTables(sql);
    }
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    db.exec("BEGIN");
    db.exec("DROP TABLE recordingSource");
    int n = 0;
    SQLite::Statement three(
        db, "INSERT INTO empThree (uid, version, type, seq, part, name) VALUES (?, 1, ?, ?, ?, 'n')");
    auto add = [&](const std::string& type, int seq, int part) {
        three.reset();
        three.bind(1, "u" + std::to_string(++n));
        three.bind(2, type);
        three.bind(3, seq);
        three.bind(4, part);
        three.exec();
    };
    for (const auto& known : RecordingSources::known())
        add(known.type, known.seq, known.part);
    for (int i = 1; i <= UNKNOWN_ITEMS; ++i)
        add("L", 9000 + i, 1);
    db.exec("INSERT INTO sysParam (uid, version, id, paramvalue, type) VALUES ('p1', 1, 'CONTINUOUS_PLAY', "
            "'TRUE', 'BOOLEAN')");
    db.exec("PRAGMA user_version = 4");
    db.exec("COMMIT");
}

bool tableExists(SQLite::Database& db, const char* name) {
    SQLite::Statement q(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
    q.bind(1, name);
    q.executeStep();
    return q.getColumn(0).getInt() == 1;
}

// The schema version of a file after a start was killed, having checked that it holds all of the
// old form or all of the new one.
int expectOldOrNew(const QString& path) {
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
    const int version = db.execAndGet("PRAGMA user_version").getInt();
    const int items = static_cast<int>(RecordingSources::known().size()) + UNKNOWN_ITEMS;
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM empThree").getInt(), items);
    EXPECT_EQ(db.execAndGet("SELECT paramvalue FROM sysParam WHERE id = 'CONTINUOUS_PLAY'").getString(),
              "TRUE");
    if (version == 4) {
        EXPECT_FALSE(tableExists(db, "recordingSource")) << "the old form";
        return version;
    }
    EXPECT_EQ(version, CATALOGUE_SCHEMA_VERSION);
    if (!tableExists(db, "recordingSource")) {
        ADD_FAILURE() << "stamped without the table";
        return version;
    }
    std::map<std::string, std::pair<std::int64_t, std::string>> expected, found;
    for (const auto& known : RecordingSources::known())
        expected[keyOf(known.type, known.seq, known.part)] = {known.length, known.sha256};
    SQLite::Statement q(db, "SELECT t.type, t.seq, t.part, s.length, s.sha256 FROM empThree t "
                            "LEFT JOIN recordingSource s ON s.et_id = t.uid");
    int unknown = 0;
    while (q.executeStep()) {
        if (q.getColumn(3).isNull()) {
            ++unknown;
            continue;
        }
        found[keyOf(q.getColumn(0).getString(), q.getColumn(1).getInt(), q.getColumn(2).getInt())] = {
            q.getColumn(3).getInt64(), q.getColumn(4).getString()};
    }
    EXPECT_EQ(unknown, UNKNOWN_ITEMS) << "no values for the items the source does not know";
    EXPECT_TRUE(found == expected) << found.size() << " of " << expected.size() << " known items";
    return version;
}

const std::vector<std::string> PHASES{"schema-migrating", "sources-filled", "schema-stamped",
                                      "schema-committed"};

} // namespace

TEST_F(ADMTest, ASchemaFourLibraryGetsWhatTheCatalogueKnowsOfItsRecordings) {
    ASSERT_GT(RecordingSources::known().size(), 700u);
    const QString path = docs.filePath("old/com.orbekin.vr.db");
    writeSchemaFour(path);
    ADM& adm = ADM::instance({.shippedFile = docs.filePath("none.db"), .workingFile = path});
    ASSERT_TRUE(adm.startupError().isEmpty()) << adm.startupError().toStdString();
    ADM::releaseInstance();
    EXPECT_EQ(expectOldOrNew(path), CATALOGUE_SCHEMA_VERSION);
    // The migrated file is one the program would make: the next start finds nothing strange in it.
    ADM& again = ADM::instance({.shippedFile = docs.filePath("none.db"), .workingFile = path});
    EXPECT_TRUE(again.startupError().isEmpty()) << again.startupError().toStdString();
}

// Kills at moments chosen from the marks the migration reports (a hold at each mark in turn, and
// timed kills after the marks inside the transaction): every start after one finds the old form or
// the new one, and the next completes it.
TEST_F(ADMTest, KilledWhileAddingTheRecordingSourcesLeavesTheOldFormOrTheNew) {
    const QString pristine = docs.filePath("pristine.db");
    writeSchemaFour(pristine);
    const QString path = docs.filePath("work/com.orbekin.vr.db");
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto reset = [&] {
        QFile::remove(path);
        for (const char* beside : {"-journal", "-wal", "-shm"})
            QFile::remove(path + beside);
        ASSERT_TRUE(QFile::copy(pristine, path));
    };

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
            return std::count(PHASES.begin(), PHASES.end(), mark.phase) > 0;
        });
    }
    EXPECT_EQ(expectOldOrNew(path), CATALOGUE_SCHEMA_VERSION);
    varelta::testing::KillSchedule schedule(reference, 20270103, 0.25, {"sources-filled", "schema-stamped"});
    ASSERT_EQ(schedule.phases().size(), PHASES.size());
    EXPECT_EQ(schedule.marksOf("sources-filled"),
              static_cast<long long>(RecordingSources::known().size() / 100));

    int sawOld = 0, sawNew = 0;
    for (int attempt = 0; schedule.landed() < KILLS && attempt < 3 * KILLS; ++attempt) {
        const auto moment = schedule.next();
        SCOPED_TRACE("attempt " + std::to_string(attempt) + (moment.held ? ", held at " : ", timed after ") +
                     moment.phase + " " + std::to_string(moment.ordinal));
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
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }

        const int version = expectOldOrNew(path);
        if (moment.held) {
            EXPECT_EQ(version, moment.phase == "schema-committed" ? CATALOGUE_SCHEMA_VERSION : 4)
                << "where the marks say the commit is, it is";
        }
        sawOld += version == 4;
        sawNew += version == CATALOGUE_SCHEMA_VERSION;

        // The next start completes what the killed one began.
        const pid_t next = spawnStart(path);
        ASSERT_GT(next, 0);
        ::waitpid(next, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(expectOldOrNew(path), CATALOGUE_SCHEMA_VERSION);
        if (::testing::Test::HasFailure())
            break;
    }
    std::cout << schedule.report() << std::endl;
    EXPECT_GE(schedule.landed(), KILLS) << "too few kills landed before the start ended";
    for (const std::string& phase : schedule.phases())
        EXPECT_GT(schedule.landedIn(phase), 0) << phase;
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}
