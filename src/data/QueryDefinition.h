#pragma once

#include "data/CriteriaNode.h"

#include <optional>
#include <string>
#include <vector>

namespace varelta::data {

// What a query object hands to the query function. A raw-text query sets `SQL`; a criteria query
// sets `entity` and, when it has them, `sortOrder`, `criteria` and `projections`. Paging is present
// only when greater than 0.
struct QueryDefinition {
    std::optional<int> firstResult;
    std::optional<int> maxResults;
    std::optional<std::string> SQL;

    // Qualified class name of the queried entity.
    std::optional<std::string> entity;
    std::optional<std::vector<SortOrder>> sortOrder;
    std::optional<CriteriaNode> criteria;
    std::optional<Projections> projections;
};

} // namespace varelta::data
