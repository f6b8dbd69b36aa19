/*
 * Checks the file helpers against real files in a temporary folder that belongs to each test. The
 * documents folder and the space probe are static settings, so teardown clears both by passing
 * empty values. Copying gets the most attention: it must create missing folders, leave an existing
 * target alone, report why it did nothing, and respect the process umask.
 */
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using varelta::FileSystem;

namespace {

// Creates the parent folder first. ASSERT_TRUE needs a void function and leaves only this helper,
// so after a failed open the calling test still runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads the same as an empty one, so tests compare against text that
// is not empty.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct FileSystemTest : ::testing::Test {
    void TearDown() override {
        FileSystem::setDocumentsFolder({});
        FileSystem::setSpaceProbe({});
    }
    QTemporaryDir tmp;
};

TEST_F(FileSystemTest, DocumentsFolderOverrideAndRestore) {
    const QString real = FileSystem::documentsFolder();
    EXPECT_FALSE(real.isEmpty());
    // The detour through ".." shows that the override is cleaned before it is handed back.
    FileSystem::setDocumentsFolder(tmp.path() + "/docs/../docs");
    EXPECT_EQ(FileSystem::documentsFolder(), QDir::cleanPath(tmp.path() + "/docs"));
    FileSystem::setDocumentsFolder({});
    EXPECT_EQ(FileSystem::documentsFolder(), real);
}

TEST_F(FileSystemTest, ListFolderGivesEveryEntryOrNoneForMissingFolder) {
    QDir(tmp.path()).mkdir("b");
    writeFile(tmp.path() + "/a.txt", "x");
    writeFile(tmp.path() + "/.hidden", "x");
    auto names = FileSystem::listFolder(tmp.path());
    ASSERT_TRUE(names.has_value());
    QStringList sorted = *names;
    // Sorting keeps the test independent of the order in which entries are listed.
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{".hidden", "a.txt", "b"}));
    // No value means that the folder could not be listed, which differs from an empty list for an
    // empty folder. A plain file counts as no folder.
    EXPECT_FALSE(FileSystem::listFolder(tmp.path() + "/missing").has_value());
    EXPECT_FALSE(FileSystem::listFolder(tmp.path() + "/a.txt").has_value());
}

TEST_F(FileSystemTest, CopyNeverOverwritesAndCreatesTheFolder) {
    const QString src = tmp.path() + "/src.db";
    const QString dst = tmp.path() + "/deep/er/copy.db";
    writeFile(src, "shipped");
    EXPECT_EQ(FileSystem::copyNoOverwrite(src, dst), FileSystem::CopyResult::Copied);
    EXPECT_EQ(readFile(dst), "shipped");

    // The source changes between the two copies so that an overwrite would show: the target must
    // still read "shipped".
    writeFile(src, "newer");
    EXPECT_EQ(FileSystem::copyNoOverwrite(src, dst), FileSystem::CopyResult::TargetExists);
    EXPECT_EQ(readFile(dst), "shipped");

    EXPECT_EQ(FileSystem::copyNoOverwrite(tmp.path() + "/nothing", tmp.path() + "/x"),
              FileSystem::CopyResult::SourceMissing);
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/x"));
}

TEST_F(FileSystemTest, CopyFromThePackageIsWritable) {
    // Package files are read-only; the working copy of the database must not be.
    const QString dst = tmp.path() + "/splash.svg";
    ASSERT_EQ(FileSystem::copyNoOverwrite(FileSystem::packagePath("com/orbekin/vr/platform/splash.svg"), dst),
              FileSystem::CopyResult::Copied);
    EXPECT_TRUE(QFileInfo(dst).isWritable());
    EXPECT_TRUE(readFile(dst).startsWith("<svg"));
}

#ifdef Q_OS_UNIX
// The expected rights are the usual creation modes less the umask. With 027 a file gets 0666 less
// 027, which is 0640: owner read and write, group read. With 022 a folder gets 0777 less 022,
// which is 0755, so others may read and enter it.
TEST_F(FileSystemTest, TheCopyAndItsFolderGetOnlyWhatTheUsersUmaskAllows) {
    struct Case {
        mode_t umask;
        QFile::Permissions file, folderOthers;
    };
    const auto own = QFile::ReadOwner | QFile::WriteOwner;
    const Case cases[] = {
        {077, own, {}},
        {027, own | QFile::ReadGroup, {}},
        {022, own | QFile::ReadGroup | QFile::ReadOther, QFile::ReadOther | QFile::ExeOther},
    };
    // QFile::permissions also reports flags for the current user. This mask drops them, so that
    // only the owner, group and other bits are compared.
    const QFile::Permissions shown = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                     QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                     QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions others = QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.umask);
        // Each case copies into a new pair of folders, so both levels are created under that
        // case's umask.
        const QString dst = tmp.path() + QString("/data%1/com.orbekin.vr/splash.svg").arg(++n);
        // The umask belongs to the whole process, so it is put back before the assertions, one of
        // which can leave the test early.
        const mode_t before = ::umask(c.umask);
        const auto result =
            FileSystem::copyNoOverwrite(FileSystem::packagePath("com/orbekin/vr/platform/splash.svg"), dst);
        ::umask(before);
        ASSERT_EQ(result, FileSystem::CopyResult::Copied);
        EXPECT_EQ(QFile::permissions(dst) & shown, c.file);
        EXPECT_EQ(QFile::permissions(QFileInfo(dst).path()) & others, c.folderOthers);
        EXPECT_FALSE(QFileInfo::exists(dst + ".part"));
    }
}
#endif

TEST_F(FileSystemTest, CopyIntoAFolderThatCannotBeMadeFails) {
    // A plain file in the middle of the path stops the folder from being made even for root, whom
    // missing permissions would not stop.
    writeFile(tmp.path() + "/blocker", "file in the way");
    writeFile(tmp.path() + "/src", "x");
    EXPECT_EQ(FileSystem::copyNoOverwrite(tmp.path() + "/src", tmp.path() + "/blocker/sub/copy"),
              FileSystem::CopyResult::Failed);
}

TEST_F(FileSystemTest, SpaceOfAMissingPathIsThatOfItsNearestFolder) {
    const auto here = FileSystem::space(tmp.path());
    EXPECT_GT(here.total, 0);
    EXPECT_GE(here.available, 0);
    const auto missing = FileSystem::space(tmp.path() + "/not/yet/made");
    // Totals are compared because the available space can change between the two calls.
    EXPECT_EQ(missing.total, here.total);
}

TEST_F(FileSystemTest, SpaceProbeStandsInForChosenPaths) {
    // Returning nullopt hands the path back to the real measurement, so only paths ending in
    // "/card" get the invented figures.
    FileSystem::setSpaceProbe([&](const QString& p) -> std::optional<FileSystem::Space> {
        if (p.endsWith("/card"))
            return FileSystem::Space{1000, 250};
        return std::nullopt;
    });
    EXPECT_EQ(FileSystem::freeSpace(tmp.path() + "/card"), 250);
    EXPECT_GT(FileSystem::space(tmp.path()).total, 1000);
}

TEST_F(FileSystemTest, NativePathIsAbsoluteAndClean) {
    const QString p = FileSystem::nativePath(tmp.path() + "/a/../b");
    EXPECT_EQ(p, QDir::toNativeSeparators(tmp.path() + "/b"));
}

} // namespace
