// The step that adds the speech analysis to the recordings' head rows: a file of the schema before
// it keeps its recordings and gains the columns, none analysed; a kill at any moment of the step
// leaves the old form or the new one whole, and the next start completes it.
#include "ADMTestSupport.h"
#include "support/KillSchedule.h"

#include "data/ProgressMark.h"
#include "dataobj/entities/CatalogueClasses.h"
#include "dataobj/entities/RecordingStore.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QFile>

#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

using namespace varelta;
using varelta::testing::ADMTest;

namespace {

constexpr int KILLS = 24;
const char* const ANALYSIS_COLUMNS[] = {"analysisRate", "loudness", "truePeak", "evenGain", "pauses"};

int analysisColumns(SQLite::Database& db) {
    int n = 0;
    for (const char* column : ANALYSIS_COLUMNS) {
        SQLite::Statement q(db, "SELECT COUNT(*) FROM pragma_table_info('recording') WHERE name = ?");
        q.bind(1, column);
        q.executeStep();
        n += q.getColumn(0).getInt();
    }
    return n;
}

// A file of the schema before the step: a current one with two recordings, the step's columns
// dropped again and the stamp one lower.
void writePreviousSchema(const QString& path, const QString& none) {
    ADM& adm = ADM::instance({.shippedFile = none, .workingFile = path});
    ASSERT_TRUE(adm.startupError().isEmpty()) << adm.startupError().toStdString();
    ADM::releaseInstance();
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    int seq = 0;
    for (const char* uid : {"A", "B"}) {
        db.exec(std::string(
                    "INSERT INTO empThree (uid, version, type, seq, part, name, title, download, hasFile) "
                    "VALUES ('") +
                uid + "', 1, 'S', " + std::to_string(++seq) + ", 1, 'Sermon', '', 'S-1', 'TRUE')");
        db.exec(std::string("INSERT INTO recording (et_id, expected, complete, playedThrough) VALUES ('") +
                uid + "', 5, 1, 1)");
        db.exec(std::string("INSERT INTO recordingPiece (et_id, offset, bytes) VALUES ('") + uid +
                "', 0, x'0102030405')");
    }
    for (const char* column : ANALYSIS_COLUMNS)
        db.exec(std::string("ALTER TABLE recording DROP COLUMN ") + column);
    db.exec("PRAGMA user_version = " + std::to_string(CATALOGUE_SCHEMA_VERSION - 1));
}

// All of the old form or all of the new one, the recordings as they were either way.
void expectOldOrNew(const QString& path, bool mustBeNew) {
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    ASSERT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
    const int version = db.execAndGet("PRAGMA user_version").getInt();
    const int columns = analysisColumns(db);
    if (mustBeNew) {
        ASSERT_EQ(version, CATALOGUE_SCHEMA_VERSION);
    }
    if (version == CATALOGUE_SCHEMA_VERSION) {
        EXPECT_EQ(columns, static_cast<int>(std::size(ANALYSIS_COLUMNS)));
        EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM recording WHERE analysisRate = 0").getInt(), 2)
            << "none analysed";
    } else {
        ASSERT_EQ(version, CATALOGUE_SCHEMA_VERSION - 1);
        EXPECT_EQ(columns, 0) << "no column of the step without its stamp";
    }
    EXPECT_EQ(
        db.execAndGet("SELECT COUNT(*) FROM recording WHERE complete = 1 AND playedThrough = 1").getInt(), 2);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM recordingPiece WHERE bytes = x'0102030405'").getInt(), 2);
}

[[noreturn]] void startAndExit(const QString& path, const QString& none) {
    ADM& adm = ADM::instance({.shippedFile = none, .workingFile = path});
    _exit(adm.startupError().isEmpty() ? 0 : 3);
}

pid_t spawnStart(const QString& path, const QString& none, int reportFd = -1,
                 const varelta::testing::KillSchedule::Moment* hold = nullptr) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (reportFd >= 0) {
            const bool held = hold && hold->held;
            data::ProgressMark::reportTo(reportFd, held ? hold->phase : std::string(),
                                         held ? hold->ordinal : 0);
        }
        startAndExit(path, none);
    }
    return child;
}

const std::vector<std::string> PHASES{"schema-migrating", "analysis-column-added", "schema-stamped",
                                      "schema-committed"};

} // namespace

TEST_F(ADMTest, AFileOfThePreviousSchemaGainsTheSpeechAnalysisAndKeepsItsRecordings) {
    const QString path = docs.filePath("prev/com.orbekin.vr.db");
    const QString none = docs.filePath("none.db");
    QDir().mkpath(QFileInfo(path).absolutePath());
    writePreviousSchema(path, none);
    expectOldOrNew(path, false);
    ADM& adm = ADM::instance({.shippedFile = none, .workingFile = path});
    ASSERT_TRUE(adm.startupError().isEmpty()) << adm.startupError().toStdString();
    EXPECT_FALSE(adm.recordingAnalysis("A"));
    ADM::releaseInstance();
    expectOldOrNew(path, true);
    // The analysis is stored on the head row and read back whole.
    data::SQLManager sql("check", path.toStdString(), false, {}, data::OpenMode::ExistingOnly);
    RecordingStore store(sql);
    EXPECT_EQ(store.unanalysed(), (std::vector<std::string>{"A", "B"}));
    const RecordingStore::Analysis analysis{22050, -20.5, -1.5, 3.25, {100, 4000, 9000, 30000}};
    store.setAnalysis("A", analysis);
    EXPECT_EQ(store.analysis("A"), analysis);
    EXPECT_EQ(store.unanalysed(), (std::vector<std::string>{"B"}));
    // Not on a recording of another length than the one analysed (replaced meanwhile).
    store.setAnalysis("B", analysis, 6);
    EXPECT_FALSE(store.analysis("B"));
    store.setAnalysis("B", analysis, 5);
    EXPECT_EQ(store.analysis("B"), analysis);
    // A recording started again loses its analysis with its bytes.
    store.restart("A", 10, "");
    EXPECT_FALSE(store.analysis("A"));
}

TEST_F(ADMTest, KilledWhileAddingTheSpeechAnalysisLeavesTheOldFormOrTheNewAndTheNextStartCompletesIt) {
    const QString none = docs.filePath("none.db");
    const QString pristine = docs.filePath("pristine/com.orbekin.vr.db");
    QDir().mkpath(QFileInfo(pristine).absolutePath());
    writePreviousSchema(pristine, none);
    const QString path = docs.filePath("work/com.orbekin.vr.db");
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto reset = [&] {
        for (const char* beside : {"", "-journal", "-wal", "-shm"})
            QFile::remove(path + beside);
        ASSERT_TRUE(QFile::copy(pristine, path));
    };

    reset();
    std::vector<varelta::testing::ProgressLine> reference;
    {
        varelta::testing::ProgressPipe pipe;
        const pid_t whole = spawnStart(path, none, pipe.write);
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
    expectOldOrNew(path, true);
    varelta::testing::KillSchedule schedule(reference, 20270103, 0.4,
                                            {"analysis-column-added", "schema-stamped"});
    ASSERT_EQ(schedule.phases().size(), PHASES.size());
    EXPECT_EQ(schedule.marksOf("analysis-column-added"), static_cast<long long>(std::size(ANALYSIS_COLUMNS)));

    int sawOld = 0, sawNew = 0;
    for (int attempt = 0; schedule.landed() < KILLS && attempt < 2 * KILLS; ++attempt) {
        const auto moment = schedule.next();
        SCOPED_TRACE("attempt " + std::to_string(attempt) + (moment.held ? ", held at " : ", timed after ") +
                     moment.phase + " " + std::to_string(moment.ordinal));
        reset();
        varelta::testing::ProgressPipe pipe;
        const pid_t child = spawnStart(path, none, pipe.write, &moment);
        ASSERT_GT(child, 0);
        pipe.closeWrite();
        schedule.awaitMoment(pipe.read, child, moment);
        int status = 0;
        ::waitpid(child, &status, 0);
        schedule.record(moment, WIFSIGNALED(status));
        if (!WIFSIGNALED(status)) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        expectOldOrNew(path, false);
        int version = 0;
        {
            SQLite::Database db(path.toStdString());
            version = db.execAndGet("PRAGMA user_version").getInt();
        }
        if (moment.held)
            EXPECT_EQ(version == CATALOGUE_SCHEMA_VERSION, moment.phase == "schema-committed");
        sawOld += version != CATALOGUE_SCHEMA_VERSION;
        sawNew += version == CATALOGUE_SCHEMA_VERSION;
        // The next start completes what the killed one began.
        int next = 0;
        const pid_t again = spawnStart(path, none);
        ASSERT_GT(again, 0);
        ::waitpid(again, &next, 0);
        ASSERT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0) << next;
        expectOldOrNew(path, true);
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
