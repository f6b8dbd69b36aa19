#include "data/SQLManager.h"

#include "data/Connection.h"
#include "data/Diagnostics.h"
#include "data/EntityManager.h"
#include "data/FrameworkError.h"
#include "data/ProgressMark.h"
#include "data/QueryTranslator.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace varelta::data {

namespace {

struct StorageFolders {
    std::string documents = ".";
    std::string privateStorage = ".";
};

StorageFolders& storageFolders() {
    static StorageFolders folders;
    return folders;
}

// A non-empty dataPath is the complete path, and filename and docsDir are then ignored. Otherwise
// filename is joined to the chosen folder: "app.db" with the default folders gives "./app.db".
std::string resolvePath(const std::string& filename, const std::optional<std::string>& dataPath,
                        bool docsDir) {
    if (dataPath && !dataPath->empty())
        return *dataPath;
    const auto& folders = storageFolders();
    return (std::filesystem::path(docsDir ? folders.documents : folders.privateStorage) / filename).string();
}

// Drops the parameters of a shared class statement once a call is done with it, so that no
// recording stays referenced by the statement after the call.
class ParameterScope {
public:
    explicit ParameterScope(SQLStatement& s) : _s(s) {}
    // Runs also when execute throws, so the next call on the shared statement does not start with
    // leftover values.
    ~ParameterScope() { _s.clearParameters(); }

private:
    SQLStatement& _s;
};

} // namespace

// The folders are shared by all managers of the process. A manager resolves its path once, in its
// constructor, so this has to be called before constructing those it should affect.
void SQLManager::setStorageFolders(std::string documentsFolder, std::string privateFolder) {
    storageFolders() = {std::move(documentsFolder), std::move(privateFolder)};
}

SQLManager::SQLManager(const std::string& filename, const std::optional<std::string>& dataPath, bool docsDir,
                       const std::vector<const EntityClass*>& entityClasses, OpenMode mode)
    : _path(resolvePath(filename, dataPath, docsDir)) {
    std::error_code ec;
    // Tested before the connection is made, because opening may create the file and the answer
    // would then be lost. The ec overloads report file system errors through ec instead of
    // throwing.
    _wasNew = !std::filesystem::exists(_path, ec);
    if (auto parent = std::filesystem::path(_path).parent_path();
        !parent.empty() && mode == OpenMode::CreateMissing)
        std::filesystem::create_directories(parent, ec);
    _connection = std::make_shared<Connection>(_path, mode);
    // A database that could not be opened does not count as new.
    if (!_connection->isOpen())
        _wasNew = false;
    // An open error is logged and not thrown here, so callers learn of it through isOpen.
    if (const auto& error = _connection->openError())
        Diagnostics::write("Unable to open database " + _path + ": " + error->details());
    _registry = EntityRegistry(entityClasses, _connection);
}

SQLManager::~SQLManager() = default;

bool SQLManager::isOpen() const {
    return _connection && _connection->isOpen();
}

SQLStatement SQLManager::createStatement(std::string text) const {
    return SQLStatement(_connection, std::move(text));
}

void SQLManager::readBlobPieces(const std::string& table, const std::string& column, std::int64_t rowid,
                                std::size_t pieceBytes, const std::function<void(Blob piece)>& each) const {
    sqlite3* db = _connection->db().getHandle();
    sqlite3_blob* handle = nullptr;
    const auto fail = [db](int rc) {
        return DbError::fromEngine(rc, sqlite3_extended_errcode(db), sqlite3_errmsg(db));
    };
    int rc = sqlite3_blob_open(db, "main", table.c_str(), column.c_str(), rowid, 0, &handle);
    if (rc != SQLITE_OK) {
        DbError error = fail(rc);
        sqlite3_blob_close(handle);
        throw error;
    }
    // Closed on every way out, also when `each` throws.
    std::unique_ptr<sqlite3_blob, int (*)(sqlite3_blob*)> owner(handle, &sqlite3_blob_close);
    const std::size_t size = static_cast<std::size_t>(sqlite3_blob_bytes(handle));
    for (std::size_t at = 0; at < size;) {
        const std::size_t n = std::min(pieceBytes, size - at);
        Blob piece = Blob::filledBy(n, [&](std::byte* into) {
            rc = sqlite3_blob_read(handle, into, static_cast<int>(n), static_cast<int>(at));
            if (rc != SQLITE_OK)
                throw fail(rc);
        });
        each(std::move(piece));
        at += n;
        ProgressMark::mark("blob-piece-read", static_cast<long long>(at));
    }
}

// uid and version are written first for every table, so FIELD_INFO must not repeat them. Names,
// types and defaults go into the text as they are. Table T with one TEXT field a, marked notNull
// and key, gives "CREATE TABLE T (uid TEXT NOT NULL, version INTEGER NOT NULL DEFAULT 1, a TEXT
// NOT NULL, PRIMARY KEY (uid), CONSTRAINT k UNIQUE (a))".
std::string SQLManager::createTableSQL(const EntityClass& cls) {
    std::string sql =
        "CREATE TABLE " + cls.TABLE_NAME + " (uid TEXT NOT NULL, version INTEGER NOT NULL DEFAULT 1";
    std::vector<std::string> naturalKey, key;
    for (const FieldInfo& f : cls.FIELD_INFO) {
        sql += ", " + f.fieldName + " " + f.dataType;
        if (f.notNull)
            sql += " NOT NULL";
        if (f.defaultValue)
            sql += " DEFAULT " + *f.defaultValue;
        if (f.references)
            sql += " REFERENCES " + f.references().TABLE_NAME + " (uid) ON DELETE CASCADE";
        if (f.naturalKey)
            naturalKey.push_back(f.fieldName);
        if (f.key)
            key.push_back(f.fieldName);
    }
    sql += ", PRIMARY KEY (uid)";
    // All fields of a list form one constraint, so their combination must be unique, not each
    // field alone. An empty list adds nothing, because UNIQUE needs at least one column.
    auto constraint = [&sql](const char* name, const std::vector<std::string>& fields) {
        if (fields.empty())
            return;
        sql += std::string(", CONSTRAINT ") + name + " UNIQUE (";
        for (std::size_t i = 0; i < fields.size(); ++i)
            sql += (i ? "," : "") + fields[i];
        sql += ")";
    };
    constraint("nk", naturalKey);
    constraint("k", key);
    return sql + ")";
}

void SQLManager::createTable(const EntityClass& cls) {
    SQLStatement statement = createStatement(createTableSQL(cls));
    statement.execute();
}

// Insert and remove call this first, so a null entity or an unregistered class raises an error
// before any statement runs.
const EntityInfo& SQLManager::managedInfo(const EntityPtr& entity) const {
    if (!entity)
        throw FrameworkError("No entity given");
    const EntityInfo* info = _registry.getEntityInfo(*entity);
    if (!info)
        throw FrameworkError("Unmanaged Entity class: " + entity->getClass().qualifiedName);
    return *info;
}

void SQLManager::bindColumns(SQLStatement& statement, const EntityInfo& info, const Entity& entity,
                             bool withVersion) const {
    const EntityClass& cls = *info.entityClass;
    for (const auto& p : info.propertyList) {
        if (p->fieldName == "uid")
            statement.setParameter(":uid", entity.uid());
        else if (p->fieldName == "version") {
            // A new row starts at version 1, whatever the entity holds. Update passes false and
            // binds no version.
            if (withVersion)
                statement.setParameter(":version", 1);
        } else {
            // A column whose property the class does not define is bound as none.
            const PropertyDef* def = cls.property(p->property);
            statement.setParameter(":" + p->fieldName, def ? def->get(entity) : Value());
        }
    }
}

EntityPtr SQLManager::insert(const EntityPtr& entity) {
    const EntityInfo& info = managedInfo(entity);
    SQLStatement& statement = info.statements.insert;
    std::int64_t affected = 0;
    {
        ParameterScope scope(statement);
        bindColumns(statement, info, *entity, true);
        affected = statement.execute().rowsAffected;
    }
    // Null tells the caller that no single row was inserted, or that the re-read did not find
    // exactly one row.
    return affected == 1 ? refresh(entity) : nullptr;
}

EntityPtr SQLManager::update(const EntityPtr& entity) {
    // Without a recorded old state there is nothing to write, so the entity comes back as it is.
    // This comes before managedInfo, so null does not raise an error here.
    if (!entity || !entity->meta().oldState || entity->meta().oldState->empty())
        return entity;
    const EntityInfo& info = managedInfo(entity);
    SQLStatement& statement = info.statements.update;
    {
        ParameterScope scope(statement);
        bindColumns(statement, info, *entity, false);
        statement.execute();
    }
    return reread(info, info.statements.selectAfterUpdate, entity);
}

void SQLManager::remove(const EntityPtr& entity) {
    const EntityInfo& info = managedInfo(entity);
    SQLStatement& statement = info.statements.remove;
    {
        ParameterScope scope(statement);
        statement.setParameter(":uid", entity->uid());
        statement.execute();
    }
    // Reached only when the delete did not throw; after an error the entity manager keeps the
    // entity. Unlike in reread, the manager is optional here.
    if (_entityManager)
        _entityManager->remove(entity);
}

// A column missing from the row is skipped instead of set to none, which lets reread tell a column
// left out from one that is null.
Record SQLManager::rowToProperties(const EntityInfo& info, const Record& row) {
    Record values;
    values.reserve(info.propertyList.size());
    for (const auto& p : info.propertyList)
        if (const Value* v = row.find(p->fieldName))
            values.append(p->property, convertSQLValue(*v, *p));
    return values;
}

EntityPtr SQLManager::refresh(const EntityPtr& entity) {
    const EntityInfo& info = managedInfo(entity);
    return reread(info, info.statements.select, entity);
}

EntityPtr SQLManager::reread(const EntityInfo& info, SQLStatement& statement, const EntityPtr& entity) {
    StatementResult result;
    {
        ParameterScope scope(statement);
        statement.setParameter(":uid", entity->uid());
        result = statement.execute();
    }
    // The row may be gone, for example deleted meanwhile; nothing is merged then.
    if (result.rows.size() != 1)
        return nullptr;
    Record values = rowToProperties(info, *result.rows.front());
    // Columns the statement left out hold what the entity holds: it has just written them. Sharing
    // its blocks keeps the merge the same as a full re-read, also into another instance of the row.
    const EntityClass& cls = *info.entityClass;
    for (const PropertyInfo* p : info.byteBlocks)
        if (!values.find(p->property))
            if (const PropertyDef* def = cls.property(p->property))
                values.append(p->property, def->get(*entity));
    if (!_entityManager)
        throw FrameworkError("The SQLManager has no EntityManager");
    return _entityManager->merge(entity, values);
}

// A DbError thrown by the result handler goes to the same responder's fault handler; other
// exceptions pass to the caller.
void SQLManager::reportQueryResult(const Responder* responder, const Value& result) {
    if (!responder)
        return;
    try {
        responder->reportResult(result);
    } catch (const DbError&) {
        responder->reportFault(Fault::from(std::current_exception()));
    }
}

void SQLManager::queryFunction(const QueryDefinition& def, const Responder* responder) {
    if (def.SQL) {
        StatementResult result;
        try {
            SQLStatement statement = createStatement(*def.SQL);
            result = statement.execute();
        } catch (const DbError&) {
            // Only a DbError from the statement is reported as a fault. The result handler is
            // called outside this try, so its errors are treated in reportQueryResult alone.
            if (responder)
                responder->reportFault(Fault::from(std::current_exception()));
            return;
        }
        // Rows of plain SQL go out as records under their column names, without type conversion or
        // merging into entities.
        List rows(result.rows.begin(), result.rows.end());
        reportQueryResult(responder, rows);
        return;
    }
    // Criteria definitions: translated into one SELECT by the query translator.
    QueryTranslator(*this).execute(def, responder);
}

void SQLManager::setCaseFold(CaseFold fold) {
    if (_connection)
        _connection->setCaseFold(std::move(fold));
}

void SQLManager::setNameCollation(Collation collation) {
    if (_connection)
        _connection->setNameCollation(std::move(collation));
}

} // namespace varelta::data
