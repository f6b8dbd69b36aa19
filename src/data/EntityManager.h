#pragma once

#include "data/Entity.h"
#include "data/EntityClass.h"
#include "data/IdentityTable.h"
#include "data/Record.h"
#include "data/Value.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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
// bucket entities are indexed by key with the same hash, so a lookup hashes the key once and does
// not scan the bucket.
class EntityManager {
public:
    static constexpr std::size_t BUCKET_COUNT = 64;

    // Which property each field of a merge record goes to, worked out once for a series of records
    // with the same names in the same order (the rows of one statement), together with the layouts
    // of the records nested under its references. Checked against every record it is used with and
    // worked out again when the names differ.
    class MergeLayout {
    public:
        MergeLayout();
        ~MergeLayout();
        MergeLayout(MergeLayout&&) noexcept;
        MergeLayout& operator=(MergeLayout&&) noexcept;

    private:
        friend class EntityManager;
        struct Slot;
        bool fits(const EntityClass& cls, const Record& values) const;
        void resolve(const EntityClass& cls, const Record& values);
        MergeLayout& nestedAt(std::size_t index);

        const EntityClass* _class = nullptr;
        std::vector<Slot> _slots;
        std::optional<std::size_t> _uidIndex;
    };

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
    // The same as merge of a new instance of `cls` with `values`, for callers that merge many
    // records of one shape and are done with each: the properties come from `layout`, the values
    // (also those of nested records) are moved out of the records, and a new instance is made only
    // when the identity map has none for the row.
    EntityPtr mergeRow(const EntityClass& cls, Record& values, MergeLayout& layout);
    // For readers that hand a row's values to its instance themselves, one property at a time (the
    // rows of a query): the identity map's instance for the row of `uid`, else a new instance of
    // `cls` with that uid, attached; with no uid, a new instance, attached.
    EntityPtr rowEntity(const EntityClass& cls, std::optional<std::string_view> uid);
    // Runs `assign` on the entity as a merge: no change is tracked, and the entity is clean
    // afterwards. A merge of a row that references itself runs inside its own.
    template <class F> void mergeInto(Entity& entity, F&& assign) {
        {
            MergingScope merging(entity);
            assign();
        }
        entity.meta().clearOldState();
    }
    // One stored value of a merge, into a writable property, as `merge` hands it over: a record
    // with a uid becomes the identity map's instance for its row with the record's values, a loaded
    // entity that is not that instance gives it its values, anything else is set as it is.
    void mergeValue(Entity& entity, const PropertyDef& def, Value&& value);
    // Whether this very instance is the identity map's for its key.
    bool holds(const EntityPtr& entity) { return entity && seek(keyRef(*entity)).entity == entity; }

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
    // Sets isMerging for the time of a merge, and gives it back its earlier value even when a
    // setter throws half-way.
    class MergingScope {
    public:
        explicit MergingScope(Entity& e) : _meta(e.meta()), _was(_meta.isMerging) { _meta.isMerging = true; }
        ~MergingScope() { _meta.isMerging = _was; }
        MergingScope(const MergingScope&) = delete;
        MergingScope& operator=(const MergingScope&) = delete;

    private:
        EntityMeta& _meta;
        bool _was;
    };
    // The value a property had before its first change, the entity itself for a self-reference.
    static Value oldValue(const Entity& entity, const std::string& property, const Value& held);
    // A key given by its two parts, "<class name>:<uid>", with the bucket function's hash of the
    // whole text: computed once per row and used both to choose the bucket and inside it.
    struct KeyRef {
        std::string_view className;
        std::string_view uid;
        std::uint32_t hash;
    };
    struct Bucket {
        IdentityTable byKey;
        std::size_t sweepAt = 64;
    };

    KeyRef keyRef(const EntityClass& cls, std::string_view uid);
    KeyRef keyRef(const Entity& entity) { return keyRef(entity.getClass(), entity.uid()); }
    // What the map holds under a key: its live entity, or else the entry of a released entity of
    // that key (valid until the map changes), or neither.
    struct Seek {
        EntityPtr entity;
        std::weak_ptr<Entity>* released = nullptr;
    };
    Seek seek(const KeyRef& key);
    void put(const EntityPtr& entity, const KeyRef& key);
    // Adds the key, which the bucket does not hold.
    void insert(Bucket& bucket, const EntityPtr& entity, const KeyRef& key);
    void takeOut(const Entity& entity);
    Bucket& bucketFor(std::uint32_t hash);
    // Sets the entity's manager state and listens to it.
    void track(Entity& entity);
    // Attaches an entity whose key a seek did not find alive: into the released entry when there is
    // one, else into a new one.
    EntityPtr attachAfter(const Seek& missed, const EntityPtr& entity, const KeyRef& key);
    static void onChange(Entity& entity, const std::string& property, const Value& oldValue);
    // The identity map's instance under the given entity's key, else the given entity, attached.
    EntityPtr findOrAttach(const EntityPtr& given);
    // The identity map's instance for the row of `uid`, else a new instance of `cls` with that
    // uid, attached; `from`, when given, holds the uid text and is moved out.
    EntityPtr rowInstance(const EntityClass& cls, std::string_view uid, Value* from);
    static bool answersTo(const Entity& entity, const KeyRef& key);
    // Copies a record's values (all but uid) into the row's instance, which is clean afterwards.
    // `Values` is `const Record` (values copied) or `Record` (values moved out); a layout must fit.
    template <class Values> void assignFields(Entity& entity, Values& values, MergeLayout* layout);
    // One value of those, into its property; `layout`, when given, is the record's and `slot` the
    // value's place in it.
    template <bool moving>
    void assignValue(Entity& entity, const PropertyDef& def,
                     std::conditional_t<moving, Value, const Value>& value, MergeLayout* layout,
                     std::size_t slot);

    std::array<std::unique_ptr<Bucket>, BUCKET_COUNT> _buckets;
    // The hash of "<class name>:" per class met so far; a key's hash continues from it.
    std::vector<std::pair<const EntityClass*, std::uint32_t>> _prefixHashes;
};

} // namespace varelta::data
