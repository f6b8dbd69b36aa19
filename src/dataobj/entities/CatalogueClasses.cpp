#include "dataobj/entities/CatalogueClasses.h"

#include "data/SQLManager.h"
#include "data/SQLStatement.h"
#include "data/SchemaVersion.h"

#include "dataobj/entities/EmpDetail.h"
#include "dataobj/entities/EmpThree.h"
#include "dataobj/entities/PlayHead.h"
#include "dataobj/entities/PlayItem.h"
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
    data::SchemaVersion::migrate(sql, CATALOGUE_SCHEMA_VERSION,
                                 {{0, [](data::SQLManager& s) {
                                       for (const auto* cls : tableCreationOrder())
                                           s.createTable(*cls);
                                   }},
                                  {1, &createResumePointTable}});
}

void createResumePointTable(data::SQLManager& sql) {
    // One row at most: the id is fixed.
    data::SQLStatement statement = sql.createStatement(
        "CREATE TABLE IF NOT EXISTS resumePoint (id INTEGER PRIMARY KEY CHECK (id = 1), "
        "empThree_uid TEXT NOT NULL, playItem_uid TEXT NOT NULL DEFAULT '', position NUMERIC NOT NULL DEFAULT 0)");
    sql.executeStatement(statement);
}

} // namespace varelta
