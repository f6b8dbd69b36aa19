/*
 * Puts the working database into a bad state before a start, then checks what startupError() tells
 * the user and what the start left on disk. The tests share one pattern: release the ADM instance,
 * spoil the file, its folder, its lock or its version stamp, start again and look. Releasing comes
 * first because the file is examined and opened only by a new start, and a connection still open
 * would hold on to the old state. Where the fault can be lifted, a later step lifts it and checks
 * that the program works again.
 */
#include "ADMTestSupport.h"

#include "data/SchemaVersion.h"
#include "dataobj/entities/CatalogueClasses.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Database.h>

#include <chrono>
#include <thread>
#include <unistd.h>

using namespace varelta;
using varelta::testing::ADMTest;

namespace {

std::int64_t count(const std::string& sql) {
    return ADM::DMan().executeSQL(sql).count();
}

bool has(const QString& text, const char* part) {
    return text.contains(QString::fromUtf8(part));
}

// Returns an empty array when the file cannot be opened. A real SHA-256 digest has 32 bytes, so a
// caller can tell a missing file from a hashed one by isEmpty().
QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Runs as an ordinary user while it lives, so file permissions hold even for a test run as root.
class OrdinaryUser {
public:
    // The group goes first: once the effective user is no longer root, changing the group would be
    // refused. Only the effective ids change, so the process can still go back to root later.
    OrdinaryUser() {
        if (geteuid() == 0)
            _dropped = setegid(65534) == 0 && seteuid(65534) == 0;
    }
    // Reverse order of the constructor: user 0 must be regained before the process may set its
    // group back to 0.
    ~OrdinaryUser() {
        if (_dropped) {
            [[maybe_unused]] const int u = seteuid(0);
            [[maybe_unused]] const int g = setegid(0);
        }
    }

private:
    // Stays false when the test does not run as root, and the destructor then leaves the ids
    // alone.
    bool _dropped = false;
};

struct ADMStartupFaults : ADMTest {
    QString dataFolder() const { return docs.filePath("com.orbekin.vr"); }
    // The space probe is static state that outlives the fixture. Clearing it here keeps a test
    // that stopped halfway from handing its full disk to the next one.
    void TearDown() override {
        FileSystem::setSpaceProbe({});
        ADMTest::TearDown();
    }
};

} // namespace

TEST_F(ADMStartupFaults, ACatalogueThatCannotBePutInPlaceLeavesNoDatabaseAndIsTriedAgainNextStart) {
    struct Case {
        const char* name;
        std::function<void()> block;
        std::function<void()> unblock;
        const char* expected;
    };
    const Case cases[] = {
        {"a full disk",
         [] {
             // Reports a disk of 1 GiB (1 << 30 bytes) with 4096 bytes left, too little for the
             // catalogue, without filling a real disk.
             FileSystem::setSpaceProbe([](const QString&) {
                 return std::optional<FileSystem::Space>({.total = 1 << 30, .available = 4096});
             });
         },
         [] { FileSystem::setSpaceProbe({}); }, "Not enough storage space to set up the catalogue"},
        {"a file where the data folder belongs",
         [this] {
             // A plain file under the folder's name stops the folder from being created. It is
             // closed when the lambda ends, so only its presence matters.
             QFile f(dataFolder());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         [this] { QFile::remove(dataFolder()); }, "The catalogue could not be set up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fault has to be in place before the start, so the instance of the round before is
        // released first.
        ADM::releaseInstance();
        c.block();
        ADM& adm = startShipped();
        EXPECT_TRUE(has(adm.startupError(), c.expected)) << adm.startupError().toStdString();
        EXPECT_TRUE(has(adm.startupError(), QDir::toNativeSeparators(docs.path()).toUtf8().constData()));
        EXPECT_FALSE(QFileInfo(workingFile()).isFile()) << "no empty database takes the catalogue's place";
        EXPECT_FALSE(ADM::SMan().isOpen());
        // Nothing the screens call throws or writes a file.
        adm.setParamValue(ADM::CONTINUOUS_PLAY, "TRUE");
        // With no database open the value set above is dropped, and reading it gives no value
        // rather than an error.
        EXPECT_EQ(adm.getParamValue(ADM::CONTINUOUS_PLAY), std::nullopt);
        EXPECT_FALSE(QFileInfo(workingFile()).exists());

        c.unblock();
        // Nothing is cleaned up by hand besides the fault itself, so this start has to recover
        // from whatever the failed one left.
        ADM& again = restart();
        EXPECT_TRUE(again.startupError().isEmpty()) << again.startupError().toStdString();
        // A plain row count tells the shipped catalogue from a database with empty tables, which
        // would also start without an error.
        EXPECT_GT(count("SELECT COUNT(*) FROM empThree"), 100) << "the catalogue arrived once there was room";
        ADM::releaseInstance();
        // The next case needs a start without a working file; with this one left, the catalogue
        // would not have to be set up and the fault would not be met.
        QDir(dataFolder()).removeRecursively();
    }
}

TEST_F(ADMStartupFaults, ADatabaseThatCannotBeWrittenIsToldAtStart) {
    // A user other than root who can still write to / is taken as one whom permission bits do not
    // hold back, so the cases below would prove nothing.
    if (geteuid() != 0 && access("/", W_OK) == 0)
        GTEST_SKIP() << "cannot take write access away from this user";
    struct Case {
        const char* name;
        QFile::Permissions file, folder;
    };
    const auto rw = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                    QFile::ReadOther | QFile::WriteOther;
    const auto ro = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    // Kept apart from reading and writing because a folder needs these bits for the files in it to
    // be reached at all.
    const auto x = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    // The second case leaves the file itself writable: SQLite creates its journal beside the
    // database, so a folder that takes no new files prevents changes too.
    const Case cases[] = {
        {"read-only file", ro, rw | x},
        {"read-only folder", rw, ro | x},
    };
    // A temporary folder is open to its owner alone, and the ordinary user below has to pass
    // through it.
    QFile::setPermissions(docs.path(), rw | x);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ADM::releaseInstance();
        // This start, with full rights, puts the catalogue in place; the permissions are taken
        // away once it is released.
        startShipped();
        ADM::releaseInstance();
        QFile::setPermissions(workingFile(), c.file);
        QFile::setPermissions(dataFolder(), c.folder);
        {
            OrdinaryUser user;
            ADM& adm = ADM::instance();
            EXPECT_TRUE(has(adm.startupError(), "can be read but not changed"))
                << adm.startupError().toStdString();
            EXPECT_FALSE(has(adm.startupError(), "repaired or removed"));
            // Reading still works: the catalogue can be browsed.
            EXPECT_GT(count("SELECT COUNT(*) FROM empThree"), 100);
            // Released while the rights are still reduced. The end of the block then restores the
            // user, who is needed to change the permissions back.
            ADM::releaseInstance();
        }
        QFile::setPermissions(dataFolder(), rw | x);
        QFile::setPermissions(workingFile(), rw);
        QDir(dataFolder()).removeRecursively();
    }
}

TEST_F(ADMStartupFaults, ALockHeldElsewhereIsWaitedForAndNamedForWhatItIs) {
    startShipped();
    ADM::releaseInstance();
    // A second connection in this process plays the other program. The instance is released
    // before, so the next start is the one that meets the lock.
    SQLite::Database other(workingFile().toStdString(), SQLite::OPEN_READWRITE);

    // A short lock (another program writing) is waited for.
    other.exec("BEGIN EXCLUSIVE");
    // The start below blocks the main thread, so the commit has to come from another one. The lock
    // is taken before the thread exists, so the start cannot slip in ahead of it.
    std::thread release([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.exec("COMMIT");
    });
    ADM& adm = ADM::instance();
    // Joined before the checks, since `other` is used again from this thread further down.
    release.join();
    EXPECT_TRUE(adm.startupError().isEmpty()) << adm.startupError().toStdString();
    ADM::releaseInstance();

    // A lock that lasts is reported as a file in use, not as a broken one.
    other.exec("BEGIN EXCLUSIVE");
    // No thread lets go of the lock this time, so the start has to give up waiting and return with
    // a message.
    ADM& locked = ADM::instance();
    EXPECT_TRUE(has(locked.startupError(), "in use by another program"))
        << locked.startupError().toStdString();
    EXPECT_FALSE(has(locked.startupError(), "repaired or removed"));
    other.exec("COMMIT");
    // The connection was kept: once the other program lets go, the session works.
    EXPECT_GT(count("SELECT COUNT(*) FROM empThree"), 100);
    locked.setParamValue("MARK", "after the lock");
    EXPECT_EQ(locked.getParamValue("MARK"), "after the lock");
}

TEST_F(ADMStartupFaults, TablesWithOtherColumnsAreNotACatalogue) {
    startEmpty();
    ADM::releaseInstance();
    {
        SQLite::Database db(workingFile().toStdString(), SQLite::OPEN_READWRITE);
        db.exec("ALTER TABLE empThree DROP COLUMN title");
        // A renamed column counts as a missing one: the message has to name playItem.seq, the name
        // the program asks for, together with the dropped column.
        db.exec("ALTER TABLE playItem RENAME COLUMN seq TO place");
    }
    ADM& adm = restart();
    const QString error = adm.startupError();
    EXPECT_TRUE(has(error, "not a catalogue of this program")) << error.toStdString();
    EXPECT_TRUE(has(error, "empThree.title")) << error.toStdString();
    EXPECT_TRUE(has(error, "playItem.seq")) << error.toStdString();
}

TEST_F(ADMStartupFaults, EveryDatabaseIsStampedAndAnOlderOneIsBroughtUpToDate) {
    // Asks for SMan() at each call, so the same lambda reads from the new connection after a
    // restart.
    const auto version = [] { return data::SchemaVersion::read(ADM::SMan()); };
    startShipped();
    EXPECT_EQ(version(), CATALOGUE_SCHEMA_VERSION) << "the shipped catalogue";
    ADM::releaseInstance();
    QDir(dataFolder()).removeRecursively();
    startEmpty();
    EXPECT_EQ(version(), CATALOGUE_SCHEMA_VERSION) << "a created database";

    // A file made before the stamp existed.
    ADM::instance().setParamValue("MARK", "earlier run");
    // SQLite gives 0 as user_version for a database that was not stamped.
    ADM::DMan().executeSQL("PRAGMA user_version = 0");
    ADM& again = restart();
    EXPECT_TRUE(again.startupError().isEmpty()) << again.startupError().toStdString();
    EXPECT_EQ(version(), CATALOGUE_SCHEMA_VERSION);
    // The setting survives, so the file was brought up to date in place and not replaced by a
    // fresh catalogue.
    EXPECT_EQ(again.getParamValue("MARK"), "earlier run");
}

TEST_F(ADMStartupFaults, ADatabaseOfANewerReleaseIsRefusedAndLeftUntouched) {
    startShipped();
    ADM::DMan().executeSQL("PRAGMA user_version = " + std::to_string(CATALOGUE_SCHEMA_VERSION + 1));
    // Released before hashing, so that closing the connection cannot change the file after its
    // hash is taken.
    ADM::releaseInstance();
    const QByteArray before = fileHash(workingFile());
    ASSERT_FALSE(before.isEmpty());

    ADM& adm = ADM::instance();
    EXPECT_TRUE(has(adm.startupError(), "newer version of this program")) << adm.startupError().toStdString();
    // What the screens would do in such a session changes nothing in the file.
    adm.setParamValue(ADM::CONTINUOUS_PLAY, "TRUE");
    auto list = std::make_shared<PlayHead>();
    list->setName("Evening");
    ADM::DMan().insert(list);
    ADM::releaseInstance();
    EXPECT_EQ(fileHash(workingFile()), before);
}
