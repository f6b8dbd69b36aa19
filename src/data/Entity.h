#pragma once

#include "data/IEntity.h"
#include "data/PropertyType.h"
#include "data/Record.h"
#include "data/Value.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varelta::data {

class EntityClass;

// The base class of every persisted object. Derived classes hold their columns in typed members,
// assign them through `change` (which notifies listeners only when the value really changes) and
// describe themselves in a static EntityClass; EntityOf<T> links the two.
class Entity : public IEntity, public std::enable_shared_from_this<Entity> {
public:
    Entity() = default;
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    // The class descriptor of this instance.
    virtual const EntityClass& getClass() const = 0;

    const std::string& uid() const override;
    void setUid(std::string uid) override;
    double version() const override { return _version; }
    void setVersion(double version) override;
    const EntityMeta& meta() const override { return _meta; }
    EntityMeta& meta() override { return _meta; }
    // A record view of `meta` for the property table: isMerging and oldState.
    Value metaValue() const;

    void addChangeListener(const void* owner, ChangeListener listener) override;
    void removeChangeListener(const void* owner) override;

    // Reads and writes a property by name through the property table. Throws FrameworkError for a
    // name the class lacks or a read-only property.
    Value get(std::string_view property) const;
    void set(std::string_view property, const Value& value);

    // A new identifier: 36 upper-case hexadecimal characters in groups of 8-4-4-4-12.
    static std::string newUid();

protected:
    // Assigns `value` to `field` and notifies the listeners when it differs. When a listener
    // throws, the field gets its old value back and the error passes on.
    template <class F, class V> void change(const char* property, F& field, V&& value) {
        if (PropertyType<F>::same(field, value))
            return;
        if (!mustNotify()) {
            field = std::forward<V>(value);
            return;
        }
        F old = std::move(field);
        field = std::forward<V>(value);
        try {
            notifyChange(property, PropertyType<F>::toValue(old));
        } catch (...) {
            field = std::move(old);
            throw;
        }
    }

private:
    // False when no one listens, and while the manager that attached the entity merges stored
    // values into it and is its only listener (registered under its own address): that listener
    // ignores every change made by a merge, so there is nothing to tell and no old value to keep.
    bool mustNotify() const {
        if (!_hasFirstListener)
            return false;
        return !(_meta.isMerging && _moreListeners.empty() &&
                 _firstListener.first == static_cast<const void*>(_meta.entityManager));
    }
    void notifyChange(const std::string& property, const Value& oldValue);

    mutable std::string _uid;
    double _version = 1;
    EntityMeta _meta;
    // Listeners in the order they came. The first (mostly the manager that attached the entity) is
    // held in place, so that attaching an entity allocates nothing.
    using Listener = std::pair<const void*, ChangeListener>;
    Listener _firstListener;
    bool _hasFirstListener = false;
    std::vector<Listener> _moreListeners;
};

// Links an entity class to its descriptor: `class Song : public EntityOf<Song>` with a static
// `entityClass()` and a `QUALIFIED_NAME` constant.
template <class T> class EntityOf : public Entity {
public:
    const EntityClass& getClass() const override { return T::entityClass(); }
};

} // namespace varelta::data
