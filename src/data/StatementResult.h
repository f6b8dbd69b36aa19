#pragma once

#include "data/Record.h"

#include <cstdint>
#include <vector>

namespace varelta::data {

// What one executed statement gave: its rows keyed by column name (or by the alias after AS),
// empty when it returned none, and the rows an INSERT, UPDATE or DELETE changed (0 for queries).
struct StatementResult {
    std::vector<RecordPtr> rows;
    std::int64_t rowsAffected = 0;
};

} // namespace varelta::data
