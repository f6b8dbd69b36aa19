#pragma once

#include "data/Entity.h"
#include "data/FieldInfo.h"
#include "data/PropertyType.h"
#include "data/Value.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace varelta::data {

// One entry of a class's property table: name, type name and access by name.
struct PropertyDef {
    std::string name;
    std::string typeName;
    EntityClassRef typeClass = nullptr; // the referenced class when typeName names an entity class
    std::function<Value(const Entity&)> get;
    // Empty for a read-only property. Takes the Value as an rvalue, so that a caller done with it
    // hands a text or list over instead of having it copied or moved on.
    std::function<void(Entity&, Value&&)> set;
    // A merge's shorter way for a writable property of a plain type: takes a column's value as
    // `set` would take the Value read from it, and says false (setting nothing) for a column that
    // must go through a Value. Empty for the other types.
    std::function<bool(Entity&, const ColumnValue&)> setColumn;

    const EntityClass* entityType() const { return typeClass ? &typeClass() : nullptr; }
};

// The static descriptor of an entity class, built once (see EntityClassBuilder): its qualified
// name, factory, table declaration and property table. The uppercase members are the class-level
// constants every entity class declares.
class EntityClass {
public:
    std::string qualifiedName;
    std::string TABLE_NAME;
    std::vector<FieldInfo> FIELD_INFO;
    std::optional<std::string> TABLE_DESC;
    std::optional<std::string> TABLE_DESC_PLURAL;

    // A new, empty, detached instance.
    EntityPtr create() const { return _factory(); }
    // Every property, uid ("String"), version ("Number") and meta ("Object") first.
    const std::vector<PropertyDef>& properties() const { return _properties; }
    // The entry of `name`, null when the class has no such property.
    const PropertyDef* property(std::string_view name) const;
    // Property name -> type name.
    std::map<std::string, std::string> propertyTypes() const;

private:
    template <class T> friend class EntityClassBuilder;
    void addProperty(PropertyDef def);

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::function<EntityPtr()> _factory;
    std::vector<PropertyDef> _properties;
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> _index;
};

namespace detail {
template <class C, class R> R returnTypeOf(R (C::*)() const);
template <class C, class P> P paramTypeOf(void (C::*)(P));
template <class G> using PropertyOf = std::decay_t<decltype(returnTypeOf(std::declval<G>()))>;
} // namespace detail

// Declares an entity class from its typed accessors; the type names follow from the getters'
// return types. Used once per class, inside its static `entityClass()`:
//
//   static const EntityClass cls = EntityClassBuilder<Song>("tests.Song", "song")
//       .describedAs("Song", "Songs")
//       .column({.property = "title", .fieldName = "title", .dataType = "TEXT", .notNull = true},
//               &Song::title, &Song::setTitle)
//       .build();
template <class T> class EntityClassBuilder {
public:
    EntityClassBuilder(std::string qualifiedName, std::string tableName);

    EntityClassBuilder& describedAs(std::string singular, std::optional<std::string> plural = std::nullopt) {
        _cls.TABLE_DESC = std::move(singular);
        _cls.TABLE_DESC_PLURAL = std::move(plural);
        return *this;
    }

    // A property that is not a column (or whose column is declared with `field`).
    template <class G, class S> EntityClassBuilder& property(std::string name, G getter, S setter) {
        using In = std::decay_t<decltype(detail::paramTypeOf(setter))>;
        PropertyDef def = readable(std::move(name), getter);
        def.set = [setter](Entity& e, Value&& v) {
            (static_cast<T&>(e).*setter)(PropertyType<In>::fromValue(std::move(v)));
        };
        if constexpr (TakesColumns<In>::value)
            def.setColumn = [setter](Entity& e, const ColumnValue& c) {
                auto v = PropertyType<In>::fromColumn(c);
                if (!v)
                    return false;
                (static_cast<T&>(e).*setter)(std::move(*v));
                return true;
            };
        _cls.addProperty(std::move(def));
        return *this;
    }

    template <class G> EntityClassBuilder& readOnly(std::string name, G getter) {
        _cls.addProperty(readable(std::move(name), getter));
        return *this;
    }

    // A column and the property that holds it, named by `field.property`.
    template <class G, class S> EntityClassBuilder& column(FieldInfo field, G getter, S setter) {
        property(field.property, getter, setter);
        return this->field(std::move(field));
    }

    // A column alone; its property must be declared too, or registration fails.
    EntityClassBuilder& field(FieldInfo field) {
        _cls.FIELD_INFO.push_back(std::move(field));
        return *this;
    }

    EntityClass build() { return std::move(_cls); }

private:
    // The entry of a property read through `getter`, without a setter yet.
    template <class G> static PropertyDef readable(std::string name, G getter) {
        using P = detail::PropertyOf<G>;
        PropertyDef def;
        def.name = std::move(name);
        def.typeName = PropertyType<P>::name();
        if constexpr (HasTypeClass<P>::value)
            def.typeClass = PropertyType<P>::typeClass();
        def.get = [getter](const Entity& e) {
            return PropertyType<P>::toValue((static_cast<const T&>(e).*getter)());
        };
        return def;
    }

    EntityClass _cls;
};

template <class T>
EntityClassBuilder<T>::EntityClassBuilder(std::string qualifiedName, std::string tableName) {
    _cls.qualifiedName = std::move(qualifiedName);
    _cls.TABLE_NAME = std::move(tableName);
    _cls._factory = [] { return EntityPtr(std::make_shared<T>()); };
    property("uid", &Entity::uid, &Entity::setUid);
    property("version", &Entity::version, &Entity::setVersion);
    readOnly("meta", &Entity::metaValue);
}

} // namespace varelta::data
