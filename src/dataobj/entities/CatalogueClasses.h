#pragma once

#include "data/EntityClass.h"
#include "data/SchemaVersion.h"

#include <vector>

namespace varelta::data {
class SQLManager;
}

namespace varelta {

// The version of the catalogue schema this program writes and reads, stamped into every database
// file it makes (PRAGMA user_version). Raise it with each change of a table, and add the step that
// migrates a file of the previous version to catalogueMigrationSteps().
constexpr int CATALOGUE_SCHEMA_VERSION = 7;

// The five classes of the catalogue database, in the order the data manager registers them.
std::vector<const data::EntityClass*> catalogueClasses();

// The same classes in the order their tables are created: those that playItem references come first.
std::vector<const data::EntityClass*> tableCreationOrder();

// The page size of new files (and so of the shipped catalogue): a recording's 1 MB piece then
// takes 31 pages instead of 245, and so about a tenth of the engine's calls to write and read it.
// An older file keeps its page size.
constexpr int PAGE_BYTES = 32768;

// Creates the five tables (and the resume checkpoint's) in a new database and stamps the schema version, all in one transaction.
// Throws DbError.
void createCatalogueTables(data::SQLManager& sql);

// The steps that bring a file of an older schema to CATALOGUE_SCHEMA_VERSION, by the version they
// start from; each runs inside the one migration transaction.
const data::SchemaVersion::Steps& catalogueMigrationSteps();

// Turns incremental vacuum on in a file made without it (rebuilding the file once), so a removed
// recording's room can be given back. True when it rebuilt the file. Throws DbError; outside any
// transaction.
bool ensureIncrementalVacuum(data::SQLManager& sql);

// The one-row table of the play screen's resume checkpoint (see ResumePoint), when missing; the
// step from schema 1. Throws DbError.
void createResumePointTable(data::SQLManager& sql);

// The bookmarks' table (see BookmarkStore), when missing; the step from schema 5. Throws DbError.
void addBookmarkTable(data::SQLManager& sql);

} // namespace varelta
