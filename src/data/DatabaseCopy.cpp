#include "data/DatabaseCopy.h"

#include "data/Connection.h"
#include "data/DbError.h"
#include "data/ProgressMark.h"
#include "data/SchemaGuard.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace varelta::data {

namespace {

constexpr const char* TEMPORARY_SUFFIX = ".partial";
constexpr std::size_t RANDOM_DIGITS = 16;
// Names are random: a name that is taken (by chance, or by someone who guessed) is given up for another.
constexpr int NAME_TRIES = 8;

DbError engineError(const SQLite::Exception& e) {
    return DbError::fromEngine(e.getErrorCode(), e.getExtendedErrorCode(), e.what());
}

DbError creationError(const std::error_code& error, const std::string& what) {
    return DbError(DbError::OTHER_BASE +
                       (error == std::errc::no_space_on_device ? SQLITE_FULL : SQLITE_CANTOPEN),
                   what + ": " + error.message());
}

std::error_code lastError() {
    return {errno, std::generic_category()};
}

std::filesystem::path folderOf(const std::string& target) {
    const std::filesystem::path folder = std::filesystem::path(target).parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

std::string baseName(const std::string& target) {
    return std::filesystem::path(target).filename().string();
}

std::string randomDigits() {
    static constexpr char HEX[] = "0123456789abcdef";
    std::random_device device;
    std::string digits;
    while (digits.size() < RANDOM_DIGITS) {
        unsigned bits = device();
        for (int i = 0; i < 8 && digits.size() < RANDOM_DIGITS; ++i, bits >>= 4)
            digits += HEX[bits & 0xf];
    }
    return digits;
}

bool isTemporaryName(const std::string& entry, const std::string& base) {
    const std::string head = "." + base + ".";
    const std::string tail = TEMPORARY_SUFFIX;
    if (entry.size() != head.size() + RANDOM_DIGITS + tail.size() ||
        entry.compare(0, head.size(), head) != 0 ||
        entry.compare(entry.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    for (std::size_t i = head.size(); i < head.size() + RANDOM_DIGITS; ++i)
        if (!((entry[i] >= '0' && entry[i] <= '9') || (entry[i] >= 'a' && entry[i] <= 'f')))
            return false;
    return true;
}

// A real folder (no link to one) of this user's.
bool isOwnFolder(const std::filesystem::path& path) {
#ifdef _WIN32
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::directory;
#else
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
#endif
}

// The folder and the file one copy is written to, both made new for it; the folder goes with
// whatever is left in it when this ends.
class Temporary {
public:
    explicit Temporary(const std::string& target) {
        const std::filesystem::path folder = folderOf(target);
        for (int tries = 0; tries < NAME_TRIES && _folder.empty(); ++tries) {
            const std::filesystem::path candidate =
                folder / ("." + baseName(target) + "." + randomDigits() + TEMPORARY_SUFFIX);
#ifdef _WIN32
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error))
                _folder = candidate;
            else if (error && error != std::errc::file_exists)
                throw creationError(error,
                                    "the copy's temporary folder could not be made in " + folder.string());
#else
            // A new folder that only this user may enter: the engine's journals beside the copy are
            // out of other users' reach too.
            if (::mkdir(candidate.c_str(), 0700) == 0)
                _folder = candidate;
            else if (errno != EEXIST)
                throw creationError(lastError(),
                                    "the copy's temporary folder could not be made in " + folder.string());
#endif
        }
        if (_folder.empty())
            throw creationError(std::make_error_code(std::errc::file_exists),
                                "no free name for the copy's temporary folder in " + folder.string());
        _file = (_folder / "copy").string();
#ifdef _WIN32
        const int fd = ::_wopen((_folder / "copy").c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY,
                                _S_IREAD | _S_IWRITE);
        if (fd >= 0)
            ::_close(fd);
#else
        const int fd = ::open(_file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        _fd = fd;
#endif
        if (fd < 0) {
            const std::error_code error = lastError();
            removeFolder();
            throw creationError(error,
                                "the copy's temporary file could not be created in " + folder.string());
        }
    }
    ~Temporary() {
#ifndef _WIN32
        if (_fd >= 0)
            ::close(_fd);
#endif
        removeFolder();
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    const std::string& file() const {
        return _file;
    }

    // Throws unless the name still leads to the very file made here, a plain one.
    void checkUnchanged() const {
#ifndef _WIN32
        struct stat made = {};
        struct stat found = {};
        if (::fstat(_fd, &made) != 0 || ::lstat(_file.c_str(), &found) != 0 || !S_ISREG(found.st_mode) ||
            found.st_dev != made.st_dev || found.st_ino != made.st_ino || found.st_nlink != 1)
            throw DbError(DbError::OTHER_BASE + SQLITE_CANTOPEN,
                          "the copy's temporary file was replaced by another: " + _file);
#endif
    }

private:
    void removeFolder() {
        std::error_code error;
        if (!_folder.empty())
            std::filesystem::remove_all(_folder, error);
    }

    std::filesystem::path _folder;
    std::string _file;
#ifndef _WIN32
    int _fd = -1;
#endif
};

} // namespace

void DatabaseCopy::snapshot(const std::string& source, const std::string& target) {
    removeTemporaries(target);
    const Temporary partial(target);
    try {
        {
            SQLite::Database from(source, SQLite::OPEN_READONLY, Connection::BUSY_TIMEOUT_MS);
            // The file made above, never one the engine would create or a link it would follow.
            SQLite::Database to(partial.file(), SQLite::OPEN_READWRITE | SQLite::OPEN_NOFOLLOW,
                                Connection::BUSY_TIMEOUT_MS);
            partial.checkUnchanged();
            SchemaGuard::protect(from.getHandle());
            SchemaGuard::protect(to.getHandle());
            SQLite::Backup backup(to, from);
            ProgressMark::mark("copy-begun");
            // All pages in one step: one read transaction, so one snapshot of the source. A step that
            // finds the source busy (a checkpoint starting) copied nothing and is tried again.
            int result = SQLITE_BUSY;
            for (int tries = 0; tries < Connection::BUSY_TIMEOUT_MS; ++tries) {
                result = backup.executeStep(-1);
                if (result != SQLITE_BUSY && result != SQLITE_LOCKED)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (result != SQLITE_DONE)
                throw DbError::fromEngine(result, result, "the library is busy: " + std::string(sqlite3_errstr(result)));
            // A source in WAL mode marks its pages so; the copy is one file that opens anywhere.
            to.exec("PRAGMA journal_mode = DELETE");
            ProgressMark::mark("copy-written", backup.getTotalPageCount());
        }
        if (!rename(partial.file(), target))
            throw DbError(DbError::OTHER_BASE + SQLITE_CANTOPEN, "the copy could not be put in place as " + target);
        ProgressMark::mark("copy-renamed");
    } catch (const SQLite::Exception& e) {
        throw engineError(e);
    }
}

void DatabaseCopy::removeTemporaries(const std::string& target) {
    const std::string base = baseName(target);
    std::error_code error;
    std::vector<std::filesystem::path> stale;
    for (std::filesystem::directory_iterator entry(folderOf(target), error), end; !error && entry != end;
         entry.increment(error))
        if (isTemporaryName(entry->path().filename().string(), base) && isOwnFolder(entry->path()))
            stale.push_back(entry->path());
    for (const auto& path : stale)
        std::filesystem::remove_all(path, error);
}

DatabaseCopy::Inspection DatabaseCopy::inspect(const std::string& path) {
    Inspection found;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        found.details = "no such file";
        return found;
    }
    try {
        SQLite::Database db(path, SQLite::OPEN_READONLY);
        SchemaGuard::protect(db.getHandle());
        // The header is read by the first statement.
        found.userVersion = db.execAndGet("PRAGMA user_version").getInt();
        SQLite::Statement check(db, "PRAGMA integrity_check(1)");
        if (check.executeStep() && check.getColumn(0).getString() != "ok") {
            found.kind = Inspection::Kind::Damaged;
            found.details = check.getColumn(0).getString();
            return found;
        }
        found.layout = layout(db);
        found.kind = Inspection::Kind::Database;
    } catch (const SQLite::Exception& e) {
        const int primary = e.getErrorCode() & 0xff;
        found.kind = primary == SQLITE_NOTADB  ? Inspection::Kind::NotADatabase
                     : primary == SQLITE_CORRUPT ? Inspection::Kind::Damaged
                                                 : Inspection::Kind::Unreadable;
        found.details = e.what();
    }
    return found;
}

DatabaseCopy::Layout DatabaseCopy::layout(SQLite::Database& db) {
    Layout tables;
    // An unescaped underscore in LIKE matches any character, so without the escape a table named
    // "sqliteXdata" would be left out too.
    SQLite::Statement names(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    // Indexing by name creates an empty column set, which the next loop fills.
    while (names.executeStep())
        tables[names.getColumn(0).getString()];
    for (auto& [table, columns] : tables) {
        SQLite::Statement info(db, "SELECT name FROM pragma_table_info(?)");
        info.bind(1, table);
        while (info.executeStep())
            columns.insert(info.getColumn(0).getString());
    }
    return tables;
}

// Compares one way only; extras in `have` are not reported. Wanting a(x, y) and b(z) while having
// a(x) gives "a.y" and "b".
std::set<std::string> DatabaseCopy::missing(const Layout& want, const Layout& have) {
    std::set<std::string> lacking;
    for (const auto& [table, columns] : want) {
        const auto there = have.find(table);
        if (there == have.end()) {
            lacking.insert(table);
            continue;
        }
        for (const auto& column : columns)
            if (!there->second.count(column))
                lacking.insert(table + "." + column);
    }
    return lacking;
}

bool DatabaseCopy::rename(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return !error;
}

// A path whose status cannot be read counts as absent.
bool DatabaseCopy::exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// A file that is not there is no error, and a failed removal is not reported.
void DatabaseCopy::removeJournals(const std::string& path) {
    std::error_code error;
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        std::filesystem::remove(path + suffix, error);
}

void DatabaseCopy::removeWithJournals(const std::string& path) {
    std::error_code error;
    std::filesystem::remove(path, error);
    removeJournals(path);
}

} // namespace varelta::data
