#pragma once

#include "data/Connection.h"
#include "data/Entity.h"
#include "data/EntityClass.h"
#include "data/EntityInfo.h"
#include "data/EntityRegistry.h"
#include "data/QueryDefinition.h"
#include "data/Responder.h"
#include "data/SQLConversions.h"
#include "data/SQLStatement.h"
#include "data/StatementResult.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varelta::data {

class EntityManager;

// The database manager: opens (or creates) the database file, builds the entity registry, creates
// tables from class declarations, converts values between properties and columns, and inserts,
// updates, removes and re-reads single entities through four statements per class prepared once.
//
// Failures: engine errors throw DbError (see DbError.h for the ids); an entity of a class that is
// not registered throws FrameworkError "Unmanaged Entity class: <qualified name>". A database that
// could not be opened makes every statement throw the opening error.
class SQLManager {
public:
    static constexpr const char* STR_ISO_DATE_FMT = "yyyy-MM-dd HH:mm:ss";
    // The accepted stored forms of a date and of true (booleans: any letter case).
    static constexpr const char* RE_ISO_DATE = R"(^\d{4}-\d{2}-\d{2}[\sT]\d{2}:\d{2}:\d{2}(\.\d{0,3})?$)";
    static constexpr const char* RE_BOOLEAN = "^(true|yes|1|on|t|y)$";

    // The database file is `dataPath` when given; otherwise `filename` under the documents folder
    // (docsDir) or under the application's private storage folder (see setStorageFolders). A
    // missing parent folder is created. When opening fails, the engine's message goes to the
    // diagnostic sink and isOpen() is false; the registry is still built. A declaration naming a
    // missing property throws FrameworkError.
    // With OpenMode::ExistingOnly a missing file is not created: the manager is then not open.
    SQLManager(const std::string& filename, const std::optional<std::string>& dataPath = std::nullopt,
               bool docsDir = false, const std::vector<const EntityClass*>& entityClasses = {},
               OpenMode mode = OpenMode::CreateMissing);
    ~SQLManager();
    SQLManager(const SQLManager&) = delete;
    SQLManager& operator=(const SQLManager&) = delete;

    // Where relative database names are resolved; the Qt layers set these at start-up. Until then
    // both are the current folder.
    static void setStorageFolders(std::string documentsFolder, std::string privateFolder);

    bool wasNew() const { return _wasNew; }
    bool isOpen() const;
    const std::string& path() const { return _path; }

    EntityManager* entityManager() const { return _entityManager; }
    void setEntityManager(EntityManager* manager) { _entityManager = manager; }

    // A new statement on the connection.
    SQLStatement createStatement(std::string text = {}) const;
    // Executes the statement with its parameters; rows keyed by column name or alias.
    StatementResult executeStatement(SQLStatement& statement) const { return statement.execute(); }
    // Hands the byte block in column `column` of row `rowid` of `table` to `each` in consecutive
    // pieces of at most `pieceBytes`, read through the engine's incremental blob calls, so a large
    // block is never held whole. `table` and `column` are identifiers of ours. Throws DbError.
    void readBlobPieces(const std::string& table, const std::string& column, std::int64_t rowid,
                        std::size_t pieceBytes, const std::function<void(Blob piece)>& each) const;

    // "CREATE TABLE ..." for a class, and its execution (no IF NOT EXISTS: an existing table throws).
    static std::string createTableSQL(const EntityClass& cls);
    void createTable(const EntityClass& cls);

    // The entity re-read after the insert (possibly the identity map's instance), or null when no
    // row was inserted.
    EntityPtr insert(const EntityPtr& entity);
    // Without recorded changes: the same entity, no statement run. Else every column is written and
    // the entity is re-read, all but its byte blocks, which keep the bytes just written; null when
    // the row is gone.
    EntityPtr update(const EntityPtr& entity);
    void remove(const EntityPtr& entity);
    // The entity with its stored values (merged into the identity map), or null when no row exists.
    EntityPtr refresh(const EntityPtr& entity);

    // Registry lookups; null / none when not registered.
    const EntityRegistry& registry() const { return _registry; }
    const EntityInfo* getEntityInfo(const EntityClass& cls) const { return _registry.getEntityInfo(cls); }
    const EntityInfo* getEntityInfo(const Entity& entity) const { return _registry.getEntityInfo(entity); }
    const EntityInfo* getEntityInfo(std::string_view qualifiedName) const {
        return _registry.getEntityInfo(qualifiedName);
    }
    std::optional<std::map<std::string, EntityFieldInfo>> getEntityFieldInfo(const EntityClass& cls) const {
        return _registry.getEntityFieldInfo(cls);
    }
    const EntityClass* getEntityClassForTable(std::string_view tableName) const {
        return _registry.getEntityClassForTable(tableName);
    }

    // Conversions between property values and stored values (SQLConversions.h).
    static Value toStoredValue(const Value& value) { return varelta::data::toStoredValue(value); }
    static Value convertSQLValue(const Value& value, const PropertyInfo& property) {
        return varelta::data::convertSQLValue(value, property);
    }
    static std::optional<DateTime> parseISODate(std::string_view text) {
        return varelta::data::parseISODate(text);
    }
    static std::string toISODateString(DateTime date) { return varelta::data::toISODateString(date); }

    // A record keyed by property name from a row keyed by field name (read conversion applied);
    // only the properties whose column the row has.
    static Record rowToProperties(const EntityInfo& info, const Record& row);

    // Executes a query definition and reports to the responder (may be null). Raw text (`SQL`):
    // the rows as a list of row records, engine errors to the fault callback, paging ignored.
    void queryFunction(const QueryDefinition& def, const Responder* responder);

    // Applies a batch of row changes in one transaction (BulkOperation.h); true when committed.
    bool bulkOperation(const List& bulkOps, const Responder* responder = nullptr);

    // The write-ahead log (see Connection::useWriteAheadLog); false when the file stays in its old
    // mode. Throws DbError when the database is not open.
    bool useWriteAheadLog() { return _connection->useWriteAheadLog(); }
    bool usesWriteAheadLog() const { return _connection->usesWriteAheadLog(); }
    // Copies the write-ahead log back into the file now and waits for it; true when all of it was
    // copied (and at once when the file keeps no log).
    bool checkpointNow() const { return _connection->checkpointNow(); }
    // For a connection that writes back to back (a download's): gives a connection of this process
    // that waits for the write lock its turn first (Connection::letWaitingWritersIn).
    void letWaitingWritersIn() const { _connection->letWaitingWritersIn(); }

    // Makes LIKE match letters of every script across case, through the fold given by the layer
    // above (Connection::setCaseFold).
    void setCaseFold(CaseFold fold);
    // Makes sorts that ignore case follow the user's language, through the collation given by the
    // layer above (Connection::setNameCollation).
    void setNameCollation(Collation collation);
    bool hasNameCollation() const { return _connection && _connection->hasNameCollation(); }

private:
    const EntityInfo& managedInfo(const EntityPtr& entity) const;
    void bindColumns(SQLStatement& statement, const EntityInfo& info, const Entity& entity,
                     bool withVersion) const;
    static void reportQueryResult(const Responder* responder, const Value& result);
    // Runs a select by uid and merges the row; null when there is not exactly one row.
    EntityPtr reread(const EntityInfo& info, SQLStatement& statement, const EntityPtr& entity);

    std::string _path;
    bool _wasNew = false;
    std::shared_ptr<Connection> _connection;
    EntityRegistry _registry;
    EntityManager* _entityManager = nullptr;
};

} // namespace varelta::data
