#pragma once

#include "data/PropertyType.h"

#include <optional>
#include <string>

namespace varelta::data {

// One persisted column of an entity class, in declaration order. Written with designated
// initializers: {.property = "seq", .fieldName = "seq", .dataType = "INTEGER", .notNull = true};
// every member has a default so that omitted ones raise no missing-initializer warning.
struct FieldInfo {
    std::string property = {};  // the entity property that holds the column's value
    std::string fieldName = {}; // the column name
    std::string dataType = {};  // written unchanged into the table definition ("TEXT", "INTEGER", ...)
    bool notNull = false;
    std::optional<std::string> defaultValue = std::nullopt; // an SQL literal written unchanged ("''", "0")
    bool naturalKey = false;                                // part of the unique constraint "nk"
    bool key = false;                                       // part of the unique constraint "k"
    EntityClassRef references = nullptr;                    // the column holds the uid of a row of that class
    bool parentKey = false; // the reference to the owning parent (list screens)
};

} // namespace varelta::data
