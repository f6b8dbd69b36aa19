#pragma once

#include "data/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varelta::data {

// One node of a criteria tree, as the query translator reads it. Which members are set depends on
// `restriction`:
//   "AND", "OR"                          list
//   "EQ", "NE", "GE", "GT", "LE", "LT"   chain, and value or property (a second property name)
//   "LIKE"                               chain, value, matchMode, caseSensitive
//   "NOT"                                target
//   "IS_NULL", "IS_NOT_NULL"             chain
//   "EXISTS"                             entity (qualified class name), constraint (optional)
// A set `value` may itself be none: that compares with SQL NULL.
struct CriteriaNode {
    std::string restriction;
    std::optional<std::vector<CriteriaNode>> list;
    std::optional<std::string> chain;
    std::optional<Value> value;
    std::optional<std::string> property;
    std::optional<std::string> matchMode;
    std::optional<bool> caseSensitive;
    std::shared_ptr<const CriteriaNode> target;
    std::optional<std::string> entity;
    std::shared_ptr<const CriteriaNode> constraint;
};

// One sort term of a definition.
struct SortOrder {
    std::string chain;
    bool ascending = true;
    bool caseInsensitive = false;
    std::optional<bool> numeric;
};

// One projection entry: "GROUP" has a chain, "COUNT" an alias, the aggregates
// ("SUM", "AVG", "MIN", "MAX") both.
struct Projection {
    std::string projection;
    std::optional<std::string> chain;
    std::optional<std::string> alias;
};

struct Projections {
    std::vector<Projection> list;
};

} // namespace varelta::data
