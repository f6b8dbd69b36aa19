#include "dataobj/entities/CatalogueClasses.h"

#include "data/ProgressMark.h"
#include "data/SQLManager.h"
#include "data/SQLStatement.h"
#include "data/SchemaVersion.h"

#include "dataobj/entities/BookmarkStore.h"
#include "dataobj/entities/DownloadQueueStore.h"
#include "dataobj/entities/EmpDetail.h"
#include "dataobj/entities/EmpThree.h"
#include "dataobj/entities/PlayHead.h"
#include "dataobj/entities/PlayItem.h"
#include "dataobj/entities/RecordingSources.h"
#include "dataobj/entities/RecordingStore.h"
#include "dataobj/entities/SysParam.h"

namespace varelta {

std::vector<const data::EntityClass*> catalogueClasses() {
    return {&EmpThree::entityClass(), &EmpDetail::entityClass(), &PlayHead::entityClass(),
            &PlayItem::entityClass(), &SysParam::entityClass()};
}

std::vector<const data::EntityClass*> tableCreationOrder() {
    return {&EmpThree::entityClass(), &EmpDetail::entityClass(), &SysParam::entityClass(),
            &PlayHead::entityClass(), &PlayItem::entityClass()};
}

void createCatalogueTables(data::SQLManager& sql) {
    // Only an empty file can take these without a VACUUM: before its first table.
    sql.createStatement(std::string("PRAGMA page_size = ") + std::to_string(PAGE_BYTES)).execute();
    sql.createStatement("PRAGMA auto_vacuum = INCREMENTAL").execute();
    data::SchemaVersion::Steps steps = catalogueMigrationSteps();
    steps[0] = [](data::SQLManager& s) {
        for (const auto* cls : tableCreationOrder())
            s.createTable(*cls);
    };
    data::SchemaVersion::migrate(sql, CATALOGUE_SCHEMA_VERSION, steps);
}

const data::SchemaVersion::Steps& catalogueMigrationSteps() {
    // A file of version 0 made before the stamp existed has the five tables already.
    static const data::SchemaVersion::Steps steps{{1, &createResumePointTable},
                                                  {2, &RecordingStore::migrateFromDetailRows},
                                                  {3,
                                                   [](data::SQLManager& s) {
                                                       RecordingStore::addPlayedThrough(s);
                                                       DownloadQueueStore::createTable(s);
                                                   }},
                                                  {4, &RecordingSources::addToSchemaFour},
                                                  {5, &addBookmarkTable},
                                                  {6, &RecordingStore::addSpeechAnalysis}};
    return steps;
}

bool ensureIncrementalVacuum(data::SQLManager& sql) {
    const auto mode = sql.createStatement("PRAGMA auto_vacuum").execute();
    if (!mode.rows.empty() && mode.rows.front()->get("auto_vacuum").toInteger().value_or(0) == 2)
        return false;
    // The new mode takes effect through the rebuild; VACUUM is atomic, so a kill leaves the file
    // as it was and the next start does it again.
    sql.createStatement("PRAGMA auto_vacuum = INCREMENTAL").execute();
    data::ProgressMark::mark("vacuum-begun");
    sql.createStatement("VACUUM").execute();
    data::ProgressMark::mark("vacuum-done");
    return true;
}

void addBookmarkTable(data::SQLManager& sql) {
    BookmarkStore::createTable(sql);
    data::ProgressMark::mark("bookmarks-created");
}

void createResumePointTable(data::SQLManager& sql) {
    // One row at most: the id is fixed.
    data::SQLStatement statement = sql.createStatement(
        "CREATE TABLE IF NOT EXISTS resumePoint (id INTEGER PRIMARY KEY CHECK (id = 1), "
        "empThree_uid TEXT NOT NULL, playItem_uid TEXT NOT NULL DEFAULT '', position NUMERIC NOT NULL DEFAULT 0)");
    sql.executeStatement(statement);
}

} // namespace varelta
