#include "ADMTestSupport.h"
#include "support/ChildProcess.h"
#include "support/KillSchedule.h"
#include "support/LibraryDump.h"
#include "support/StoredRecordings.h"
#include "support/TempCatalogue.h"

#include "dataobj/entities/CatalogueClasses.h"
#include "dataobj/entities/LibraryBackup.h"

#include <SQLiteCpp/Database.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <functional>
#include <iostream>
#include <random>

using namespace varelta;
using varelta::testing::ADMTest;
using varelta::testing::TempCatalogue;
using varelta::testing::dumpLibrary;

namespace {

// The same size and seed give the same bytes, so a test can work out the expected recording again
// instead of keeping it. Each byte is the low eight bits of one draw.
QByteArray pattern(int size, unsigned seed) {
    QByteArray bytes(size, '\0');
    std::mt19937 random(seed);
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// A library with a row in every kind of table: items with positions, a stored recording, a
// playlist with entries, settings and the resume checkpoint; `tag` makes two libraries differ.
void fillLibrary(const std::string& tag, int recordingBytes) {
    // Works on whichever ADM instance is current, so the caller decides by its last start which
    // library gets filled.
    auto a = TempCatalogue::item("S", 1, "Sermon A " + tag);
    auto b = TempCatalogue::item("S", 2, "Sermon B " + tag);
    for (const auto& [item, position] : {std::pair{a, 61000.0}, std::pair{b, 1234.5}}) {
        auto detail = std::make_shared<EmpDetail>();
        detail->setEtId(item->uid());
        detail->setPosition(position);
        TempCatalogue::insert(detail);
    }
    auto list = TempCatalogue::playlist("Journey " + tag, "for the road");
    TempCatalogue::entry(list, a, 1);
    TempCatalogue::entry(list, b, 2);
    ADM::instance().setParamValue(ADM::CONTINUOUS_PLAY, "TRUE");
    ADM::instance().setParamValue(ADM::LAST_PLAYED_EMPTHREE_UID, a->uid());
    // The seed is the length of the tag: 3 for "one" and "old", 11 for "new library". A test that
    // recomputes the recording has to pass the same number.
    varelta::testing::storeRecording(a, pattern(recordingBytes, static_cast<unsigned>(tag.size())));
    ASSERT_FALSE(ADM::DMan()
                     .executeSQL("INSERT INTO resumePoint (id, empThree_uid, position) VALUES (1, :uid, 60500)",
                                 std::vector<std::string>{":uid"}, {a->uid()})
                     .hadError);
}

// A file that cannot be opened gives the same result as an empty one, so callers that need the
// file check for emptiness first.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns nothing because ASSERT_TRUE needs a void function. The bytes are flushed when `file`
// goes out of scope, so the caller can read them back at once.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class LibraryBackupTest : public ADMTest {
protected:
    void SetUp() override {
        ADMTest::SetUp();
        // Starts with empty tables, so what a test finds in the library is what it put there.
        adm = &startEmpty();
        ASSERT_TRUE(adm->startupError().isEmpty());
    }
    QString working() const { return adm->databasePath(); }
    // Path of a file that sits beside the library under its name plus a suffix, such as
    // ".before-restore".
    std::string side(const char* suffix) const { return working().toStdString() + suffix; }
    // A backup of this library with some change made to the copy.
    QString alteredBackup(const char* name, const std::function<void(SQLite::Database&)>& change) {
        const QString path = docs.filePath(name);
        // A failed backup is noted with EXPECT, as ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_EQ(adm->backUpLibrary(path), QString());
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        // The change is made to the finished copy, so the library stays as it was. The connection
        // closes on return, and the path then names a settled file.
        change(db);
        return path;
    }
    // Points to the current instance. It has to be set again after a restart, because the release
    // before it ends the old one.
    ADM* adm = nullptr;
};

} // namespace

TEST_F(LibraryBackupTest, ABackupRestoresToTheSameRowsAndBytesAndKeepsTheOldLibraryUntilTheStartAfter) {
    fillLibrary("one", 2'500'000);
    const std::vector<std::string> backedUp = dumpLibrary(working().toStdString());
    const QString backup = docs.filePath("backups/library.db");
    QDir().mkpath(docs.filePath("backups"));
    ASSERT_EQ(adm->backUpLibrary(backup), QString());
    EXPECT_EQ(QDir(docs.filePath("backups"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("library.db")})
        << "no temporary file left";
    EXPECT_TRUE(dumpLibrary(backup.toStdString()) == backedUp) << "the copy holds every row";
    {
        SQLite::Database copy(backup.toStdString(), SQLite::OPEN_READONLY);
        EXPECT_EQ(copy.execAndGet("PRAGMA journal_mode").getString(), "delete") << "one self-contained file";
    }

    // The library changes after the backup: a playlist goes, a setting changes, a recording goes.
    ADM::DMan().executeSQL("DELETE FROM playItem");
    ADM::DMan().executeSQL("DELETE FROM playHead");
    adm->setParamValue(ADM::CONTINUOUS_PLAY, "FALSE");
    ASSERT_TRUE(adm->resetEmpThree(adm->getEmpThree(TempCatalogue::rows("SELECT uid FROM empThree WHERE seq = 1")
                                                        .front()
                                                        .substr(4))));
    ASSERT_TRUE(adm->vacuum().wait(10000));
    const std::vector<std::string> changed = dumpLibrary(working().toStdString());
    ASSERT_FALSE(changed == backedUp);

    ASSERT_EQ(adm->stageRestore(backup), QString());
    EXPECT_TRUE(dumpLibrary(working().toStdString()) == changed) << "nothing changes before the next start";
    ASSERT_TRUE(adm->confirmRestore());
    EXPECT_TRUE(LibraryBackup::isPending(working().toStdString()));

    adm = &restart();
    ASSERT_TRUE(adm->startupError().isEmpty()) << adm->startupError().toStdString();
    EXPECT_TRUE(dumpLibrary(working().toStdString()) == backedUp) << "row by row, byte by byte";
    EXPECT_EQ(varelta::testing::storedRecording(adm->getParamValue(ADM::LAST_PLAYED_EMPTHREE_UID).value()),
              pattern(2'500'000, 3));
    ASSERT_TRUE(QFile::exists(QString::fromStdString(side(".before-restore"))));
    EXPECT_TRUE(dumpLibrary(side(".before-restore")) == changed) << "the old library kept beside it";

    adm = &restart();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(side(".before-restore")))) << "gone at the start after";
    EXPECT_TRUE(dumpLibrary(working().toStdString()) == backedUp);
}

TEST_F(LibraryBackupTest, AFileThatDoesNotFitIsRefusedWithItsReasonAndTheLibraryIsUntouched) {
    fillLibrary("one", 300'000);
    struct Case {
        const char* name;
        std::function<QString()> make;
        const char* says;
    };
    const Case cases[] = {
        {"bytes overwritten inside",
         [&] {
             const QString path = alteredBackup("damaged.db", [](SQLite::Database&) {});
             QByteArray bytes = bytesOf(path);
             // Past the first page, into the tables' pages (the page size is bytes 16 and 17).
             const int page = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
             for (int i = page + 100; i < page * 3; ++i)
                 bytes[i] = char(0x5a);
             writeBytes(path, bytes);
             return path;
         },
         "is damaged"},
        {"header overwritten",
         [&] {
             const QString path = alteredBackup("header.db", [](SQLite::Database&) {});
             QByteArray bytes = bytesOf(path);
             bytes.replace(0, 16, QByteArray(16, 'x'));
             writeBytes(path, bytes);
             return path;
         },
         "it is not a database file"},
        {"another program's database",
         [&] {
             const QString path = docs.filePath("foreign.db");
             SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
             db.exec("CREATE TABLE songs (id INTEGER PRIMARY KEY, title TEXT)");
             db.exec("INSERT INTO songs (title) VALUES ('a song')");
             return path;
         },
         "it lacks the table(s) empDetail, empThree, playHead"},
        {"a column missing",
         [&] {
             return alteredBackup("column.db", [](SQLite::Database& db) {
                 db.exec("ALTER TABLE playHead DROP COLUMN description");
             });
         },
         "it lacks the column(s) playHead.description"},
        {"a table of the current schema missing",
         [&] {
             return alteredBackup("pieces.db", [](SQLite::Database& db) { db.exec("DROP TABLE recordingPiece"); });
         },
         "it lacks the table(s) recordingPiece"},
        {"a text file",
         [&] {
             const QString path = docs.filePath("notes.db");
             writeBytes(path, QByteArray("These are my notes, not a library.\n").repeated(200));
             return path;
         },
         "it is not a database file"},
        {"an empty file",
         [&] {
             const QString path = docs.filePath("empty.db");
             writeBytes(path, {});
             return path;
         },
         "it lacks the table(s)"},
        {"a newer schema",
         [&] {
             return alteredBackup("newer.db", [](SQLite::Database& db) {
                 db.exec("PRAGMA user_version = " + std::to_string(CATALOGUE_SCHEMA_VERSION + 1));
             });
         },
         "was made by a newer version of this program"},
        {"no file", [&] { return docs.filePath("nothing-here.db"); }, "cannot be found"},
    };
    const QByteArray before = bytesOf(working());
    ASSERT_FALSE(before.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString candidate = c.make();
        const QByteArray offered = bytesOf(candidate);
        const QString message = adm->stageRestore(candidate);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("The library here is left unchanged."))) << message.toStdString();
        EXPECT_FALSE(adm->confirmRestore()) << "nothing to confirm";
        EXPECT_FALSE(LibraryBackup::isPending(working().toStdString()));
        EXPECT_FALSE(QFile::exists(QString::fromStdString(side(".restore.partial"))));
        const QFileInfo library(working());
        EXPECT_TRUE(library.dir()
                        .entryList({QLatin1Char('.') + library.fileName() + QStringLiteral(".*")},
                                   QDir::AllEntries | QDir::Hidden | QDir::System)
                        .isEmpty())
            << "no temporary of the copy left";
        EXPECT_TRUE(bytesOf(working()) == before) << "the working file byte for byte";
        EXPECT_TRUE(bytesOf(candidate) == offered) << "the chosen file is only read";
    }
    // And the next start opens the same library.
    const std::vector<std::string> rows = dumpLibrary(working().toStdString());
    adm = &restart();
    EXPECT_TRUE(adm->startupError().isEmpty());
    EXPECT_TRUE(dumpLibrary(working().toStdString()) == rows);
}

TEST_F(LibraryBackupTest, AnOlderSchemaFitsWithTheTablesItsStartCheckAsks) {
    fillLibrary("one", 1000);
    // A schema 1 file: before the checkpoint table and the recordings' own tables.
    const QString older = alteredBackup("older.db", [](SQLite::Database& db) {
        db.exec("DROP TABLE recordingPiece");
        db.exec("DROP TABLE recording");
        db.exec("DROP TABLE resumePoint");
        // The stamp decides which tables are asked for. With 1 in it, the three dropped tables
        // count as not yet invented instead of missing.
        db.exec("PRAGMA user_version = 1");
    });
    EXPECT_EQ(adm->stageRestore(older), QString());
    // Drops the staged copy, so the next stageRestore() starts without one and the library has no
    // partial file beside it.
    adm->cancelRestore();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(side(".restore.partial"))));
    // sysParam is asked for at schema 1 too, so an old stamp does not excuse every gap.
    const QString lacking = alteredBackup("older-lacking.db", [](SQLite::Database& db) {
        db.exec("DROP TABLE sysParam");
        db.exec("PRAGMA user_version = 1");
    });
    EXPECT_TRUE(adm->stageRestore(lacking).contains("it lacks the table(s) sysParam"));
}

TEST_F(LibraryBackupTest, ABackupIsNeverWrittenOverTheLibraryNorLeftHalfUnderItsName) {
    fillLibrary("one", 1000);
    const QByteArray before = bytesOf(working());
    // Besides the library itself these are names with a meaning to it: a file at "-journal" could
    // be taken for its rollback journal, and one at ".restore" for a restore to apply.
    for (const QString& target : {working(), working() + "-journal", QString::fromStdString(side(".restore"))}) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_TRUE(adm->backUpLibrary(target).contains("cannot be written over the library itself"));
    }
    EXPECT_TRUE(bytesOf(working()) == before);

    // A folder that is not there: nothing at all is written.
    const QString nowhere = docs.filePath("no-such-folder/library.db");
    const QString message = adm->backUpLibrary(nowhere);
    EXPECT_TRUE(message.contains("The backup could not be written to")) << message.toStdString();
    EXPECT_FALSE(QFile::exists(nowhere));
    // The copy is first written under the ".partial" name, so a failed attempt must not leave that
    // one either.
    EXPECT_FALSE(QFile::exists(nowhere + ".partial"));

    // An earlier file of that name is replaced whole.
    const QString again = docs.filePath("again.db");
    // The earlier content is not a database, so the backup succeeds only by replacing the file,
    // not by opening it and writing into it.
    writeBytes(again, "an older backup");
    ASSERT_EQ(adm->backUpLibrary(again), QString());
    EXPECT_TRUE(dumpLibrary(again.toStdString()) == dumpLibrary(working().toStdString()));
}

// ---- Killed while restoring ----

namespace {

// Kills that have to hit a running child; attempts that end before the kill do not count.
constexpr int KILLS = 24;

// The child: stages the restore, confirms it (and says so), and starts again, which applies it.
int restoreAndStart() {
    // Both starts use this setup: a default start would open the library in the documents folder
    // instead of the one named by the environment. The shipped file does not exist, so no
    // catalogue can come in from there.
    const ADM::Setup setup{.shippedFile = QStringLiteral("/nonexistent/catalogue.db"),
                           .workingFile = qEnvironmentVariable("VARELTA_RESTORE_WORKING")};
    // The codes 3 to 6 tell which step failed, and 0 means that the restore went through.
    if (!ADM::instance(setup).startupError().isEmpty())
        return 3;
    if (!ADM::instance().stageRestore(qEnvironmentVariable("VARELTA_RESTORE_FROM")).isEmpty())
        return 4;
    if (!ADM::instance().confirmRestore())
        return 5;
    // Printed after confirmRestore() has returned, so the word proves a confirmed restore. Its
    // absence proves nothing, as the kill may fall between the two.
    std::fputs("confirmed\n", stdout);
    // Output to a pipe is buffered, and a killed process loses its buffer; without the flush a
    // confirmed restore could look unconfirmed.
    std::fflush(stdout);
    ADM::releaseInstance();
    return ADM::instance(setup).startupError().isEmpty() ? 0 : 6;
}
// Built before main() runs. The name has to match the one given to startChild().
const varelta::testing::ChildEntry child("restoreAndStart", &restoreAndStart);

} // namespace

// SIGKILL at random moments of a restore (the copy and its check, the confirmation, the swap at the
// next start): the start after it always finds the old library or the new one whole, the new one
// whenever the restore had been confirmed.
TEST_F(LibraryBackupTest, KilledAtAnyMomentOfARestoreTheNextStartHasTheOldLibraryOrTheNewOneWhole) {
    // The new library: a backup of one filled with larger recordings, so the copy takes a while.
    fillLibrary("new library", 24'000'000);
    const QString backup = docs.filePath("new.db");
    ASSERT_EQ(adm->backUpLibrary(backup), QString());
    const std::vector<std::string> newRows = dumpLibrary(backup.toStdString());
    ADM::releaseInstance();

    // The old library, as a pristine file to start each attempt from.
    const QString pristine = docs.filePath("old/pristine.db");
    {
        adm = &ADM::instance({.shippedFile = docs.filePath("none.db"), .workingFile = pristine});
        fillLibrary("old", 8'000'000);
        ADM::releaseInstance();
    }
    const std::vector<std::string> oldRows = dumpLibrary(pristine.toStdString());
    ASSERT_FALSE(oldRows == newRows);

    const QString path = docs.filePath("work/com.orbekin.vr.db");
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto reset = [&] {
        for (const char* suffix : {"", ".restore", ".restore.partial", ".restore.partial.partial", ".before-restore"})
            for (const char* journal : {"", "-journal"})
                QFile::remove(path + suffix + journal);
        ASSERT_TRUE(QFile::copy(pristine, path));
    };
    QProcessEnvironment env;
    env.insert(QStringLiteral("VARELTA_RESTORE_WORKING"), path);
    env.insert(QStringLiteral("VARELTA_RESTORE_FROM"), backup);

    // A whole restore, whose reported marks the kills are chosen from.
    reset();
    const auto reference = varelta::testing::marksOfAWholeRun(QStringLiteral("restoreAndStart"), env);
    ASSERT_FALSE(::testing::Test::HasFailure());
    EXPECT_TRUE(dumpLibrary(path.toStdString()) == newRows);
    varelta::testing::KillSchedule schedule(reference, 20261226);
    // The copy, its check, the confirmation and each rename of the swap at the next start.
    for (const char* phase : {"copy-written", "restore-checked", "restore-committed", "apply-old-set-aside", "apply-restored"})
        ASSERT_GT(std::count(schedule.phases().begin(), schedule.phases().end(), phase), 0) << phase;

    int sawNew = 0, sawOld = 0;
    for (int attempt = 0; schedule.landed() < KILLS && attempt < 2 * KILLS; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        reset();
        const auto moment = schedule.next();
        varelta::testing::ProgressPipe pipe;
        QProcessEnvironment reporting = env;
        reporting.insert(varelta::testing::progressEnvironment(pipe.write, schedule.holdValue(moment)));
        QProcess process;
        varelta::testing::startChild(process, QStringLiteral("restoreAndStart"), reporting);
        ASSERT_TRUE(process.waitForStarted(5000));
        pipe.closeWrite();
        schedule.awaitMoment(pipe.read, static_cast<pid_t>(process.processId()), moment);
        ASSERT_TRUE(process.waitForFinished(30000));
        schedule.record(moment, process.exitStatus() == QProcess::CrashExit);
        const bool confirmed = process.readAllStandardOutput().contains("confirmed");

        // The next start.
        adm = &ADM::instance({.shippedFile = docs.filePath("none.db"), .workingFile = path});
        ASSERT_TRUE(adm->startupError().isEmpty()) << adm->startupError().toStdString();
        ADM::releaseInstance();
        const std::vector<std::string> rows = dumpLibrary(path.toStdString());
        const bool isNew = rows == newRows;
        const bool isOld = rows == oldRows;
        ASSERT_TRUE(isNew || isOld) << "a library mixed or cut short";
        if (confirmed) {
            EXPECT_TRUE(isNew) << "a confirmed restore is never lost";
        }
        if (isNew && QFile::exists(path + ".before-restore")) {
            EXPECT_TRUE(dumpLibrary((path + ".before-restore").toStdString()) == oldRows) << "the old one kept whole";
        }
        sawNew += isNew;
        sawOld += isOld;
    }
    std::cout << schedule.report() << std::endl;
    EXPECT_GE(schedule.landed(), KILLS);
    // The kills fell in every phase, so on both sides of the confirmation and of each rename.
    for (const std::string& phase : schedule.phases())
        EXPECT_GT(schedule.landedIn(phase), 0) << phase;
    EXPECT_GT(sawNew, 0);
    EXPECT_GT(sawOld, 0);
}
