#pragma once

#include "data/Record.h"
#include "data/StatementResult.h"
#include "data/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace SQLite {
class Statement;
}

namespace varelta::data {

class Connection;

// A statement bound to a connection: text, named parameters (":name"), and the engine statement
// prepared on first execution and reused until the text changes. Parameter values are stored
// values after the write conversion (dates as text, booleans "TRUE"/"FALSE", lists joined by ",",
// entities as their uid); texts and byte blocks are bound without copying.
class SQLStatement {
public:
    SQLStatement();
    SQLStatement(std::shared_ptr<Connection> connection, std::string text = {});
    SQLStatement(SQLStatement&&) noexcept;
    SQLStatement& operator=(SQLStatement&&) noexcept;
    ~SQLStatement();

    const std::string& text() const { return _text; }
    void setText(std::string text);

    // Assigns a parameter by its name as written in the text, colon included.
    void setParameter(const std::string& name, Value value);
    void clearParameters() { _params.clear(); }
    const Record& parameters() const { return _params; }

    // Executes with the current parameters and reads every row. Engine failures (including an
    // unknown parameter name, a value that cannot be bound and a connection that is not open)
    // throw DbError; the statement can be executed again afterwards.
    StatementResult execute();

    // Called once per row with the column names (the same for every row) and the row's values by
    // column position; the values may be moved out.
    using RowFunc = std::function<void(const std::vector<std::string>& names, std::vector<Value>& values)>;
    // Executes like execute() but hands every row to `onRow` instead of building row records, for
    // readers that look the names up once. Gives the number of rows changed. Errors thrown by
    // `onRow` pass out unchanged.
    std::int64_t executeEach(const RowFunc& onRow);

private:
    void bindAll();
    std::shared_ptr<Connection> _connection;
    std::string _text;
    Record _params;
    std::unique_ptr<SQLite::Statement> _prepared;
};

} // namespace varelta::data
