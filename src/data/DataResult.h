#pragma once

#include "data/DbError.h"
#include "data/Record.h"
#include "data/StatementResult.h"

#include <cstdint>
#include <optional>

namespace varelta::data {

// The result of DataManager::executeSQL: the statement's result, or the engine's error.
class DataResult {
public:
    static constexpr int SQLERR_SYNTAX = DbError::SYNTAX;
    static constexpr int SQLERR_NO_SUCH_TABLE = DbError::NO_SUCH_TABLE;
    static constexpr int SQLERR_COLUMN_NOT_UNIQUE = DbError::COLUMN_NOT_UNIQUE;

    explicit DataResult(StatementResult result) : sqlResult(std::move(result)) {}
    explicit DataResult(DbError error) : sqlError(std::move(error)), hadError(true) {}

    std::optional<StatementResult> sqlResult;
    std::optional<DbError> sqlError;
    bool hadError = false;

    // No error and at least one row.
    bool found() const { return !hadError && sqlResult && !sqlResult->rows.empty(); }
    // The first row when found, else null.
    RecordPtr resultObject() const { return found() ? sqlResult->rows.front() : nullptr; }
    bool hadSyntaxError() const { return hasErrorId(SQLERR_SYNTAX); }
    bool noSuchTable() const { return hasErrorId(SQLERR_NO_SUCH_TABLE); }
    bool columnNotUniqueError() const { return hasErrorId(SQLERR_COLUMN_NOT_UNIQUE); }
    // No error and the statement changed at least one row.
    bool insertOk() const { return !hadError && sqlResult && sqlResult->rowsAffected > 0; }
    // The first row's "COUNT(*)" column; 0 after any error, without rows or without that column.
    std::int64_t count() const;

private:
    bool hasErrorId(int id) const { return sqlError && sqlError->errorId() == id; }
};

inline std::int64_t DataResult::count() const {
    if (hadError || !sqlResult || sqlResult->rows.empty())
        return 0;
    return sqlResult->rows.front()->get("COUNT(*)").toInteger().value_or(0);
}

} // namespace varelta::data
