#include "data/EntityManager.h"

#include "data/FrameworkError.h"

#include <cstdint>
#include <cstdlib>

namespace varelta::data {

namespace {

// Clears isMerging even when a setter throws half-way through a merge.
class MergingScope {
public:
    explicit MergingScope(Entity& e) : _meta(e.meta()) { _meta.isMerging = true; }
    ~MergingScope() { _meta.isMerging = false; }

private:
    EntityMeta& _meta;
};

// Decodes one UTF-8 sequence at `i`; malformed bytes stand for themselves.
char32_t nextCodePoint(const std::string& s, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    int length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (length <= 1 || i + length > s.size()) {
        ++i;
        return b;
    }
    char32_t cp = b & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return b;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += length;
    return cp;
}

} // namespace

std::size_t EntityManager::bucketOf(const std::string& key) {
    std::uint32_t h = 0; // unsigned arithmetic wraps exactly like the signed 32-bit original
    auto add = [&h](std::uint32_t unit) { h = 31 * h + unit; };
    for (std::size_t i = 0; i < key.size();) {
        char32_t cp = nextCodePoint(key, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            add(0xD800 + (cp >> 10));
            add(0xDC00 + (cp & 0x3FF));
        } else {
            add(cp);
        }
    }
    std::int64_t signedHash = static_cast<std::int32_t>(h);
    return static_cast<std::size_t>(std::llabs(signedHash) % static_cast<std::int64_t>(BUCKET_COUNT));
}

std::string EntityManager::keyOf(const Entity& entity) {
    return entity.getClass().qualifiedName + ":" + entity.uid();
}

EntityManager::Bucket& EntityManager::bucketFor(const std::string& key) {
    auto& slot = _buckets[bucketOf(key)];
    if (!slot)
        slot = std::make_unique<Bucket>();
    return *slot;
}

void EntityManager::put(const EntityPtr& entity) {
    std::string key = keyOf(*entity);
    Bucket& bucket = bucketFor(key);
    auto [it, inserted] = bucket.byKey.try_emplace(key, entity);
    if (!inserted) {
        // The entity put last is the one returned for its key.
        it->second = entity;
        return;
    }
    if (bucket.byKey.size() >= bucket.sweepAt) {
        // Released entities leave the map here, in amortised constant time per insertion.
        std::erase_if(bucket.byKey, [](const auto& entry) { return entry.second.expired(); });
        bucket.sweepAt = std::max<std::size_t>(64, 2 * bucket.byKey.size());
    }
}

void EntityManager::takeOut(const Entity& entity) {
    std::string key = keyOf(entity);
    auto& slot = _buckets[bucketOf(key)];
    if (slot)
        slot->byKey.erase(key);
}

EntityPtr EntityManager::find(const std::string& key) {
    auto& slot = _buckets[bucketOf(key)];
    if (!slot)
        return nullptr;
    auto it = slot->byKey.find(key);
    if (it == slot->byKey.end())
        return nullptr;
    EntityPtr found = it->second.lock();
    // An entity whose uid changed since it was put no longer answers to this key.
    if (!found || keyOf(*found) != key) {
        slot->byKey.erase(it);
        return nullptr;
    }
    return found;
}

std::size_t EntityManager::liveCount() const {
    std::size_t n = 0;
    for (const auto& bucket : _buckets)
        if (bucket)
            for (const auto& [key, weak] : bucket->byKey)
                n += weak.expired() ? 0 : 1;
    return n;
}

void EntityManager::onChange(Entity& entity, const std::string& property, const Value& oldValue) {
    EntityMeta& meta = entity.meta();
    if (meta.isMerging)
        return;
    if (property == "uid")
        throw FrameworkError("Attempt to change uid property of Entity");
    if (property == "version")
        throw FrameworkError("Attempt to change version property of Entity");
    if (!meta.oldState)
        meta.oldState.emplace();
    if (!meta.oldState->has(property))
        meta.oldState->set(property, oldValue);
}

EntityPtr EntityManager::attach(const EntityPtr& entity) {
    if (!entity)
        return entity;
    EntityMeta& meta = entity->meta();
    meta.entityManager = this;
    meta.isMerging = false;
    put(entity);
    // The listener keeps no pointer to the manager: all it touches is the entity's own meta.
    entity->addChangeListener(this, &EntityManager::onChange);
    meta.oldState.reset();
    return entity;
}

EntityPtr EntityManager::merge(const EntityPtr& entity, const Record& values) {
    if (!entity)
        return entity;
    return mergeInto(entity, values);
}

EntityPtr EntityManager::mergeInto(const EntityPtr& given, const Record& values) {
    if (const Value* uid = values.find("uid");
        uid && uid->is(Value::Kind::Text) && given->uid() != uid->asText())
        given->setUid(uid->asText());

    EntityPtr entity = find(keyOf(*given));
    if (!entity)
        entity = attach(given);

    const EntityClass& cls = entity->getClass();
    {
        MergingScope merging(*entity);
        for (const auto& [name, value] : values) {
            if (name == "uid")
                continue;
            const PropertyDef* def = cls.property(name);
            if (!def || !def->set)
                continue;
            switch (value.kind()) {
            case Value::Kind::Record: {
                const RecordPtr& stored = value.asRecord();
                const Value* refUid = stored->find("uid");
                const EntityClass* refClass = def->entityType();
                if (!refUid || refUid->isNone() || !refClass)
                    break;
                EntityPtr fresh = refClass->create();
                fresh->setUid(refUid->toString());
                def->set(*entity, mergeInto(fresh, *stored));
                break;
            }
            case Value::Kind::Entity: {
                // A loaded entity counts as its stored values: the row's one instance takes them.
                const EntityPtr& other = value.asEntity();
                const EntityClass* refClass = def->entityType();
                if (!refClass || &other->getClass() != refClass) {
                    def->set(*entity, value);
                    break;
                }
                if (find(keyOf(*other)) == other) {
                    def->set(*entity, value);
                    break;
                }
                Record stored;
                for (const auto& p : refClass->properties())
                    if (p.set)
                        stored.set(p.name, p.get(*other));
                EntityPtr fresh = refClass->create();
                fresh->setUid(other->uid());
                def->set(*entity, mergeInto(fresh, stored));
                break;
            }
            default:
                def->set(*entity, value);
            }
        }
    }
    entity->meta().oldState.reset();
    return entity;
}

void EntityManager::remove(const EntityPtr& entity) {
    if (!entity)
        return;
    takeOut(*entity);
    EntityMeta& meta = entity->meta();
    meta.oldState.reset();
    meta.entityManager = nullptr;
    meta.isMerging = false;
    entity->removeChangeListener(this);
}

void EntityManager::reset(const EntityPtr& entity) {
    if (!entity || !entity->meta().oldState)
        return;
    Record old = *entity->meta().oldState;
    const EntityClass& cls = entity->getClass();
    for (const auto& [name, value] : old)
        if (const PropertyDef* def = cls.property(name); def && def->set)
            def->set(*entity, value);
    entity->meta().oldState.reset();
}

std::vector<DirtyProperty> EntityManager::getDirtyProperties(const Entity& entity) const {
    std::vector<DirtyProperty> out;
    if (const auto& old = entity.meta().oldState)
        for (const auto& [name, value] : *old)
            out.push_back({name, value});
    return out;
}

} // namespace varelta::data
