/*
 * Runs SQL text with named parameters through SQLite, passes result rows to a callback one at a
 * time, and moves byte blocks of 1 MiB or more through incremental blob handles. A run prepares
 * the text if needed, binds the parameters, steps through the rows and then resets the statement.
 * The byte-block helpers build SQL that the execution code relies on later: a marked column name
 * tells where a large block lives, and a suffixed parameter receives its size. Texts and byte
 * blocks are bound by pointer, so the parameters must stay unchanged while a run is in progress.
 */
#include "data/SQLStatement.h"

#include "data/Connection.h"
#include "data/DbError.h"
#include "data/SQLConversions.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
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
        // An exception leaving a destructor during unwinding would end the program, so a failure
        // to clear the bindings is swallowed.
        try {
            _s.clearBindings();
        } catch (const SQLite::Exception&) {
        }
    }

private:
    SQLite::Statement& _s;
};

// byteBlockName writes this mark into a column name and executeEach cuts the name at it, so both
// must use the same text.
constexpr std::string_view BLOB_MARK = "@blob:";
constexpr std::string_view ZEROS_SUFFIX = "__zeros";
constexpr std::size_t WRITE_PIECE_BYTES = std::size_t{1} << 20;

// Reads the connection's latest error, so it has to run before another call on that connection
// replaces it.
DbError engineError(sqlite3* db, int rc) {
    return DbError::fromEngine(rc, sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

// Owns an incremental handle on one cell, addressed by table, column and rowid. Such a handle can
// overwrite bytes but cannot change the length, so the row must already hold a block of the final
// size before write is used.
class BlobHandle {
public:
    BlobHandle(sqlite3* db, const char* database, const std::string& table, const std::string& column,
               sqlite3_int64 rowid, bool write)
        : _db(db) {
        const int rc =
            sqlite3_blob_open(db, database, table.c_str(), column.c_str(), rowid, write ? 1 : 0, &_h);
        if (rc != SQLITE_OK) {
            // The error is captured before the close can disturb the connection's error state. The
            // destructor does not run when the constructor throws, so the handle is closed here;
            // closing a null handle does nothing.
            DbError error = engineError(db, rc);
            sqlite3_blob_close(_h);
            throw error;
        }
    }
    ~BlobHandle() { sqlite3_blob_close(_h); }
    BlobHandle(const BlobHandle&) = delete;
    BlobHandle& operator=(const BlobHandle&) = delete;

    std::size_t size() const { return static_cast<std::size_t>(sqlite3_blob_bytes(_h)); }
    void read(std::byte* into, std::size_t size) {
        check(sqlite3_blob_read(_h, into, static_cast<int>(size), 0));
    }
    void write(const std::byte* from, std::size_t size, std::size_t offset) {
        check(sqlite3_blob_write(_h, from, static_cast<int>(size), static_cast<int>(offset)));
    }

private:
    void check(int rc) const {
        if (rc != SQLITE_OK)
            throw engineError(_db, rc);
    }
    sqlite3* _db;
    sqlite3_blob* _h = nullptr;
};

// Reads the block straight into the new Blob's buffer: the engine assembles no copy of its own.
Blob readLargeBlob(sqlite3* db, const SQLStatement::Row::BlobSource& source, sqlite3_int64 rowid) {
    // The rowid is looked up in the main database, so a marked column has to name a table there.
    BlobHandle handle(db, "main", source.table, source.column, rowid, false);
    const std::size_t size = handle.size();
    return Blob::filledBy(size, [&](std::byte* into) { handle.read(into, size); });
}

// The rows a statement inserted or updated, seen through the connection's update hook while the
// statement runs.
class ChangedRows {
public:
    struct Row {
        std::string database;
        std::string table;
        sqlite3_int64 rowid;
    };
    // SQLite keeps one update hook per connection: this call replaces an earlier one, and the
    // destructor leaves none. The hook holds this object's address, which is why copying is
    // disabled.
    explicit ChangedRows(sqlite3* db) : _db(db) { sqlite3_update_hook(db, &ChangedRows::onChange, this); }
    ~ChangedRows() { sqlite3_update_hook(_db, nullptr, nullptr); }
    ChangedRows(const ChangedRows&) = delete;
    ChangedRows& operator=(const ChangedRows&) = delete;

    // The statement's own table is the first one it changed.
    std::vector<Row> rowsOfFirstTable() const {
        std::vector<Row> out;
        // Rows that triggers changed in other tables are left out. When nothing was recorded the
        // loop body does not run, so front() is not called on an empty vector.
        for (const Row& row : _rows)
            if (row.database == _rows.front().database && row.table == _rows.front().table)
                out.push_back(row);
        return out;
    }

private:
    static void onChange(void* self, int op, const char* database, const char* table, sqlite3_int64 rowid) {
        // The name pointers belong to SQLite and are good only during the callback, so the row
        // stores its own strings. Deletes are ignored, as they leave no row to write into.
        if (op == SQLITE_INSERT || op == SQLITE_UPDATE)
            static_cast<ChangedRows*>(self)->_rows.push_back({database, table, rowid});
    }
    sqlite3* _db;
    std::vector<Row> _rows;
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

// An integer result is the signal for a large block. A 3 MiB block in row 42 yields the integer
// 42, a 10-byte block yields its own bytes, and a stored integer 7 yields the text '7'. The signal
// works only together with a column name from byteBlockName.
std::string SQLStatement::byteBlockExpression(const std::string& qualifier, const std::string& field) {
    const std::string column = qualifier + "." + field;
    // typeof() and length() read only the row's header, so a large block is not loaded here.
    // An integer stored in such a column comes as text, so a rowid is never mistaken for one.
    return "CASE WHEN typeof(" + column + ") = 'blob' AND length(" + column +
           ") >= " + std::to_string(LARGE_BLOB_BYTES) + " THEN " + qualifier + ".rowid WHEN typeof(" +
           column + ") = 'integer' THEN CAST(" + column + " AS TEXT) ELSE " + column + " END";
}

// For name "file", table "clips" and field "data" this gives "file@blob:clips.data" in double
// quotes, which SQL needs because of the @, the colon and the dot.
std::string SQLStatement::byteBlockName(const std::string& name, const std::string& table,
                                        const std::string& field) {
    return "\"" + name + std::string(BLOB_MARK) + table + "." + field + "\"";
}

// For ":file" the text tests ":file__zeros". An unbound parameter is NULL in SQLite, so a small
// block needs only ":file" bound, while a large one binds its size to the second parameter. This
// depends on the bindings being cleared after each run; a leftover size would store zeros in place
// of a later small block.
std::string SQLStatement::byteBlockParameter(const std::string& name) {
    const std::string zeros = name + std::string(ZEROS_SUFFIX);
    return "CASE WHEN " + zeros + " IS NULL THEN " + name + " ELSE zeroblob(" + zeros + ") END";
}

std::optional<Value> SQLStatement::Row::largeBlob(std::size_t index) const {
    if (!_sources)
        return std::nullopt;
    const BlobSource& source = (*_sources)[index];
    if (source.table.empty())
        return std::nullopt;
    return Value(readLargeBlob(_db, source, (*_columns)[index].getInt64()));
}

// Only integers can stand for a large block, so other types skip the lookup. An integer from an
// unmarked column falls through and is returned as a number.
Value SQLStatement::Row::value(std::size_t index) const {
    const SQLite::Column& column = (*_columns)[index];
    if (column.getType() == SQLITE_INTEGER)
        if (auto blob = largeBlob(index))
            return std::move(*blob);
    return readColumn(column);
}

void SQLStatement::Row::read(std::size_t index, Value& into) const {
    const SQLite::Column& column = (*_columns)[index];
    switch (column.getType()) {
    case SQLITE_INTEGER:
        if (auto blob = largeBlob(index))
            into = std::move(*blob);
        else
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

ColumnValue SQLStatement::Row::column(std::size_t index) const {
    const SQLite::Column& column = (*_columns)[index];
    ColumnValue out;
    switch (column.getType()) {
    case SQLITE_INTEGER:
        // The integer here is a rowid and not the column's value, so it is not handed out as a
        // number; the block itself is not loaded either.
        if (_sources && !(*_sources)[index].table.empty())
            break;
        out.kind = ColumnValue::Kind::Int;
        out.integer = column.getInt64();
        break;
    case SQLITE_FLOAT:
        out.kind = ColumnValue::Kind::Double;
        out.real = column.getDouble();
        break;
    case SQLITE_TEXT:
        out.kind = ColumnValue::Kind::Text;
        out.text = std::string_view(column.getText(), static_cast<std::size_t>(column.getBytes()));
        break;
    case SQLITE_NULL:
        out.kind = ColumnValue::Kind::None;
        break;
    default:
        break;
    }
    return out;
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
    // Setting the same text again keeps the prepared statement, which saves a new preparation.
    if (text == _text)
        return;
    _text = std::move(text);
    _prepared.reset();
}

void SQLStatement::setParameter(const std::string& name, Value value) {
    _params.set(name, toStoredValue(value));
}

void SQLStatement::bindAll(std::vector<PendingBlob>& pending) {
    static const char emptyBlob = 0;
    for (const auto& [name, value] : _params) {
        // SQLite gives index 0 for a name that the text does not contain. The reverse case is no
        // error: a parameter in the text that was not set here is bound as NULL.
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
            // SQLite's blob calls take the length as an int, so this check must come before the
            // narrowing casts here and in the later piecewise write.
            if (blob.size() > static_cast<std::size_t>(INT_MAX))
                throw DbError(DbError::OTHER_BASE + SQLITE_TOOBIG,
                              "A byte block of " + std::to_string(blob.size()) +
                                  " bytes is too big for parameter " + name);
            // A large block takes the zeros route only if the text has the suffixed parameter;
            // otherwise it is bound whole like a small one.
            if (blob.size() >= LARGE_BLOB_BYTES)
                if (const int zeros = _prepared->getIndex((name + std::string(ZEROS_SUFFIX)).c_str());
                    zeros != 0) {
                    // Zeros cost the engine no buffer; the bytes follow into the row itself.
                    _prepared->bind(zeros, static_cast<int64_t>(blob.size()));
                    _prepared->bind(index);
                    // Dropping the colon turns ":file" into "file", which is then opened as the
                    // column name. The pointer refers to the block inside _params.
                    pending.push_back({name.substr(1), &blob});
                    break;
                }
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
    sqlite3* handle = db.getHandle();
    // Declared outside the try block so that the handler can tell whether there is a savepoint to
    // undo.
    bool inSavepoint = false;
    try {
        if (!_prepared)
            _prepared = std::make_unique<SQLite::Statement>(db, _text);
        ExecutionScope scope(*_prepared);
        std::vector<PendingBlob> pending;
        bindAll(pending);
        std::optional<ChangedRows> changed;
        if (!pending.empty()) {
            // A savepoint nests in a transaction that is already open and starts one when there is
            // none, so the caller may be in either state.
            db.exec("SAVEPOINT varelta_blob_write");
            inSavepoint = true;
            changed.emplace(handle);
        }
        const auto changesBefore = sqlite3_total_changes64(handle);
        std::vector<std::string> names;
        // A column reads the statement's current row, so the same ones serve every row.
        std::vector<SQLite::Column> columns;
        std::vector<Row::BlobSource> sources;
        bool readsBlobs = false;
        while (_prepared->executeStep()) {
            // Names and origins are worked out once, on the first row; a statement that returns no
            // rows skips this.
            if (columns.empty()) {
                const int count = _prepared->getColumnCount();
                for (int i = 0; i < count; ++i) {
                    std::string name = _prepared->getColumnName(i);
                    Row::BlobSource source;
                    if (const auto mark = name.find(BLOB_MARK); mark != std::string::npos) {
                        const std::string origin = name.substr(mark + BLOB_MARK.size());
                        // The last dot splits table from column, so "clips.data" gives "clips" and
                        // "data". Cutting the name at the mark leaves readers with the plain
                        // "file".
                        if (const auto dot = origin.rfind('.'); dot != std::string::npos) {
                            source = {origin.substr(0, dot), origin.substr(dot + 1)};
                            name.resize(mark);
                            readsBlobs = true;
                        }
                    }
                    names.push_back(std::move(name));
                    sources.push_back(std::move(source));
                    columns.push_back(_prepared->getColumn(i));
                }
            }
            onRow(Row(names, columns, readsBlobs ? &sources : nullptr, handle));
        }
        // The engine's change count is left over from the last write when this statement wrote nothing.
        const std::int64_t rowsChanged =
            sqlite3_total_changes64(handle) != changesBefore ? db.getChanges() : 0;
        if (changed)
            for (const ChangedRows::Row& row : changed->rowsOfFirstTable())
                for (const PendingBlob& blob : pending) {
                    BlobHandle target(handle, row.database.c_str(), row.table, blob.column, row.rowid, true);
                    const std::byte* bytes = blob.bytes->data();
                    const std::size_t size = blob.bytes->size();
                    // A block of 2.5 MiB goes out as two pieces of 1 MiB and one of 0.5 MiB. Each
                    // block is written to each recorded row, so an UPDATE that matches two rows
                    // fills both.
                    for (std::size_t offset = 0; offset < size; offset += WRITE_PIECE_BYTES)
                        target.write(bytes + offset, std::min(WRITE_PIECE_BYTES, size - offset), offset);
                }
        changed.reset();
        if (inSavepoint) {
            // Releasing an outermost savepoint commits, so the statement is reset first to leave
            // nothing of it active. The flag is cleared only after the release succeeds; if that
            // throws, the handler still rolls back.
            _prepared->tryReset();
            db.exec("RELEASE varelta_blob_write");
            inSavepoint = false;
        }
        return rowsChanged;
    } catch (...) {
        // The hook is gone and the statement reset by now: their scopes have ended.
        if (inSavepoint) {
            // Undoes the statement with the bytes written so far: the row is as it was.
            sqlite3_exec(handle, "ROLLBACK TO varelta_blob_write; RELEASE varelta_blob_write", nullptr,
                         nullptr, nullptr);
        }
        try {
            // Rethrowing lets the inner handler translate engine exceptions alone; a DbError or an
            // error from the callback passes through.
            throw;
        } catch (const SQLite::Exception& e) {
            throw toDbError(e);
        }
    }
}

StatementResult SQLStatement::execute() {
    StatementResult result;
    std::optional<bool> uniqueNames;
    result.rowsAffected = executeEach([&](const Row& r) {
        const std::vector<std::string>& names = r.names();
        // Names are compared pairwise on the first row only, since they are the same for the whole
        // result. A join that returns two columns called "id" makes its rows go through set
        // instead of append.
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
