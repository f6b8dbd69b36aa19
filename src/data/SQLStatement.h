#pragma once

#include "data/ColumnValue.h"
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
struct sqlite3;

namespace varelta::data {

class Connection;

// A statement bound to a connection: text, named parameters (":name"), and the engine statement
// prepared on first execution and reused until the text changes. Parameter values are stored
// values after the write conversion (dates as text, booleans "TRUE"/"FALSE", lists joined by ",",
// entities as their uid); texts and byte blocks are bound without copying.
class SQLStatement {
public:
    // Byte blocks from this size on move between the engine and a Blob through the engine's
    // incremental blob calls, so a recording is held once: no assembled row, no second copy.
    static constexpr std::size_t LARGE_BLOB_BYTES = std::size_t{1} << 20;

    // A select item that reads byte-block column `field` of `table` (named `qualifier` in the
    // query) as column `name`: small blocks come as they are, a large one is read from its row
    // straight into a Blob of its own. `name` and `table` are identifiers of ours.
    static std::string byteBlockExpression(const std::string& qualifier, const std::string& field);
    static std::string byteBlockName(const std::string& name, const std::string& table,
                                     const std::string& field);
    static std::string byteBlockColumn(const std::string& qualifier, const std::string& table,
                                       const std::string& field, const std::string& name) {
        return byteBlockExpression(qualifier, field) + " AS " + byteBlockName(name, table, field);
    }

    // A value in an INSERT or UPDATE for byte-block parameter `name` (":file"), named after its
    // column ("file"): a large block is stored as zeros of its size and then written into the
    // changed row in pieces, in one savepoint with the statement, so that either both are stored
    // or neither, and the engine never builds the row in memory. Fully so only for a table's last
    // column: the engine writes the zeros of any other one.
    static std::string byteBlockParameter(const std::string& name);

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
        // The column's plain value without a copy, valid until the callback returns; Other for a
        // byte block and for a large block's row.
        ColumnValue column(std::size_t index) const;

        // Where a byte-block column's large blocks are read from; the table is empty for any
        // other column.
        struct BlobSource {
            std::string table;
            std::string column;
        };

    private:
        friend class SQLStatement;
        Row(const std::vector<std::string>& names, const std::vector<SQLite::Column>& columns,
            const std::vector<BlobSource>* sources, sqlite3* db)
            : _names(&names), _columns(&columns), _sources(sources), _db(db) {}
        // The large block of column `index` when it is one (its value is then the row's rowid).
        std::optional<Value> largeBlob(std::size_t index) const;
        const std::vector<std::string>* _names;
        const std::vector<SQLite::Column>* _columns;
        const std::vector<BlobSource>* _sources; // null when the statement reads no byte-block column
        sqlite3* _db;
    };
    using RowFunc = std::function<void(const Row& row)>;
    // Executes like execute() but hands every row to `onRow` instead of building row records, for
    // readers that look the names up once. Gives the number of rows changed. Errors thrown by
    // `onRow` pass out unchanged.
    std::int64_t executeEach(const RowFunc& onRow);

private:
    struct PendingBlob {
        std::string column;
        const Blob* bytes;
    };
    void bindAll(std::vector<PendingBlob>& pending);
    std::shared_ptr<Connection> _connection;
    std::string _text;
    Record _params;
    std::unique_ptr<SQLite::Statement> _prepared;
};

} // namespace varelta::data
