#include "data/SQLStatement.h"

#include "data/Connection.h"
#include "data/DbError.h"
#include "data/SQLConversions.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <climits>
#include <optional>

namespace varelta::data {

namespace {

DbError toDbError(const SQLite::Exception& e) {
    return DbError::fromEngine(e.getErrorCode(), e.getExtendedErrorCode(), e.what());
}

// Resets the engine statement and drops its bindings, so no pointer into our values outlives the
// execution and the statement is ready for the next one, also after an error.
class ExecutionScope {
public:
    explicit ExecutionScope(SQLite::Statement& s) : _s(s) {}
    ~ExecutionScope() {
        _s.tryReset();
        try {
            _s.clearBindings();
        } catch (const SQLite::Exception&) {
        }
    }

private:
    SQLite::Statement& _s;
};

Value readColumn(const SQLite::Column& column) {
    switch (column.getType()) {
    case SQLITE_INTEGER:
        return std::int64_t{column.getInt64()};
    case SQLITE_FLOAT:
        return column.getDouble();
    case SQLITE_TEXT:
        return std::string(column.getText(), static_cast<std::size_t>(column.getBytes()));
    case SQLITE_BLOB:
        // The one copy out of the engine's buffer.
        return Blob::copyOf(column.getBlob(), static_cast<std::size_t>(column.getBytes()));
    default:
        return {};
    }
}

} // namespace

Value SQLStatement::Row::value(std::size_t index) const {
    return readColumn((*_columns)[index]);
}

void SQLStatement::Row::read(std::size_t index, Value& into) const {
    const SQLite::Column& column = (*_columns)[index];
    switch (column.getType()) {
    case SQLITE_INTEGER:
        into.setInt(column.getInt64());
        break;
    case SQLITE_FLOAT:
        into.setDouble(column.getDouble());
        break;
    case SQLITE_TEXT:
        into.setText(std::string_view(column.getText(), static_cast<std::size_t>(column.getBytes())));
        break;
    case SQLITE_BLOB:
        into = readColumn(column);
        break;
    default:
        into.setNone();
    }
}

std::optional<std::string_view> SQLStatement::Row::text(std::size_t index) const {
    const SQLite::Column& column = (*_columns)[index];
    if (column.getType() != SQLITE_TEXT)
        return std::nullopt;
    const char* text = column.getText();
    return std::string_view(text, static_cast<std::size_t>(column.getBytes()));
}

SQLStatement::SQLStatement() = default;
SQLStatement::SQLStatement(std::shared_ptr<Connection> connection, std::string text)
    : _connection(std::move(connection)), _text(std::move(text)) {}
SQLStatement::SQLStatement(SQLStatement&&) noexcept = default;
SQLStatement& SQLStatement::operator=(SQLStatement&&) noexcept = default;
SQLStatement::~SQLStatement() = default;

void SQLStatement::setText(std::string text) {
    if (text == _text)
        return;
    _text = std::move(text);
    _prepared.reset();
}

void SQLStatement::setParameter(const std::string& name, Value value) {
    _params.set(name, toStoredValue(value));
}

void SQLStatement::bindAll() {
    static const char emptyBlob = 0;
    for (const auto& [name, value] : _params) {
        int index = _prepared->getIndex(name.c_str());
        if (index == 0)
            throw DbError(DbError::OTHER_BASE + SQLITE_RANGE, "No parameter " + name + " in the statement");
        switch (value.kind()) {
        case Value::Kind::None:
            _prepared->bind(index);
            break;
        case Value::Kind::Int:
            _prepared->bind(index, static_cast<int64_t>(value.asInt()));
            break;
        case Value::Kind::Double:
            _prepared->bind(index, value.asDouble());
            break;
        case Value::Kind::Text:
            // The value stays in _params until the execution has ended.
            _prepared->bindNoCopy(index, value.asText());
            break;
        case Value::Kind::Blob: {
            const Blob& blob = value.asBlob();
            if (blob.size() > static_cast<std::size_t>(INT_MAX))
                throw DbError(DbError::OTHER_BASE + SQLITE_TOOBIG,
                              "A byte block of " + std::to_string(blob.size()) +
                                  " bytes is too big for parameter " + name);
            // A null pointer would bind NULL, not an empty block.
            _prepared->bindNoCopy(index, blob.empty() ? &emptyBlob : static_cast<const void*>(blob.data()),
                                  static_cast<int>(blob.size()));
            break;
        }
        default:
            throw DbError(DbError::OTHER_BASE + SQLITE_MISMATCH,
                          "A record cannot be bound to parameter " + name);
        }
    }
}

std::int64_t SQLStatement::executeEach(const RowFunc& onRow) {
    if (!_connection)
        throw DbError(DbError::OTHER_BASE + SQLITE_MISUSE, "The statement has no connection");
    SQLite::Database& db = _connection->db();
    try {
        if (!_prepared)
            _prepared = std::make_unique<SQLite::Statement>(db, _text);
        ExecutionScope scope(*_prepared);
        bindAll();
        const auto changesBefore = sqlite3_total_changes64(db.getHandle());
        std::vector<std::string> names;
        // A column reads the statement's current row, so the same ones serve every row.
        std::vector<SQLite::Column> columns;
        while (_prepared->executeStep()) {
            if (columns.empty()) {
                const int count = _prepared->getColumnCount();
                for (int i = 0; i < count; ++i) {
                    names.emplace_back(_prepared->getColumnName(i));
                    columns.push_back(_prepared->getColumn(i));
                }
            }
            onRow(Row(names, columns));
        }
        // The engine's change count is left over from the last write when this statement wrote nothing.
        return sqlite3_total_changes64(db.getHandle()) != changesBefore ? db.getChanges() : 0;
    } catch (const SQLite::Exception& e) {
        throw toDbError(e);
    }
}

StatementResult SQLStatement::execute() {
    StatementResult result;
    std::optional<bool> uniqueNames;
    result.rowsAffected = executeEach([&](const Row& r) {
        const std::vector<std::string>& names = r.names();
        if (!uniqueNames) {
            uniqueNames = true;
            for (std::size_t i = 0; i < names.size(); ++i)
                for (std::size_t j = 0; j < i; ++j)
                    uniqueNames = *uniqueNames && names[i] != names[j];
        }
        auto row = std::make_shared<Record>();
        row->reserve(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (*uniqueNames)
                row->append(names[i], r.value(i));
            else
                row->set(names[i], r.value(i));
        }
        result.rows.push_back(std::move(row));
    });
    return result;
}

} // namespace varelta::data
