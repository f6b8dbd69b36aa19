#pragma once

#include "data/Record.h"
#include "data/Value.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varelta::data {

class EntityManager;
class Entity;

// The framework's state of one entity, kept by the entity manager that attached it.
struct EntityMeta {
    // The manager that attached the entity; null while detached. Not owning.
    EntityManager* entityManager = nullptr;
    // True while that manager copies stored values into the entity.
    bool isMerging = false;
    // Property name -> value before its first change since the last attach or merge; none while clean.
    // An old value that was the entity itself is held here as none and named in oldSelfReferences:
    // a strong pointer to itself would keep the entity alive for good.
    std::optional<Record> oldState;
    std::vector<std::string> oldSelfReferences;

    void clearOldState() {
        oldState.reset();
        oldSelfReferences.clear();
    }
};

// Called after a property took a different value: the entity, the property name, the old value.
// A listener that throws makes the assignment fail; the property keeps its old value.
using ChangeListener =
    std::function<void(Entity& entity, const std::string& property, const Value& oldValue)>;

// What every persisted object offers: its identifier, its change counter, the framework state and
// change notification.
class IEntity {
public:
    virtual ~IEntity() = default;

    // Assigned on first read when unset: 36 upper-case hexadecimal characters in groups of 8-4-4-4-12.
    virtual const std::string& uid() const = 0;
    virtual void setUid(std::string uid) = 0;
    virtual double version() const = 0;
    virtual void setVersion(double version) = 0;
    virtual const EntityMeta& meta() const = 0;
    virtual EntityMeta& meta() = 0;

    // Registers a listener under `owner`; a second registration under the same owner replaces it.
    virtual void addChangeListener(const void* owner, ChangeListener listener) = 0;
    virtual void removeChangeListener(const void* owner) = 0;
};

} // namespace varelta::data
