/*
 * Maps each stored row to one live instance and remembers the first old value of a changed
 * property. A lookup turns class name and uid into a hashed key, picks a bucket and yields a live
 * entity, the reusable entry of a released one, or nothing; on a miss a new instance is attached
 * there. Row values are then assigned inside a merge, during which the change listener stays
 * silent. Buckets hold entities weakly, so callers keep them alive, while the change record lives
 * in the entity's own meta. A seek result must be used before the map changes again.
 */
#include "data/EntityManager.h"

#include "data/FrameworkError.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

namespace varelta::data {

namespace {

// Decodes one UTF-8 sequence at `i`; malformed bytes stand for themselves.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    // The lead byte's high bits give the length; a stray continuation byte or invalid lead gives 0
    // and is treated below like a single byte.
    int length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (length <= 1 || i + length > s.size()) {
        ++i;
        return b;
    }
    // The mask strips the length bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. For C3
    // A9 this leaves 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
    char32_t cp = b & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) {
        // A broken sequence consumes only its lead byte, so the bytes after it are decoded afresh
        // on the next call.
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return b;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += length;
    return cp;
}

// The bucket function's polynomial, continued from `h` over the UTF-16 code units of `text`.
std::uint32_t hashUnits(std::uint32_t h, std::string_view text) {
    auto add = [&h](std::uint32_t unit) { h = 31 * h + unit; }; // unsigned wraps like signed 32-bit
    for (std::size_t i = 0; i < text.size();) {
        // Keys are mostly ASCII, one unit per byte.
        if (const auto b = static_cast<unsigned char>(text[i]); b < 0x80) {
            add(b);
            ++i;
            continue;
        }
        char32_t cp = nextCodePoint(text, i);
        if (cp >= 0x10000) {
            // Code points above the 16-bit range count as two surrogate units: 0x1F600 becomes
            // 0xF600 after the subtraction, then 0xD83D and 0xDE00.
            cp -= 0x10000;
            add(0xD800 + (cp >> 10));
            add(0xDC00 + (cp & 0x3FF));
        } else {
            add(cp);
        }
    }
    return h;
}

// The hash is read as signed, so 0xFFFFFFFF is -1 and lands in bucket 1, not 63. Widening to 64
// bits first matters for the smallest 32-bit value, whose absolute value does not fit in 32 bits.
std::size_t bucketIndex(std::uint32_t h) {
    std::int64_t signedHash = static_cast<std::int32_t>(h);
    return static_cast<std::size_t>(std::llabs(signedHash) %
                                    static_cast<std::int64_t>(EntityManager::BUCKET_COUNT));
}

} // namespace

// Compares the entity's present class and uid with the key, since an entry stays filed under the
// uid the entity had when it was put.
bool EntityManager::answersTo(const Entity& entity, const KeyRef& key) {
    return sameEntityKey(entity.getClass().qualifiedName, entity.uid(), key.className, key.uid);
}

// The slot at position i describes the record's field i, so names need no lookup once the layout
// fits.
struct EntityManager::MergeLayout::Slot {
    std::string name;
    const PropertyDef* def = nullptr; // null for uid and for names without a writable property
    std::unique_ptr<MergeLayout> nested;
};

// These members are defined here, not in the header, because destroying or moving the vector of
// slots needs the complete Slot type.
EntityManager::MergeLayout::MergeLayout() = default;
EntityManager::MergeLayout::~MergeLayout() = default;
EntityManager::MergeLayout::MergeLayout(MergeLayout&&) noexcept = default;
EntityManager::MergeLayout& EntityManager::MergeLayout::operator=(MergeLayout&&) noexcept = default;

// Names must agree position by position, as the slots are later used by index alone. A fresh
// layout has no class and therefore fits nothing until it is resolved.
bool EntityManager::MergeLayout::fits(const EntityClass& cls, const Record& values) const {
    if (_class != &cls || _slots.size() != values.size())
        return false;
    for (std::size_t i = 0; i < _slots.size(); ++i)
        if (_slots[i].name != values.nameAt(i))
            return false;
    return true;
}

// Clearing the slots also drops the nested layouts, which belonged to the references of the
// earlier shape.
void EntityManager::MergeLayout::resolve(const EntityClass& cls, const Record& values) {
    _class = &cls;
    _uidIndex.reset();
    _slots.clear();
    _slots.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string& name = values.nameAt(i);
        const PropertyDef* def = nullptr;
        // The first uid position wins. Its slot keeps a null property, so assigning the fields
        // passes over it.
        if (name == "uid")
            _uidIndex = _uidIndex.value_or(i);
        else if (const PropertyDef* p = cls.property(name); p && p->set)
            def = p;
        _slots.push_back({name, def, nullptr});
    }
}

// The nested layout starts out empty, so the caller's check with `fits` fails at first and makes
// it resolve.
EntityManager::MergeLayout& EntityManager::MergeLayout::nestedAt(std::size_t index) {
    auto& nested = _slots[index].nested;
    if (!nested)
        nested = std::make_unique<MergeLayout>();
    return *nested;
}

std::size_t EntityManager::bucketOf(const std::string& key) {
    return bucketIndex(hashUnits(0, key));
}

std::string EntityManager::keyOf(const Entity& entity) {
    return entity.getClass().qualifiedName + ":" + entity.uid();
}

// Caches the class prefix by descriptor address, so a descriptor must stay where it is. For class
// "a" the prefix "a:" hashes to 97 * 31 + 58 = 3065, and uid "b" continues it to 3065 * 31 + 98 =
// 95113, the same as hashing "a:b" whole. The returned views point into the descriptor and the
// caller's uid text and must not outlive either.
EntityManager::KeyRef EntityManager::keyRef(const EntityClass& cls, std::string_view uid) {
    std::uint32_t prefix = 0;
    auto known = std::find_if(_prefixHashes.begin(), _prefixHashes.end(),
                              [&cls](const auto& entry) { return entry.first == &cls; });
    if (known != _prefixHashes.end()) {
        prefix = known->second;
    } else {
        // The class name ends before the ":", which no UTF-8 sequence spans, so the hash of the
        // whole key is the hash of its parts one after the other.
        prefix = hashUnits(hashUnits(0, cls.qualifiedName), ":");
        _prefixHashes.emplace_back(&cls, prefix);
    }
    return {cls.qualifiedName, uid, hashUnits(prefix, uid)};
}

// Buckets are made on first insertion; lookups and removals treat a null slot as an empty bucket.
EntityManager::Bucket& EntityManager::bucketFor(std::uint32_t hash) {
    auto& slot = _buckets[bucketIndex(hash)];
    if (!slot)
        slot = std::make_unique<Bucket>();
    return *slot;
}

void EntityManager::put(const EntityPtr& entity, const KeyRef& key) {
    Bucket& bucket = bucketFor(key.hash);
    if (IdentityTable::Entry* held = bucket.byKey.find(key.className, key.uid, key.hash)) {
        // The entity put last is the one returned for its key.
        held->entity = entity;
        return;
    }
    insert(bucket, entity, key);
}

void EntityManager::insert(Bucket& bucket, const EntityPtr& entity, const KeyRef& key) {
    bucket.byKey.insert(entity->getClass(), key.uid, key.hash, entity);
    if (bucket.byKey.size() >= bucket.sweepAt) {
        // Released entities leave the map here, in amortised constant time per insertion.
        bucket.byKey.eraseExpired();
        // The next sweep waits until the bucket has doubled: 100 survivors set the mark at 200,
        // while 20 keep it at the minimum of 64.
        bucket.sweepAt = std::max<std::size_t>(64, 2 * bucket.byKey.size());
    }
}

void EntityManager::takeOut(const Entity& entity) {
    const KeyRef key = keyRef(entity);
    auto& slot = _buckets[bucketIndex(key.hash)];
    if (!slot)
        return;
    if (IdentityTable::Entry* held = slot->byKey.find(key.className, key.uid, key.hash))
        slot->byKey.erase(*held);
}

// Taking a strong pointer with `lock` keeps the entity alive while its key is checked and until
// the caller has it.
EntityManager::Seek EntityManager::seek(const KeyRef& key) {
    auto& slot = _buckets[bucketIndex(key.hash)];
    if (!slot)
        return {};
    IdentityTable::Entry* held = slot->byKey.find(key.className, key.uid, key.hash);
    if (!held)
        return {};
    if (EntityPtr found = held->entity.lock()) {
        if (answersTo(*found, key))
            return {std::move(found), nullptr};
        // An entity whose uid changed since it was put no longer answers to this key.
        slot->byKey.erase(*held);
        // The erased entry may not be handed out for reuse, so the caller is told of a plain miss
        // and inserts a new one.
        return {};
    }
    // The entry of a released entity: the row's next entity takes it over, key and all.
    return {nullptr, &held->entity};
}

EntityPtr EntityManager::find(const std::string& key) {
    // Every stored key holds a ":" after the class name; the hash is that of the whole text.
    const std::size_t colon = key.find(':');
    // Text without a colon cannot be a key. Only the first colon separates, so in "a:b:c" the uid
    // is "b:c".
    if (colon == std::string::npos)
        return nullptr;
    const std::string_view text(key);
    return seek({text.substr(0, colon), text.substr(colon + 1), hashUnits(0, key)}).entity;
}

// Entries of released entities stay until a sweep, reuse or removal, so the size of the buckets
// would count too many.
std::size_t EntityManager::liveCount() const {
    std::size_t n = 0;
    for (const auto& bucket : _buckets)
        if (bucket)
            bucket->byKey.forEach([&n](const IdentityTable::Entry& e) { n += e.entity.expired() ? 0 : 1; });
    return n;
}

void EntityManager::onChange(Entity& entity, const std::string& property, const Value& oldValue) {
    EntityMeta& meta = entity.meta();
    // This check comes first because a merge legitimately writes uid and version, which are
    // refused below.
    if (meta.isMerging)
        return;
    // The exception passes through `Entity::change`, which puts the old value back before passing
    // it on.
    if (property == "uid")
        throw FrameworkError("Attempt to change uid property of Entity");
    if (property == "version")
        throw FrameworkError("Attempt to change version property of Entity");
    if (!meta.oldState)
        meta.oldState.emplace();
    // Only the first old value counts: after A, B, C the record holds A. Setting the property back
    // to A does not remove it, so the entity stays dirty.
    if (meta.oldState->has(property))
        return;
    // Storing the entity in its own meta would make it own itself and never be released. An empty
    // value marks the property as changed, and the name in `oldSelfReferences` tells `oldValue`
    // what to put in its place.
    if (oldValue.kind() == Value::Kind::Entity && oldValue.asEntity().get() == &entity) {
        meta.oldState->set(property, Value());
        meta.oldSelfReferences.push_back(property);
        return;
    }
    meta.oldState->set(property, oldValue);
}

Value EntityManager::oldValue(const Entity& entity, const std::string& property, const Value& held) {
    const auto& self = entity.meta().oldSelfReferences;
    if (std::find(self.begin(), self.end(), property) == self.end())
        return held;
    // Rebuilds the self-reference from the entity's weak pointer; the cast is needed because a
    // const entity yields a pointer to const.
    return Value(std::const_pointer_cast<Entity>(entity.weak_from_this().lock()));
}

void EntityManager::track(Entity& entity) {
    EntityMeta& meta = entity.meta();
    meta.entityManager = this;
    meta.isMerging = false;
    // Registered under the manager's address, which tells the entity whose listener ignores merges.
    // The listener keeps no pointer to the manager: all it touches is the entity's own meta.
    entity.addChangeListener(this, &EntityManager::onChange);
    // Clearing comes last, so changes made before attaching do not count as dirty.
    meta.clearOldState();
}

EntityPtr EntityManager::attach(const EntityPtr& entity) {
    if (!entity)
        return entity;
    put(entity, keyRef(*entity));
    track(*entity);
    return entity;
}

// `missed` must come from a seek for this same key with no map change in between, as it may point
// into a bucket entry. Refilling such an entry needs no insertion and so never triggers a sweep.
EntityPtr EntityManager::attachAfter(const Seek& missed, const EntityPtr& entity, const KeyRef& key) {
    if (missed.released)
        *missed.released = entity;
    else
        insert(bucketFor(key.hash), entity, key);
    track(*entity);
    return entity;
}

EntityPtr EntityManager::findOrAttach(const EntityPtr& given) {
    const KeyRef key = keyRef(*given);
    Seek seen = seek(key);
    return seen.entity ? seen.entity : attachAfter(seen, given, key);
}

// `uid` may be a view into the text of `from`, so that text is taken only after the seek has
// missed and is left in place when an instance exists.
EntityPtr EntityManager::rowInstance(const EntityClass& cls, std::string_view uid, Value* from) {
    const KeyRef key = keyRef(cls, uid);
    Seek seen = seek(key);
    if (seen.entity)
        return seen.entity;
    // The released entity's memory goes back first, so that the new instance can take its place
    // while it is still in the cache, as it would without the map's weak hold on it.
    if (seen.released)
        seen.released->reset();
    EntityPtr fresh = cls.create();
    // The uid is set before the entity is tracked, because the manager's listener refuses uid
    // changes.
    fresh->setUid(from ? from->takeText() : std::string(uid));
    // After `takeText` the old key's uid view may be stale, so the key is rebuilt on the entity's
    // own uid. The hash still holds, as the text is the same.
    return attachAfter(seen, fresh, KeyRef{cls.qualifiedName, fresh->uid(), key.hash});
}

EntityPtr EntityManager::merge(const EntityPtr& given, const Record& values) {
    if (!given)
        return given;
    // The uid is settled before the lookup, since it is part of the key. A missing or non-text uid
    // leaves the given entity's own in force.
    if (const Value* uid = values.find("uid");
        uid && uid->is(Value::Kind::Text) && given->uid() != uid->asText())
        given->setUid(uid->asText());
    // This may be a different instance from `given`, which then receives no values; callers must
    // go on with the returned one.
    EntityPtr entity = findOrAttach(given);
    assignFields(*entity, values, nullptr);
    return entity;
}

EntityPtr EntityManager::mergeRow(const EntityClass& cls, Record& values, MergeLayout& layout) {
    if (!layout.fits(cls, values))
        layout.resolve(cls, values);
    Value* uid = layout._uidIndex ? &values.valueAt(*layout._uidIndex) : nullptr;
    // When a new instance is made, the uid text is moved out of the record. That does no harm
    // later, because the layout skips the uid field.
    EntityPtr entity =
        uid && uid->is(Value::Kind::Text) ? rowInstance(cls, uid->asText(), uid) : findOrAttach(cls.create());
    assignFields(*entity, values, &layout);
    return entity;
}

EntityPtr EntityManager::rowEntity(const EntityClass& cls, std::optional<std::string_view> uid) {
    return uid ? rowInstance(cls, *uid, nullptr) : findOrAttach(cls.create());
}

// Meant to run inside `mergeInto`; outside it the assignment would reach the listener as an
// ordinary change.
void EntityManager::mergeValue(Entity& entity, const PropertyDef& def, Value&& value) {
    assignValue<true>(entity, def, value, nullptr, 0);
}

template <class Values>
void EntityManager::assignFields(Entity& entity, Values& values, MergeLayout* layout) {
    // The constness of the record decides whether values are copied or moved out, so one body
    // serves both `merge` and `mergeRow`.
    constexpr bool moving = !std::is_const_v<Values>;
    const EntityClass& cls = entity.getClass();
    mergeInto(entity, [&] {
        for (std::size_t i = 0; i < values.size(); ++i) {
            const PropertyDef* def = nullptr;
            if (layout) {
                def = layout->_slots[i].def;
            } else if (const std::string& name = values.nameAt(i); name != "uid") {
                def = cls.property(name);
                // Unknown names and read-only properties are ignored, not reported, so a record
                // may carry more fields than the class can take.
                def = def && def->set ? def : nullptr;
            }
            if (def)
                assignValue<moving>(entity, *def, values.valueAt(i), layout, i);
        }
    });
}

template <bool moving>
void EntityManager::assignValue(Entity& entity, const PropertyDef& def,
                                std::conditional_t<moving, Value, const Value>& value, MergeLayout* layout,
                                std::size_t slot) {
    switch (value.kind()) {
    case Value::Kind::Record: {
        auto& stored = *value.asRecord(); // Record&, given up with the row when moving
        Value* refUid = stored.find("uid");
        const EntityClass* refClass = def.entityType();
        // Without a usable uid or an entity-typed property there is no row to refer to; the
        // property keeps its present value and is not set to null.
        if (!refUid || refUid->isNone() || !refClass)
            return;
        // A uid that is not text, such as a number, is looked up by its text form, and there is
        // then no text to move out.
        EntityPtr inner = refUid->is(Value::Kind::Text)
                              ? rowInstance(*refClass, refUid->asText(), moving ? refUid : nullptr)
                              : rowInstance(*refClass, refUid->toString(), nullptr);
        MergeLayout* nested = nullptr;
        if (layout) {
            nested = &layout->nestedAt(slot);
            if (!nested->fits(inner->getClass(), stored))
                nested->resolve(inner->getClass(), stored);
        }
        // The referenced instance gets its values before the reference is set. When a row refers
        // to itself, this inner merge restores `isMerging` to true on leaving, so the outer one
        // goes on untracked.
        assignFields<std::conditional_t<moving, Record, const Record>>(*inner, stored, nested);
        def.set(entity, std::move(inner));
        return;
    }
    case Value::Kind::Entity: {
        // A loaded entity counts as its stored values: the row's one instance takes them.
        const EntityPtr& other = value.asEntity();
        const EntityClass* refClass = def.entityType();
        // The entity is set as it is when the property is not of its exact class, or when it
        // already is the map's instance for its row.
        if (!refClass || &other->getClass() != refClass || seek(keyRef(*other)).entity == other) {
            if constexpr (moving)
                def.set(entity, std::move(value));
            else
                def.set(entity, Value(other));
            return;
        }
        Record stored;
        for (const auto& p : refClass->properties())
            if (p.set)
                stored.set(p.name, p.get(*other));
        EntityPtr inner = rowInstance(*refClass, other->uid(), nullptr);
        assignFields<const Record>(*inner, stored, nullptr);
        def.set(entity, std::move(inner));
        return;
    }
    default:
        // The setter takes an rvalue, so a const record's value is copied first and the record
        // stays intact.
        if constexpr (moving)
            def.set(entity, std::move(value));
        else
            def.set(entity, Value(value));
    }
}

void EntityManager::remove(const EntityPtr& entity) {
    if (!entity)
        return;
    // The entity itself lives on as long as someone holds it; it merely stops being found and
    // tracked.
    takeOut(*entity);
    EntityMeta& meta = entity->meta();
    meta.clearOldState();
    meta.entityManager = nullptr;
    meta.isMerging = false;
    entity->removeChangeListener(this);
}

void EntityManager::reset(const EntityPtr& entity) {
    if (!entity || !entity->meta().oldState)
        return;
    // Works on a copy, because the setters below notify listeners and a setter that touches
    // another property can add to `oldState` during the loop.
    Record old = *entity->meta().oldState;
    const EntityClass& cls = entity->getClass();
    for (const auto& [name, value] : old)
        if (const PropertyDef* def = cls.property(name); def && def->set)
            def->set(*entity, oldValue(*entity, name, value));
    // The clearing must follow the loop, since `oldValue` still reads the self-reference names
    // that it discards.
    entity->meta().clearOldState();
}

std::vector<DirtyProperty> EntityManager::getDirtyProperties(const Entity& entity) const {
    std::vector<DirtyProperty> out;
    // Old values are returned as copies, with self-references filled in again, so the list stays
    // valid after the entity is reset or merged.
    if (const auto& old = entity.meta().oldState)
        for (const auto& [name, value] : *old)
            out.push_back({name, oldValue(entity, name, value)});
    return out;
}

} // namespace varelta::data
