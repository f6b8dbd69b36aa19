#include "ADMTestSupport.h"
#include "support/LibraryDump.h"
#include "support/StoredRecordings.h"
#include "support/TempCatalogue.h"

#include "dataobj/entities/LibraryBackup.h"

#include <SQLiteCpp/Database.h>

#include <QFile>

#include <functional>

using namespace varelta;
using varelta::testing::ADMTest;
using varelta::testing::TempCatalogue;
using varelta::testing::dumpLibrary;

namespace {

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A library with playlists, settings and one stored recording.
void fillLibrary() {
    auto a = TempCatalogue::item("S", 1, "Sermon A");
    auto b = TempCatalogue::item("S", 2, "Sermon B");
    auto list = TempCatalogue::playlist("Journey", "for the road");
    TempCatalogue::entry(list, a, 1);
    TempCatalogue::entry(list, b, 2);
    ADM::instance().setParamValue(ADM::CONTINUOUS_PLAY, "TRUE");
    varelta::testing::storeRecording(a, QByteArray(200'000, 'r'));
}

struct Case {
    const char* name;
    const char* sql;    // what the hostile file adds
    const char* names;  // what the refusal must name
};

// Each of these could act once the program writes to the file.
const Case HOSTILE[] = {
    {"a trigger that wipes the playlists on the next write",
     "CREATE TRIGGER wipe_playlists AFTER UPDATE ON sysParam BEGIN DELETE FROM playItem; DELETE FROM "
     "playHead; END",
     "trigger wipe_playlists"},
    {"a view standing in for the download queue",
     "DROP TABLE downloadQueue; CREATE TABLE hidden (et_id TEXT, seq INTEGER, failure TEXT); "
     "CREATE VIEW downloadQueue AS SELECT * FROM hidden; "
     "CREATE TRIGGER queue_in INSTEAD OF INSERT ON downloadQueue BEGIN DELETE FROM playItem; END",
     "view downloadQueue"},
    {"a trigger that marks a recording complete",
     "CREATE TRIGGER complete_it AFTER INSERT ON recordingPiece BEGIN UPDATE recording SET complete = 1; END",
     "trigger complete_it"},
    {"a trigger that aborts every write",
     "CREATE TRIGGER no_writes BEFORE UPDATE ON empDetail BEGIN SELECT RAISE(ABORT, 'no'); END",
     "trigger no_writes"},
    {"an index the program does not make", "CREATE INDEX by_name ON playHead (name)", "index by_name"},
    {"a table of the program's name changed to refuse every row",
     "DROP TABLE downloadQueue; CREATE TABLE downloadQueue (et_id TEXT PRIMARY KEY NOT NULL, seq INTEGER NOT "
     "NULL, "
     "failure TEXT NOT NULL DEFAULT '', CHECK (0))",
     "table downloadQueue (changed)"},
    {"the table of what the catalogue knows of the recordings without its check of the length",
     "DROP TABLE recordingSource; CREATE TABLE recordingSource (et_id TEXT PRIMARY KEY NOT NULL, "
     "length INTEGER NOT NULL, sha256 TEXT NOT NULL)",
     "table recordingSource (changed)"},
};

class LibrarySchemaGuardTest : public ADMTest {
protected:
    void SetUp() override {
        ADMTest::SetUp();
        adm = &startEmpty();
        ASSERT_TRUE(adm->startupError().isEmpty());
        fillLibrary();
    }
    QString backupWith(const QString& name, const char* sql) {
        const QString path = docs.filePath(name);
        EXPECT_EQ(adm->backUpLibrary(path), QString());
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        db.exec(sql);
        return path;
    }
    ADM* adm = nullptr;
};

} // namespace

TEST_F(LibrarySchemaGuardTest, ARestoreRefusesAFileWhoseSchemaCouldActNamingWhatItHolds) {
    const QByteArray before = bytesOf(adm->databasePath());
    int n = 0;
    for (const Case& c : HOSTILE) {
        SCOPED_TRACE(c.name);
        const QString path = backupWith(QStringLiteral("hostile-%1.db").arg(++n), c.sql);
        const QString message = adm->stageRestore(path);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.names))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("The library here is left unchanged."))) << message.toStdString();
        EXPECT_FALSE(adm->confirmRestore());
        EXPECT_FALSE(LibraryBackup::isPending(adm->databasePath().toStdString()));
        EXPECT_TRUE(bytesOf(adm->databasePath()) == before);
    }
}

TEST_F(LibrarySchemaGuardTest, TheProgramsOwnFormsOfEverySchemaAreAccepted) {
    struct Form {
        const char* name;
        const char* sql;
    };
    const Form forms[] = {
        {"the current schema", "SELECT 1"},
        // Before the speech analysis: the columns a later version added.
        {"schema 6", "ALTER TABLE recording DROP COLUMN pauses; ALTER TABLE recording DROP COLUMN evenGain; "
                     "ALTER TABLE recording DROP COLUMN truePeak; ALTER TABLE recording DROP COLUMN loudness; "
                     "ALTER TABLE recording DROP COLUMN analysisRate; PRAGMA user_version = 6"},
        // Before the bookmarks' table.
        {"schema 5", "DROP TABLE bookmark; PRAGMA user_version = 5"},
        // Before the table of what the catalogue knows of the recordings.
        {"schema 4", "DROP TABLE bookmark; DROP TABLE recordingSource; PRAGMA user_version = 4"},
        // Before the played-through mark: the column a later version added.
        {"schema 3", "ALTER TABLE recording DROP COLUMN playedThrough; PRAGMA user_version = 3"},
        {"schema 1", "DROP TABLE recordingPiece; DROP TABLE recording; DROP TABLE resumePoint; "
                     "DROP TABLE downloadQueue; PRAGMA user_version = 1"},
    };
    int n = 0;
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const QString path = backupWith(QStringLiteral("own-%1.db").arg(++n), form.sql);
        EXPECT_EQ(adm->stageRestore(path), QString());
        adm->cancelRestore();
    }
}

TEST_F(LibrarySchemaGuardTest, AWorkingFileWhoseSchemaCouldActIsRefusedAtStartAndNothingInItRuns) {
    const std::string working = adm->databasePath().toStdString();
    ADM::releaseInstance();
    {
        SQLite::Database db(working, SQLite::OPEN_READWRITE);
        db.exec(HOSTILE[0].sql);
    }
    const std::vector<std::string> rows = dumpLibrary(working);
    adm = &ADM::instance({.shippedFile = docs.filePath("no-such-catalogue.db"), .workingFile = QString::fromStdString(working)});
    EXPECT_TRUE(adm->startupError().contains(QStringLiteral("trigger wipe_playlists"))) << adm->startupError().toStdString();
    // The start's writes that would fire it are refused.
    adm->setParamValue(ADM::CONTINUOUS_PLAY, "FALSE");
    ADM::releaseInstance();
    EXPECT_TRUE(dumpLibrary(working) == rows) << "the playlists are still there";
}

TEST_F(LibrarySchemaGuardTest, TheProgramsConnectionsCannotRewriteTheSchemaTable) {
    auto& dm = ADM::DMan();
    EXPECT_FALSE(dm.executeSQL("PRAGMA writable_schema = ON").hadError);
    EXPECT_TRUE(dm.executeSQL("UPDATE sqlite_master SET sql = 'CREATE TABLE playHead (x)' WHERE name = 'playHead'").hadError)
        << "defensive mode refuses writes to the schema table";
    const auto trusted = dm.executeSQL("PRAGMA trusted_schema");
    ASSERT_FALSE(trusted.hadError);
    ASSERT_TRUE(trusted.sqlResult && !trusted.sqlResult->rows.empty());
    EXPECT_EQ(trusted.sqlResult->rows.front()->get("trusted_schema").toString(), "0");
}
