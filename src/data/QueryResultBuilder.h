#pragma once

#include "data/EntityInfo.h"
#include "data/QueryDefinition.h"
#include "data/SQLStatement.h"
#include "data/Value.h"

#include <memory>
#include <string>
#include <vector>

namespace varelta::data {

class EntityManager;

// Builds the result list of a criteria query while its rows are read: one entity per row, merged
// into the identity map together with every joined reference (none for an empty or dangling
// one); with projections, one plain record per row holding group values under their property
// names, grouped references as entities and aggregates under their aliases.
class QueryResultBuilder {
public:
    QueryResultBuilder(const QueryDefinition& def, const EntityInfo& entity, EntityManager& entityManager);
    ~QueryResultBuilder();
    QueryResultBuilder(const QueryResultBuilder&) = delete;
    QueryResultBuilder& operator=(const QueryResultBuilder&) = delete;

    // One row of the statement; its columns are read as the result needs them.
    void add(const SQLStatement::Row& row);
    // The list built so far; the builder is empty afterwards.
    List take();

private:
    class Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace varelta::data
