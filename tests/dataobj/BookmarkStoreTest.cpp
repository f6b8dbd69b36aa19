#include "ADMTestSupport.h"
#include "support/KillSchedule.h"
#include "support/LibraryDump.h"
#include "support/StoredRecordings.h"
#include "support/TempCatalogue.h"

#include "data/ProgressMark.h"
#include "dataobj/entities/BookmarkStore.h"
#include "dataobj/entities/CatalogueClasses.h"
#include "dataobj/entities/LibraryBackup.h"

#include <SQLiteCpp/Database.h>

#include <QFile>

#include <algorithm>
#include <stdexcept>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

using namespace varelta;
using varelta::testing::ADMTest;
using varelta::testing::spawnStart;
using varelta::testing::TempCatalogue;
using Bookmark = BookmarkStore::Bookmark;

namespace {

Bookmark at(const std::string& uid, std::int64_t sample, std::string note, std::int64_t created) {
    Bookmark b;
    b.uid = uid;
    b.sample = sample;
    b.rate = 44100;
    b.note = std::move(note);
    b.created = created;
    return b;
}

std::vector<std::string> notesOf(const std::vector<Bookmark>& bookmarks) {
    std::vector<std::string> notes;
    for (const auto& b : bookmarks)
        notes.push_back(b.note);
    return notes;
}

bool tableExists(SQLite::Database& db, const char* name) {
    SQLite::Statement q(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = ?");
    q.bind(1, name);
    q.executeStep();
    return q.getColumn(0).getInt() == 1;
}

// The schema version whose migration step adds the bookmarks' table.
int beforeBookmarks() {
    using Step = void (*)(data::SQLManager&);
    for (const auto& [from, step] : catalogueMigrationSteps())
        if (const Step* f = step.target<Step>(); f && *f == &addBookmarkTable)
            return from;
    throw std::logic_error("no migration step adds the bookmarks' table");
}

// Back to the form the schema before bookmarks wrote.
void withoutBookmarks(SQLite::Database& db) {
    db.exec("DROP TABLE bookmark");
    db.exec("PRAGMA user_version = " + std::to_string(beforeBookmarks()));
}

} // namespace

TEST_F(ADMTest, BookmarksAreAddedEditedDeletedAndPutBackUnderTheirOwnId) {
    ADM& adm = startEmpty();
    auto a = TempCatalogue::item("S", 1, "Sermon A", "On patience");
    auto b = TempCatalogue::item("S", 2, "Sermon B");
    const auto first = adm.addBookmark(at(a->uid(), 88200, "two seconds", 100));
    const auto second = adm.addBookmark(at(a->uid(), 44100, "one second", 200));
    const auto other = adm.addBookmark(at(b->uid(), 0, "", 300));
    ASSERT_TRUE(first && second && other);
    EXPECT_NE(*first, *second);

    auto ofA = adm.bookmarksOf(a->uid());
    ASSERT_EQ(notesOf(ofA), (std::vector<std::string>{"one second", "two seconds"})) << "by their place";
    EXPECT_EQ(ofA[1].positionMs(), 2000);
    EXPECT_EQ(ofA[1].itemName, "Sermon A");
    EXPECT_EQ(ofA[1].itemTitle, "On patience");

    ASSERT_TRUE(adm.setBookmarkNote(*first, "line one\nline two"));
    EXPECT_EQ(adm.bookmark(*first)->note, "line one\nline two");
    EXPECT_FALSE(adm.setBookmarkNote(9999, "nowhere"));

    const Bookmark removed = *adm.bookmark(*first);
    ASSERT_TRUE(adm.deleteBookmark(*first));
    EXPECT_FALSE(adm.bookmark(*first));
    EXPECT_FALSE(adm.deleteBookmark(*first)) << "gone already";
    ASSERT_TRUE(adm.reinsertBookmark(removed));
    EXPECT_EQ(*adm.bookmark(*first), removed) << "the same bookmark, id and all";

    EXPECT_EQ(notesOf(adm.bookmarks(BookmarkStore::Order::Newest)),
              (std::vector<std::string>{"", "one second", "line one\nline two"}));
    EXPECT_EQ(notesOf(adm.bookmarks(BookmarkStore::Order::ByItem)),
              (std::vector<std::string>{"one second", "line one\nline two", ""}));
}

// The search finds the text as it stands: "%" and "_" are letters, case folds across scripts.
TEST_F(ADMTest, TheSearchOverNotesIsLiteralAndFoldsCaseBeyondEnglish) {
    ADM& adm = startEmpty();
    auto a = TempCatalogue::item("S", 1, "Sermon A");
    const std::vector<std::string> notes{"50% of it",   "5 of it",     "snake_case",  "snakeXcase",
                                         "ÉTÉ à Paris", "été à Paris", "ete a Paris", "back\\slash",
                                         "Straße",      "ΣΟΦΙΑ"};
    for (std::size_t i = 0; i < notes.size(); ++i)
        ASSERT_TRUE(adm.addBookmark(
            at(a->uid(), static_cast<std::int64_t>(i), notes[i], static_cast<std::int64_t>(i))));
    const struct {
        const char* search;
        std::vector<std::string> found; // oldest first
    } cases[] = {
        {"%", {"50% of it"}},
        {"0%", {"50% of it"}},
        {"_", {"snake_case"}},
        {"e_c", {"snake_case"}},
        // Accents are ignored and "ß" is "ss", as in the lists.
        {"été", {"ÉTÉ à Paris", "été à Paris", "ete a Paris"}},
        {"ÉTÉ À", {"ÉTÉ à Paris", "été à Paris", "ete a Paris"}},
        {"ete", {"ÉTÉ à Paris", "été à Paris", "ete a Paris"}},
        {"strasse", {"Straße"}},
        {"\\", {"back\\slash"}},
        {"sophia", {}},
        {"σοφια", {"ΣΟΦΙΑ"}},
        {"straße", {"Straße"}},
    };
    for (const auto& c : cases) {
        auto found = notesOf(adm.bookmarks(BookmarkStore::Order::Newest, c.search));
        std::reverse(found.begin(), found.end());
        EXPECT_EQ(found, c.found) << "search " << c.search;
    }
}

TEST_F(ADMTest, RemovingARecordingKeepsItsBookmarks) {
    ADM& adm = startEmpty();
    auto a = TempCatalogue::item("S", 1, "Sermon A");
    varelta::testing::storeRecording(a, QByteArray(300000, 'x'));
    ASSERT_TRUE(adm.addBookmark(at(a->uid(), 1234, "kept", 1)));
    ASSERT_TRUE(adm.resetEmpThree(a));
    ASSERT_TRUE(adm.vacuum().wait(10000));
    EXPECT_FALSE(a->hasFile());
    EXPECT_EQ(notesOf(adm.bookmarksOf(a->uid())), std::vector<std::string>{"kept"});
    adm.removeRecordings({a->uid()});
    ASSERT_TRUE(adm.vacuum().wait(10000));
    EXPECT_EQ(adm.bookmarksOf(a->uid()).size(), 1u);
}

TEST_F(ADMTest, BackupAndRestoreCarryTheBookmarksAndAnOlderBackupGainsTheTable) {
    ADM* adm = &startEmpty();
    auto a = TempCatalogue::item("S", 1, "Sermon A");
    ASSERT_TRUE(adm->addBookmark(at(a->uid(), 4410, "first, \"quoted\"", 10)));
    ASSERT_TRUE(adm->addBookmark(at(a->uid(), 8820, "second", 20)));
    const QString backup = docs.filePath("library-backup.db");
    ASSERT_EQ(adm->backUpLibrary(backup), QString());
    const QString older = docs.filePath("older-backup.db");
    ASSERT_EQ(adm->backUpLibrary(older), QString());
    {
        SQLite::Database db(older.toStdString(), SQLite::OPEN_READWRITE);
        withoutBookmarks(db);
    }
    const auto backedUp = adm->bookmarks(BookmarkStore::Order::Newest);
    ASSERT_TRUE(adm->deleteBookmark(backedUp.front().id));
    ASSERT_TRUE(adm->addBookmark(at(a->uid(), 1, "after the backup", 30)));

    ASSERT_EQ(adm->stageRestore(backup), QString());
    ASSERT_TRUE(adm->confirmRestore());
    adm = &restart();
    ASSERT_TRUE(adm->startupError().isEmpty()) << adm->startupError().toStdString();
    EXPECT_EQ(adm->bookmarks(BookmarkStore::Order::Newest), backedUp);

    ASSERT_EQ(adm->stageRestore(older), QString()) << "a backup made before bookmarks fits";
    ASSERT_TRUE(adm->confirmRestore());
    adm = &restart();
    ASSERT_TRUE(adm->startupError().isEmpty()) << adm->startupError().toStdString();
    EXPECT_TRUE(adm->bookmarks(BookmarkStore::Order::Newest).empty());
    EXPECT_TRUE(adm->addBookmark(at(a->uid(), 2, "in the migrated one", 40)));
    EXPECT_EQ(adm->bookmarksOf(a->uid()).size(), 1u);

    // A bookmark table that is not the program's is refused.
    const QString changed = docs.filePath("changed-backup.db");
    ASSERT_EQ(adm->backUpLibrary(changed), QString());
    {
        SQLite::Database db(changed.toStdString(), SQLite::OPEN_READWRITE);
        db.exec("DROP TABLE bookmark");
        db.exec("CREATE TABLE bookmark (id INTEGER PRIMARY KEY, et_id TEXT, sample INTEGER, rate INTEGER, "
                "note TEXT, "
                "created INTEGER, extra TEXT)");
    }
    EXPECT_TRUE(adm->stageRestore(changed).contains("bookmark")) << adm->stageRestore(changed).toStdString();
}

namespace {

const std::vector<std::string> BOOKMARK_PHASES{"schema-migrating", "bookmarks-created", "schema-stamped",
                                               "schema-committed"};

} // namespace

// Kills at the marks of the step that brings bookmarks (held at each, and timed after each): the
// file is the old form (no table, the old stamp) or the new one (the table, the new stamp), its
// other rows untouched, and the next start completes it.
TEST_F(ADMTest, KilledWhileAddingTheBookmarksTableLeavesTheOldFormOrTheNew) {
    constexpr int KILLS = 24;
    const QString pristine = docs.filePath("pristine/com.orbekin.vr.db");
    {
        ADM& adm = ADM::instance({.shippedFile = docs.filePath("none.db"), .workingFile = pristine});
        ASSERT_TRUE(adm.startupError().isEmpty());
        auto a = TempCatalogue::item("S", 1, "Sermon A");
        varelta::testing::storeRecording(a, QByteArray(200000, 'r'));
        adm.setParamValue(ADM::CONTINUOUS_PLAY, "TRUE");
        ADM::releaseInstance();
        SQLite::Database db(pristine.toStdString(), SQLite::OPEN_READWRITE);
        withoutBookmarks(db);
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    const std::vector<std::string> before = varelta::testing::dumpLibrary(pristine.toStdString());
    const QString path = docs.filePath("work/com.orbekin.vr.db");
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto reset = [&] {
        for (const char* beside : {"", "-journal", "-wal", "-shm"})
            QFile::remove(path + beside);
        for (const char* beside : {"", "-wal"})
            if (QFile::exists(pristine + beside))
                ASSERT_TRUE(QFile::copy(pristine + beside, path + beside));
    };
    // The old form holds exactly the rows it held; the new one the same rows and an empty table.
    auto expectOldOrNew = [&](bool mustBeNew) -> int {
        std::vector<std::string> rows = varelta::testing::dumpLibrary(path.toStdString());
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
        const int version = db.execAndGet("PRAGMA user_version").getInt();
        EXPECT_TRUE(version == beforeBookmarks() || version == CATALOGUE_SCHEMA_VERSION)
            << version;
        if (mustBeNew)
            EXPECT_EQ(version, CATALOGUE_SCHEMA_VERSION);
        const bool isNew = version == CATALOGUE_SCHEMA_VERSION;
        EXPECT_EQ(tableExists(db, "bookmark"), isNew);
        EXPECT_EQ(tableExists(db, "bookmark_item"), isNew);
        EXPECT_TRUE(rows == before) << "the other rows as they were";
        return version;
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
            return std::count(BOOKMARK_PHASES.begin(), BOOKMARK_PHASES.end(), mark.phase) > 0;
        });
    }
    expectOldOrNew(true);
    varelta::testing::KillSchedule schedule(
        reference, 20270103, 0.5,
        {"schema-migrating", "bookmarks-created", "schema-stamped", "schema-committed"});
    ASSERT_EQ(schedule.phases().size(), BOOKMARK_PHASES.size());

    int sawOld = 0, sawNew = 0;
    for (int attempt = 0; schedule.landed() < KILLS && attempt < 3 * KILLS; ++attempt) {
        const auto moment = schedule.next();
        SCOPED_TRACE("attempt " + std::to_string(attempt) + (moment.held ? ", held at " : ", timed after ") +
                     moment.phase);
        reset();
        varelta::testing::ProgressPipe pipe;
        const pid_t child = spawnStart(path, pipe.write, &moment);
        ASSERT_GT(child, 0);
        pipe.closeWrite();
        schedule.awaitMoment(pipe.read, child, moment);
        int status = 0;
        ::waitpid(child, &status, 0);
        schedule.record(moment, WIFSIGNALED(status));
        if (!WIFSIGNALED(status))
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const int version = expectOldOrNew(false);
        if (moment.held)
            EXPECT_EQ(version == CATALOGUE_SCHEMA_VERSION, moment.phase == "schema-committed")
                << moment.phase;
        sawOld += version != CATALOGUE_SCHEMA_VERSION;
        sawNew += version == CATALOGUE_SCHEMA_VERSION;

        int next = 0;
        const pid_t again = spawnStart(path);
        ::waitpid(again, &next, 0);
        ASSERT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0) << next;
        expectOldOrNew(true);
        if (::testing::Test::HasFailure())
            break;
    }
    std::cout << schedule.report() << std::endl;
    EXPECT_GE(schedule.landed(), KILLS);
    for (const std::string& phase : schedule.phases())
        EXPECT_GT(schedule.landedIn(phase), 0) << phase;
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}
