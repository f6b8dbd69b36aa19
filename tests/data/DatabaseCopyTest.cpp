#include "data/DatabaseCopy.h"
#include "data/DbError.h"
#include "data/ProgressMark.h"

#include "TempFolder.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using varelta::data::DatabaseCopy;
using varelta::data::DbError;
using varelta::data::ProgressMark;
using varelta::data::testfix::TempFolder;
namespace fs = std::filesystem;

namespace {

// A library-like file in rollback-journal mode (so a reader needs no write access beside it), with
// rows whose blobs span many pages.
void makeSource(const std::string& path, const std::string& tag) {
    SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE item (id INTEGER PRIMARY KEY, name TEXT, bytes BLOB)");
    for (int i = 0; i < 40; ++i)
        db.exec("INSERT INTO item (name, bytes) VALUES ('" + tag + " " + std::to_string(i) + "', randomblob(9000))");
}

std::vector<std::string> rowsOf(const std::string& path) {
    std::vector<std::string> rows;
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "SELECT id || ' ' || name || ' ' || hex(bytes) FROM item ORDER BY id");
    while (query.executeStep())
        rows.push_back(query.getColumn(0).getString());
    return rows;
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool isThere(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

// The temporary folders of copies to `name`, found by the form the header gives them.
std::vector<std::string> temporariesOf(const fs::path& folder, const std::string& name) {
    std::vector<std::string> found;
    for (const std::string& entry : namesIn(folder))
        if (entry.size() == name.size() + 2 + 16 + 8 && entry.rfind("." + name + ".", 0) == 0 &&
            entry.compare(entry.size() - 8, 8, ".partial") == 0)
            found.push_back(entry);
    return found;
}

// Lines the child reported until one that `stop` accepts; bounded by the child's end.
std::string readUntil(int fd, const std::function<bool(const std::string&)>& stop) {
    std::string text;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0)
            return text;
        char chunk[512];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0)
            return text;
        text.append(chunk, static_cast<size_t>(got));
        if (stop(text))
            return text;
    }
}

// The outcome of a copy made in a child process: its exit code, and the error's text when it threw.
struct ChildCopy {
    int exitCode = -1;
    std::string error;
};

ChildCopy copyInChild(const std::string& source, const std::string& target, uid_t uid, gid_t gid) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(3);
        try {
            DatabaseCopy::snapshot(source, target);
            ::_exit(0);
        } catch (const DbError& e) {
            const std::string text = e.details();
            (void)!::write(fds[1], text.data(), text.size());
            ::_exit(1);
        } catch (...) {
            ::_exit(2);
        }
    }
    ::close(fds[1]);
    ChildCopy outcome;
    outcome.error = readUntil(fds[0], [](const std::string&) { return false; });
    ::close(fds[0]);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    return outcome;
}

} // namespace

// In a shared folder (sticky, everyone may add files, only their owner may remove them) another user
// places files and links under the names a copy could use. The copy, made by a user who cannot
// remove them, never opens or follows them: what they lead to is unchanged, and the copy lands
// whole under its name all the same.
TEST(DatabaseCopy, InASharedFolderWhatAnotherUserPlacedUnderATemporaryNameIsNeverWritten) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to be two users";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;

    TempFolder folder;
    fs::permissions(folder.path(), fs::perms(0755));
    const std::string source = folder.file("library.db");
    makeSource(source, "library");
    fs::permissions(source, fs::perms(0644));
    const std::vector<std::string> libraryRows = rowsOf(source);
    const fs::path shared = folder.path() / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(01777));
    // The backing-up user's own folder, where the engine could write beside a file it was led to.
    const fs::path home = folder.path() / "home";
    fs::create_directory(home);
    ::chown(home.c_str(), uid, gid);

    struct Case {
        const char* name;
        const char* target; // in the shared folder
        // Places the other user's entries; returns the files (or folders' files) that must not change.
        std::function<std::vector<std::string>()> plant;
    };
    const Case cases[] = {
        {"a link at the temporary name to a database of the user who backs up", "links.db",
         [&] {
             const std::string own = (home / "own.db").string();
             makeSource(own, "own");
             ::chown(own.c_str(), uid, gid);
             fs::create_symlink(own, shared / "links.db.partial");
             return std::vector<std::string>{own};
         }},
        {"the other user's world-writable file at the temporary name", "theirs.db",
         [&] {
             const std::string theirs = (shared / "theirs.db.partial").string();
             makeSource(theirs, "theirs");
             fs::permissions(theirs, fs::perms(0666));
             return std::vector<std::string>{theirs};
         }},
        {"the other user's folder and link in the form of the copy's own temporaries", "form.db",
         [&] {
             // Open to all: removing what is in them would succeed.
             const fs::path theirs = shared / ".form.db.0123456789abcdef.partial";
             fs::create_directory(theirs);
             fs::permissions(theirs, fs::perms(0777));
             writeFile((theirs / "copy").string(), "the other user's");
             fs::permissions(theirs / "copy", fs::perms(0666));
             const fs::path own = home / "own-folder";
             fs::create_directory(own);
             writeFile((own / "copy").string(), "the backing-up user's");
             ::chown(own.c_str(), uid, gid);
             ::chown((own / "copy").c_str(), uid, gid);
             fs::create_symlink(own, shared / ".form.db.fedcba9876543210.partial");
             return std::vector<std::string>{(theirs / "copy").string(), (own / "copy").string()};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> planted = c.plant();
        std::vector<std::string> before;
        for (const std::string& path : planted)
            before.push_back(bytesOf(path));
        const std::vector<std::string> entriesBefore = namesIn(shared);

        const std::string target = (shared / c.target).string();
        const ChildCopy copy = copyInChild(source, target, uid, gid);

        for (std::size_t i = 0; i < planted.size(); ++i)
            EXPECT_TRUE(bytesOf(planted[i]) == before[i]) << planted[i] << " was written";
        EXPECT_EQ(copy.exitCode, 0) << copy.error;
        struct stat status = {};
        if (::lstat(target.c_str(), &status) == 0) {
            EXPECT_EQ(rowsOf(target), libraryRows) << "the copy is whole under its name";
            EXPECT_EQ(status.st_uid, uid) << "the copy is the backing-up user's own file";
            EXPECT_EQ(status.st_mode & 0777, 0600u) << "readable by that user only";
        } else {
            ADD_FAILURE() << "no copy under its name";
        }
        std::vector<std::string> expected = entriesBefore;
        expected.push_back(c.target);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(namesIn(shared), expected) << "every planted entry stays, and no temporary of the copy";
    }
}

// A copy killed before its rename leaves nothing under the chosen name, and no visible file beside
// it; what it left, in a folder only its user may enter, goes with the next copy to that name.
TEST(DatabaseCopy, AKilledCopyLeavesNothingUnderItsNameAndTheNextCopyClearsWhatItLeft) {
    TempFolder folder;
    const std::string source = folder.file("library.db");
    makeSource(source, "library");
    const fs::path backups = folder.path() / "backups";
    fs::create_directory(backups);
    const std::string target = (backups / "backup.db").string();

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        ProgressMark::reportTo(fds[1], "copy-written", 1);
        try {
            DatabaseCopy::snapshot(source, target);
        } catch (...) {
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    // Held at the mark once the whole copy is written and synced, just before its rename.
    const std::string reported = readUntil(fds[0], [](const std::string& text) {
        return text.find("@progress copy-written 1") != std::string::npos && text.back() == '\n';
    });
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(fds[0]);
    ASSERT_NE(reported.find("@progress copy-written 1"), std::string::npos) << reported;
    ASSERT_TRUE(WIFSIGNALED(status));

    EXPECT_FALSE(isThere(target));
    const std::vector<std::string> left = namesIn(backups);
    ASSERT_EQ(left.size(), 1u) << "one entry, the copy's own folder";
    EXPECT_EQ(temporariesOf(backups, "backup.db"), left);
    EXPECT_EQ(left.front().front(), '.') << "hidden from a plain listing";
    struct stat info = {};
    ASSERT_EQ(::lstat((backups / left.front()).c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "nobody else may enter it";

    DatabaseCopy::snapshot(source, target);
    EXPECT_EQ(namesIn(backups), std::vector<std::string>{"backup.db"});
    EXPECT_EQ(rowsOf(target), rowsOf(source));
}

// Only the copy's own leftovers go: folders of this user in the exact form, for this name.
TEST(DatabaseCopy, BeforeACopyOnlyItsOwnLeftoversAreRemoved) {
    TempFolder folder;
    const std::string source = folder.file("library.db");
    makeSource(source, "library");
    const fs::path backups = folder.path() / "backups";
    fs::create_directory(backups);
    const fs::path elsewhere = folder.path() / "elsewhere";
    fs::create_directory(elsewhere);
    writeFile((elsewhere / "keep").string(), "kept");

    auto folderWithFile = [&](const std::string& name) {
        fs::create_directory(backups / name);
        writeFile((backups / name / "copy").string(), "left by a kill");
    };
    struct Case {
        const char* what;
        std::string name;
        std::function<void(const std::string&)> make;
        bool removed;
    };
    const Case cases[] = {
        {"a leftover of a copy to this name", ".backup.db.00112233445566aa.partial", folderWithFile, true},
        {"another", ".backup.db.ffeeddccbbaa9988.partial", folderWithFile, true},
        {"a leftover of a copy to another name", ".other.db.00112233445566aa.partial", folderWithFile, false},
        {"a name with too few digits", ".backup.db.0011223344.partial", folderWithFile, false},
        {"a name with capital digits", ".backup.db.00112233445566AA.partial", folderWithFile, false},
        {"another ending", ".backup.db.00112233445566aa.part", folderWithFile, false},
        {"a file in the form", ".backup.db.0123456789abcdef.partial",
         [&](const std::string& name) { writeFile((backups / name).string(), "a file"); }, false},
        {"a link in the form to a folder elsewhere", ".backup.db.fedcba9876543210.partial",
         [&](const std::string& name) { fs::create_directory_symlink(elsewhere, backups / name); }, false},
    };
    for (const Case& c : cases)
        c.make(c.name);

    DatabaseCopy::snapshot(source, (backups / "backup.db").string());
    for (const Case& c : cases)
        EXPECT_EQ(isThere(backups / c.name), !c.removed) << c.what;
    EXPECT_EQ(bytesOf((elsewhere / "keep").string()), "kept") << "nothing followed through the link";
    EXPECT_EQ(rowsOf((backups / "backup.db").string()), rowsOf(source));
}
