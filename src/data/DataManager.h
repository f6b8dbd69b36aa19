#pragma once

#include "data/CriteriaQuery.h"
#include "data/DataResult.h"
#include "data/Entity.h"
#include "data/EntityManager.h"
#include "data/Responder.h"
#include "data/SQLManager.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varelta::data {

// The one entry point to the persistence framework: owns the SQLManager and the EntityManager,
// registers the query function of every query object, writes single entities reporting to a
// Responder, and runs raw SQL into a DataResult. Everything is synchronous: callbacks have run
// before a call returns.
class DataManager {
public:
    static constexpr int SQLERR_SYNTAX = DbError::SYNTAX;
    static constexpr int SQLERR_NO_SUCH_TABLE = DbError::NO_SUCH_TABLE;
    static constexpr int SQLERR_COLUMN_NOT_UNIQUE = DbError::COLUMN_NOT_UNIQUE;

    // The one instance, or null before it was created.
    static DataManager* instance();
    // Creates the instance on the first call (the arguments of later calls are ignored): an
    // SQLManager on the file (see its constructor), a new EntityManager, and CustomQuery's query
    // function set to this manager's. A registration error passes to the caller.
    static DataManager* instance(const std::string& filename,
                                 const std::optional<std::string>& dataPath = std::nullopt,
                                 bool docsDir = false,
                                 const std::vector<const EntityClass*>& entityClasses = {},
                                 OpenMode mode = OpenMode::CreateMissing);
    // Drops the instance and the registered query function. The application never calls this;
    // tests do, to start each case on a fresh database.
    static void releaseInstance();

    // A new identifier of 32 upper-case hexadecimal digits, no dashes.
    static std::string UUID();

    // A data manager on an existing SQLManager, outside the one instance (tests, tools).
    explicit DataManager(std::unique_ptr<SQLManager> sqlManager);
    DataManager(const DataManager&) = delete;
    DataManager& operator=(const DataManager&) = delete;

    SQLManager& SQLMan() const { return *_sqlManager; }
    EntityManager& EntMan() const { return *_entityManager; }

    CriteriaQuery getCriteriaQuery(const EntityClass& cls) const { return CriteriaQuery(cls.qualifiedName); }
    // The same query with a row count under "ROW_COUNT".
    CriteriaQuery getCriteriaCountQuery(const EntityClass& cls) const;
    // Runs a criteria query on the class (with the constraint when given) and reports through a
    // responder made of the callbacks and the token.
    void getData(const EntityClass& cls, const Value& token, Responder::ResultFunc result,
                 Responder::FaultFunc fault, ConstraintPtr constraint = nullptr) {
        getData(cls.qualifiedName, token, std::move(result), std::move(fault), std::move(constraint));
    }
    // The same by qualified class name.
    void getData(const std::string& qualifiedName, const Value& token, Responder::ResultFunc result,
                 Responder::FaultFunc fault, ConstraintPtr constraint = nullptr);

    const EntityClass* getEntityClassForTable(std::string_view tableName) const {
        return _sqlManager->getEntityClassForTable(tableName);
    }
    std::optional<std::map<std::string, EntityFieldInfo>> getEntityFieldInfo(const EntityClass& cls) const {
        return _sqlManager->getEntityFieldInfo(cls);
    }
    const EntityInfo* getEntityMetaData(const EntityClass& cls) const {
        return _sqlManager->getEntityInfo(cls);
    }
    const EntityInfo* getEntityMetaData(const Entity& entity) const {
        return _sqlManager->getEntityInfo(entity);
    }
    const EntityInfo* getEntityMetaData(std::string_view name) const {
        return _sqlManager->getEntityInfo(name);
    }

    // Writes reporting to the responder: the entity that SQLManager returns (or null) for insert,
    // update and refresh, true for remove. Every error, also one thrown by the result callback,
    // goes to the fault callback. Without a responder the caller hears nothing, and a failure is
    // written to the diagnostic sink with its error, so a write that was lost can be found.
    void insert(const EntityPtr& entity, const Responder* responder = nullptr);
    void update(const EntityPtr& entity, const Responder* responder = nullptr);
    void refresh(const EntityPtr& entity, const Responder* responder = nullptr);
    void remove(const EntityPtr& entity, const Responder* responder = nullptr);

    void queryFunction(const QueryDefinition& def, const Responder* responder = nullptr) {
        _sqlManager->queryFunction(def, responder);
    }

    // Runs raw SQL. `params` holds parameter names with their colon, `paramVals` the values at the
    // same positions (a missing value binds none). Engine errors come back inside the result.
    DataResult executeSQL(const std::string& sqlTxt,
                          const std::optional<std::vector<std::string>>& params = std::nullopt,
                          const std::vector<Value>& paramVals = {});

private:
    template <class Op>
    void write(const char* what, const EntityPtr& entity, const Responder* responder, Op op);

    std::unique_ptr<SQLManager> _sqlManager;
    std::unique_ptr<EntityManager> _entityManager;
};

} // namespace varelta::data
