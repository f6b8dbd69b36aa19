#pragma once

#include "data/EntityInfo.h"
#include "data/Value.h"

#include <string>

namespace varelta::data {

// SQLManager::bulkOperation (defined in BulkOperation.cpp) applies a batch of row changes in one
// IMMEDIATE transaction that commits as a whole or is rolled back as a whole. It works on rows,
// never on entities: the identity map is not touched.
//
// The batch is a list of step records {type, data}:
//   "UPDATES"  data: change records {tableName, type "INSERT"/"UPDATE"/"DELETE", values}
//   "LOAD"     data: table loads {tableName, records}, each replacing every row of its table
// Collections are lists, or records whose values are taken in turn; values are texts keyed by
// field name. Steps of another type, and tables of no registered class, are passed over.
//
// Progress goes to the result callback as {type "PROGRESS", pcent, text}, completion as
// {type "COMPLETE"}. Any failure (an engine error, a throwing callback) rolls everything back,
// writes "Error performing bulk database operations" to the diagnostic sink and reports a fault
// with that text. Gives true when committed, false when rolled back; a failure to begin the
// transaction throws DbError.

// The value bound for a text of a column, by the column's property type. Types without a text
// conversion give none and write two lines to the diagnostic sink.
Value string2db(const PropertyInfo& property, const Value& text);

} // namespace varelta::data
