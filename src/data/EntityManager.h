#pragma once

#include "data/Entity.h"
#include "data/EntityClass.h"
#include "data/Record.h"
#include "data/Value.h"

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace varelta::data {

// One changed property of an entity and its value before the first change.
struct DirtyProperty {
    std::string property;
    Value oldValue;
};

// Keeps entities in step with the database: an identity map (one instance per stored row, held
// weakly) and a change tracker (the first old value of every property changed since the entity
// was last attached or merged, kept in its meta).
//
// The map has 64 buckets chosen by `bucketOf` of the key "<qualified class name>:<uid>"; inside a
// bucket entities are indexed by key, so a lookup does not scan the bucket.
class EntityManager {
public:
    static constexpr std::size_t BUCKET_COUNT = 64;

    EntityManager() = default;
    EntityManager(const EntityManager&) = delete;
    EntityManager& operator=(const EntityManager&) = delete;

    // Puts the entity into the identity map (replacing another with its key), listens to it and
    // leaves it clean. Returns it.
    EntityPtr attach(const EntityPtr& entity);
    // Copies stored values (keyed by property name) into the instance that represents the row: the
    // one already in the identity map under the entity's key, else `entity`, attached. Records
    // with a uid under an entity-typed property are merged in turn into the identity map's
    // instance for their row. The result is clean.
    EntityPtr merge(const EntityPtr& entity, const Record& values);
    // Takes the entity out of the identity map and clears its manager state.
    void remove(const EntityPtr& entity);
    // Gives changed properties their recorded old values back; the entity is clean afterwards.
    void reset(const EntityPtr& entity);
    bool isDirty(const Entity& entity) const { return entity.meta().oldState.has_value(); }
    // One entry per changed property, in no particular order; empty for a clean entity.
    std::vector<DirtyProperty> getDirtyProperties(const Entity& entity) const;

    // The identity map's entity for a key, or null.
    EntityPtr find(const std::string& key);
    static std::string keyOf(const Entity& entity);
    // The bucket of a key: h = 31 * h + c over its UTF-16 code units in signed 32-bit arithmetic,
    // then |h| mod 64 ("a" gives 33, "" gives 0).
    static std::size_t bucketOf(const std::string& key);

    // The class's property table: property name -> type name.
    static std::map<std::string, std::string> getProperties(const EntityClass& entityClass) {
        return entityClass.propertyTypes();
    }

    // Live entities currently in the identity map (released ones are not counted).
    std::size_t liveCount() const;

private:
    struct Bucket {
        std::unordered_map<std::string, std::weak_ptr<Entity>> byKey;
        std::size_t sweepAt = 64;
    };

    void put(const EntityPtr& entity);
    void takeOut(const Entity& entity);
    Bucket& bucketFor(const std::string& key);
    static void onChange(Entity& entity, const std::string& property, const Value& oldValue);
    EntityPtr mergeInto(const EntityPtr& entity, const Record& values);

    std::array<std::unique_ptr<Bucket>, BUCKET_COUNT> _buckets;
};

} // namespace varelta::data
