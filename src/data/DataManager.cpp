/*
 * Joins the SQL side and the entity side behind one process-wide object. Creating that object also
 * points the static query function at it, so query objects run without holding a manager;
 * releasing it clears both. Entity writes go through one template that turns a return value or an
 * exception into a responder callback, while raw SQL hands back an engine error inside its result.
 */
#include "data/DataManager.h"

#include "data/Diagnostics.h"

#include <algorithm>

namespace varelta::data {

namespace {
// A function-local static is built on first use, so it does not depend on the initialization order
// of other source files.
std::unique_ptr<DataManager>& theInstance() {
    static std::unique_ptr<DataManager> instance;
    return instance;
}
} // namespace

DataManager* DataManager::instance() {
    return theInstance().get();
}

DataManager* DataManager::instance(const std::string& filename, const std::optional<std::string>& dataPath,
                                   bool docsDir, const std::vector<const EntityClass*>& entityClasses,
                                   OpenMode mode) {
    auto& slot = theInstance();
    if (slot)
        return slot.get();
    // If construction throws, the slot stays empty and the query function unset, so a later call
    // can try again.
    slot = std::make_unique<DataManager>(
        std::make_unique<SQLManager>(filename, dataPath, docsDir, entityClasses, mode));
    DataManager* dm = slot.get();
    CustomQuery::queryFunction = [dm](const QueryDefinition& def, const Responder* responder) {
        dm->queryFunction(def, responder);
    };
    return dm;
}

void DataManager::releaseInstance() {
    // Cleared first, because the function holds a raw pointer to the instance that the next line
    // destroys.
    CustomQuery::queryFunction = nullptr;
    theInstance().reset();
}

std::string DataManager::UUID() {
    std::string uid = Entity::newUid();
    std::erase(uid, '-');
    return uid;
}

DataManager::DataManager(std::unique_ptr<SQLManager> sqlManager)
    : _sqlManager(std::move(sqlManager)), _entityManager(std::make_unique<EntityManager>()) {
    // The SQLManager gets a plain pointer; ownership stays with this object.
    _sqlManager->setEntityManager(_entityManager.get());
}

CriteriaQuery DataManager::getCriteriaCountQuery(const EntityClass& cls) const {
    CriteriaQuery query(cls.qualifiedName);
    query.projectRowCount();
    return query;
}

void DataManager::getData(const std::string& qualifiedName, const Value& token, Responder::ResultFunc result,
                          Responder::FaultFunc fault, ConstraintPtr constraint) {
    CriteriaQuery query(qualifiedName);
    if (constraint)
        query.setConstraint(std::move(constraint));
    // The responder can live on the stack because its callbacks have run before execute returns.
    Responder responder{std::move(result), std::move(fault), token};
    query.execute(&responder);
}

template <class Op>
void DataManager::write(const char* what, const EntityPtr& entity, const Responder* responder, Op op) {
    // A fault does not prove that the write failed: when the result callback throws, op has
    // already returned.
    try {
        Value result = op();
        if (responder)
            responder->reportResult(result);
    } catch (...) {
        if (responder) {
            responder->reportFault(Fault::from(std::current_exception()));
            return;
        }
        std::string text = "unknown error";
        try {
            // Rethrows the exception being handled to get at its text; one not derived from
            // std::exception keeps "unknown error".
            throw;
        } catch (const std::exception& e) {
            text = e.what();
        } catch (...) {
        }
        const std::string table = entity ? entity->getClass().TABLE_NAME : std::string("?");
        // For an entity without an identifier, uid() creates one here.
        const std::string uid = entity ? entity->uid() : std::string();
        Diagnostics::write(std::string(what) + " of " + table + " " + uid + " failed: " + text);
    }
}

void DataManager::insert(const EntityPtr& entity, const Responder* responder) {
    write("Insert", entity, responder, [&] { return Value(_sqlManager->insert(entity)); });
}

void DataManager::update(const EntityPtr& entity, const Responder* responder) {
    write("Update", entity, responder, [&] { return Value(_sqlManager->update(entity)); });
}

void DataManager::refresh(const EntityPtr& entity, const Responder* responder) {
    write("Refresh", entity, responder, [&] { return Value(_sqlManager->refresh(entity)); });
}

void DataManager::remove(const EntityPtr& entity, const Responder* responder) {
    write("Remove", entity, responder, [&] {
        _sqlManager->remove(entity);
        return Value(true);
    });
}

DataResult DataManager::executeSQL(const std::string& sqlTxt,
                                   const std::optional<std::vector<std::string>>& params,
                                   const std::vector<Value>& paramVals) {
    SQLStatement statement = _sqlManager->createStatement(sqlTxt);
    // Names and values pair up by position: names ":a", ":b" with one value bind that value to :a
    // and an empty Value to :b. Surplus values are ignored, as are all values when no names are
    // given.
    if (params)
        for (std::size_t i = 0; i < params->size(); ++i)
            statement.setParameter((*params)[i], i < paramVals.size() ? paramVals[i] : Value());
    try {
        // Only a DbError becomes a result; another exception passes to the caller.
        return DataResult(statement.execute());
    } catch (const DbError& e) {
        return DataResult(e);
    }
}

} // namespace varelta::data
