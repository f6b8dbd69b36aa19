#pragma once

#include "data/Record.h"
#include "data/StatementResult.h"
#include "data/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace SQLite {
class Column;
class Statement;
} // namespace SQLite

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

    // One row of an executing statement, valid only inside the row callback: the column names (the
    // same for every row) and the values by column position, read from the engine when asked, so
    // that a reader pays only for the columns it uses.
    class Row {
    public:
        const std::vector<std::string>& names() const { return *_names; }
        std::size_t size() const { return _names->size(); }
        // The value of a column, copied out of the engine.
        Value value(std::size_t index) const;
        // The same, into `into`, which keeps its text buffer for a text.
        void read(std::size_t index, Value& into) const;
        // The bytes of a text column without a copy, valid until the callback returns; none when
        // the value is not a text.
        std::optional<std::string_view> text(std::size_t index) const;

    private:
        friend class SQLStatement;
        Row(const std::vector<std::string>& names, const std::vector<SQLite::Column>& columns)
            : _names(&names), _columns(&columns) {}
        const std::vector<std::string>* _names;
        const std::vector<SQLite::Column>* _columns;
    };
    using RowFunc = std::function<void(const Row& row)>;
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
