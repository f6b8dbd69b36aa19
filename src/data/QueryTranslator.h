#pragma once

#include "data/CriteriaNode.h"
#include "data/EntityInfo.h"
#include "data/QueryDefinition.h"
#include "data/Record.h"
#include "data/Value.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varelta::data {

class SQLManager;
struct Responder;

// The parameters of one statement being translated: named "p1", "p2", ... in the order they are
// added, each holding the stored form of its value.
class QueryContext {
public:
    // Adds a parameter and gives its name as written in the text (":p1").
    std::string addParameter(const Value& value);
    const std::vector<std::pair<std::string, Value>>& parameters() const { return _parameters; }

private:
    std::vector<std::pair<std::string, Value>> _parameters;
};

// The SELECT built for a criteria definition and what reading its rows needs.
struct TranslatedQuery {
    std::string sql;
    std::vector<std::pair<std::string, Value>> parameters; // names with their colon
    const EntityInfo* entity = nullptr;
};

// Turns criteria definitions into one SELECT over the queried table and all joined references,
// and the rows it gives back into entities (merged into the identity map) or projection records.
//
// Building raises FrameworkError with these texts before any statement runs:
//   "Unknown Entity type: <entity>"                  "Invalid projection group chain: <chain>"
//   "Unsupported projection: <projection>"           "Unsupported constraint/restriction: <r>"
//   "Unknown entity specified for Exists constraint" "Specified sort field '<chain>' is not valid"
//   "Invalid property name: <name>"                  "Invalid projection alias: <alias>"
// (the last two for a compared property or an alias that is not a plain identifier, since these
// are written into the statement text as they are).
class QueryTranslator {
public:
    explicit QueryTranslator(const SQLManager& sqlManager) : _sql(sqlManager) {}

    TranslatedQuery buildQuerySQL(const QueryDefinition& def) const;
    // The text of one criteria node against `entity`; parameters go into `context`.
    std::string addQueryCriteria(const CriteriaNode& node, const EntityInfo& entity,
                                 QueryContext& context) const;
    // The ORDER BY term of one sort entry.
    std::string addQuerySort(const SortOrder& sort, const EntityInfo& entity) const;

    // Builds the statement, executes it and reports the result list (or the engine's error) to the
    // responder: entities merged into the identity map, each with its joined references (none for
    // an empty or dangling one); with projections, plain records holding the group values under
    // their property names, grouped references as entities and aggregates under their aliases.
    // Errors of translation, and of conversion, pass to the caller.
    void execute(const QueryDefinition& def, const Responder* responder) const;

private:
    std::string junction(const CriteriaNode& node, const char* glue, const EntityInfo& entity,
                         QueryContext& context) const;
    std::string comparison(const CriteriaNode& node, const char* op, const EntityInfo& entity,
                           QueryContext& context) const;
    std::string like(const CriteriaNode& node, const EntityInfo& entity, QueryContext& context) const;
    std::string negation(const CriteriaNode& node, const EntityInfo& entity, QueryContext& context) const;
    std::string nullTest(const CriteriaNode& node, const char* test, const EntityInfo& entity) const;
    std::string exists(const CriteriaNode& node, const EntityInfo& entity, QueryContext& context) const;
    std::string column(const EntityInfo& entity, const std::string& chain) const;

    const SQLManager& _sql;
};

} // namespace varelta::data
