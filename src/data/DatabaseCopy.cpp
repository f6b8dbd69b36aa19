#include "data/DatabaseCopy.h"

#include "data/Connection.h"
#include "data/DbError.h"
#include "data/ProgressMark.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

namespace varelta::data {

namespace {

DbError engineError(const SQLite::Exception& e) {
    return DbError::fromEngine(e.getErrorCode(), e.getExtendedErrorCode(), e.what());
}

} // namespace

void DatabaseCopy::snapshot(const std::string& source, const std::string& target) {
    const std::string partial = partialPath(target);
    removeWithJournals(partial);
    try {
        {
            SQLite::Database from(source, SQLite::OPEN_READONLY, Connection::BUSY_TIMEOUT_MS);
            SQLite::Database to(partial, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, Connection::BUSY_TIMEOUT_MS);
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
        if (!rename(partial, target))
            throw DbError(DbError::OTHER_BASE + SQLITE_CANTOPEN, "the copy could not be put in place as " + target);
        ProgressMark::mark("copy-renamed");
    } catch (const SQLite::Exception& e) {
        removeWithJournals(partial);
        throw engineError(e);
    } catch (...) {
        removeWithJournals(partial);
        throw;
    }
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
    SQLite::Statement names(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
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

bool DatabaseCopy::exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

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
