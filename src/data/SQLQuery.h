#pragma once

#include "data/CustomQuery.h"

#include <string>

namespace varelta::data {

// A query of raw SQL text: run unchanged, its rows reported as a list of row records (an empty
// list when there are none), engine errors to the fault callback. Paging has no effect on it.
class SQLQuery : public CustomQuery {
public:
    explicit SQLQuery(std::string sql) : _sql(std::move(sql)) {}

    const std::string& sql() const { return _sql; }
    QueryDefinition getDefinition() const override {
        QueryDefinition def = CustomQuery::getDefinition();
        def.SQL = _sql;
        return def;
    }

private:
    std::string _sql;
};

} // namespace varelta::data
