#pragma once

#include "data/ColumnValue.h"
#include "data/FrameworkError.h"
#include "data/Value.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace varelta::data {

class EntityClass;
// A class descriptor reached lazily, so that classes may reference each other (and themselves).
using EntityClassRef = const EntityClass& (*)();

// True for the stored texts of true: "true", "yes", "1", "on", "t" or "y", in any letter case.
bool isBooleanTrueText(std::string_view text);

// How a C++ property type maps to the framework: its type name, and conversions to and from Value.
// The type names the framework acts on are "String", "int", "Number", "Boolean", "Date", "Array" and
// the qualified names of entity classes; "ByteArray" and "Object" pass through unconverted.
// The plain types also take a column's value straight (`fromColumn`): exactly what fromValue makes
// of the Value of that column, or none for a column that must go through a Value.
template <class T, class = void> struct PropertyType;

template <> struct PropertyType<std::string> {
    static constexpr const char* name() { return "String"; }
    static Value toValue(const std::string& v) { return v; }
    static std::string fromValue(const Value& v) {
        return v.is(Value::Kind::Text) ? v.asText() : v.toString();
    }
    static std::string fromValue(Value&& v) { return v.is(Value::Kind::Text) ? v.takeText() : v.toString(); }
    static std::optional<std::string> fromColumn(const ColumnValue& c) {
        if (c.kind == ColumnValue::Kind::Text)
            return std::string(c.text);
        return std::nullopt;
    }
    static bool same(const std::string& a, const std::string& b) { return a == b; }
};

template <> struct PropertyType<int> {
    static constexpr const char* name() { return "int"; }
    static Value toValue(int v) { return v; }
    static int fromValue(const Value& v) {
        if (auto i = v.toInteger())
            return static_cast<int>(static_cast<std::int32_t>(*i));
        if (v.is(Value::Kind::Bool))
            return v.asBool() ? 1 : 0;
        if (v.is(Value::Kind::Text))
            return static_cast<int>(std::strtod(v.asText().c_str(), nullptr));
        return 0;
    }
    static std::optional<int> fromColumn(const ColumnValue& c) {
        if (c.kind == ColumnValue::Kind::Int)
            return static_cast<int>(static_cast<std::int32_t>(c.integer));
        if (c.kind == ColumnValue::Kind::Bool)
            return c.boolean ? 1 : 0;
        return std::nullopt;
    }
    static bool same(int a, int b) { return a == b; }
};

template <> struct PropertyType<double> {
    static constexpr const char* name() { return "Number"; }
    static Value toValue(double v) { return v; }
    static double fromValue(const Value& v) {
        if (auto d = v.toNumber())
            return *d;
        if (v.is(Value::Kind::Bool))
            return v.asBool() ? 1 : 0;
        if (v.is(Value::Kind::Text))
            return std::strtod(v.asText().c_str(), nullptr);
        return 0;
    }
    static std::optional<double> fromColumn(const ColumnValue& c) {
        if (c.kind == ColumnValue::Kind::Int)
            return static_cast<double>(c.integer);
        if (c.kind == ColumnValue::Kind::Double)
            return c.real;
        if (c.kind == ColumnValue::Kind::Bool)
            return c.boolean ? 1 : 0;
        return std::nullopt;
    }
    static bool same(double a, double b) { return a == b; }
};

template <> struct PropertyType<bool> {
    static constexpr const char* name() { return "Boolean"; }
    static Value toValue(bool v) { return v; }
    static bool fromValue(const Value& v) {
        if (v.is(Value::Kind::Bool))
            return v.asBool();
        if (auto d = v.toNumber())
            return *d != 0;
        if (v.is(Value::Kind::Text))
            return isBooleanTrueText(v.asText());
        return false;
    }
    static std::optional<bool> fromColumn(const ColumnValue& c) {
        if (c.kind == ColumnValue::Kind::Bool)
            return c.boolean;
        if (c.kind == ColumnValue::Kind::Int)
            return c.integer != 0;
        if (c.kind == ColumnValue::Kind::Double)
            return c.real != 0;
        return std::nullopt;
    }
    static bool same(bool a, bool b) { return a == b; }
};

template <> struct PropertyType<DateTime> {
    static constexpr const char* name() { return "Date"; }
    static Value toValue(DateTime v) { return v; }
    static DateTime fromValue(const Value& v) {
        if (v.is(Value::Kind::Date))
            return v.asDate();
        if (auto i = v.toInteger())
            return DateTime{*i};
        return DateTime{};
    }
    static bool same(DateTime a, DateTime b) { return a == b; }
};

template <> struct PropertyType<std::vector<std::string>> {
    static constexpr const char* name() { return "Array"; }
    static Value toValue(const std::vector<std::string>& v) {
        List list;
        list.reserve(v.size());
        for (const auto& s : v)
            list.emplace_back(s);
        return list;
    }
    static std::vector<std::string> fromValue(const Value& v) {
        std::vector<std::string> out;
        if (v.is(Value::Kind::List))
            for (const auto& item : v.asList())
                out.push_back(item.toString());
        else if (!v.isNone())
            out.push_back(v.toString());
        return out;
    }
    static std::vector<std::string> fromValue(Value&& v) {
        if (!v.is(Value::Kind::List))
            return fromValue(static_cast<const Value&>(v));
        List items = v.takeList();
        std::vector<std::string> out;
        out.reserve(items.size());
        for (auto& item : items)
            out.push_back(PropertyType<std::string>::fromValue(std::move(item)));
        return out;
    }
    static bool same(const std::vector<std::string>& a, const std::vector<std::string>& b) { return a == b; }
};

template <> struct PropertyType<Blob> {
    static constexpr const char* name() { return "ByteArray"; }
    // An empty block is no recording: it is stored as NULL, as it reads back from one.
    static Value toValue(const Blob& v) { return v.empty() ? Value() : Value(v); }
    static Blob fromValue(const Value& v) { return v.is(Value::Kind::Blob) ? v.asBlob() : Blob(); }
    // The same block, not the same bytes: comparing megabytes on every assignment would be costly.
    static bool same(const Blob& a, const Blob& b) { return a.sameBlock(b); }
};

template <> struct PropertyType<Value> {
    static constexpr const char* name() { return "Object"; }
    static Value toValue(const Value& v) { return v; }
    static Value fromValue(const Value& v) { return v; }
    static Value fromValue(Value&& v) { return std::move(v); }
    static bool same(const Value& a, const Value& b) { return a == b; }
};

// A property that may hold none: the type name of the held type.
template <class T> struct PropertyType<std::optional<T>> {
    static constexpr const char* name() { return PropertyType<T>::name(); }
    static Value toValue(const std::optional<T>& v) { return v ? PropertyType<T>::toValue(*v) : Value(); }
    static std::optional<T> fromValue(const Value& v) {
        if (v.isNone())
            return std::nullopt;
        return PropertyType<T>::fromValue(v);
    }
    static std::optional<T> fromValue(Value&& v) {
        if (v.isNone())
            return std::nullopt;
        return PropertyType<T>::fromValue(std::move(v));
    }
    // Only for a held type that takes columns itself. None as a column gives the outer optional
    // holding none.
    template <class U = T, class = decltype(PropertyType<U>::fromColumn(std::declval<const ColumnValue&>()))>
    static std::optional<std::optional<T>> fromColumn(const ColumnValue& c) {
        if (c.kind == ColumnValue::Kind::None)
            return std::optional<T>();
        if (auto v = PropertyType<T>::fromColumn(c))
            return std::optional<T>(std::move(*v));
        return std::nullopt;
    }
    static bool same(const std::optional<T>& a, const std::optional<T>& b) {
        if (a.has_value() != b.has_value())
            return false;
        return !a || PropertyType<T>::same(*a, *b);
    }
};

// A reference to another entity: typed by the referenced class's qualified name.
template <class E> struct PropertyType<std::shared_ptr<E>, std::void_t<decltype(E::QUALIFIED_NAME)>> {
    static constexpr const char* name() { return E::QUALIFIED_NAME; }
    static constexpr EntityClassRef typeClass() { return &E::entityClass; }
    static Value toValue(const std::shared_ptr<E>& v) { return EntityPtr(v); }
    static std::shared_ptr<E> fromValue(const Value& v) {
        if (!v.is(Value::Kind::Entity))
            return nullptr;
        if (isExactly(v.asEntity()))
            return std::static_pointer_cast<E>(v.asEntity());
        auto typed = std::dynamic_pointer_cast<E>(v.asEntity());
        if (!typed)
            throw FrameworkError(std::string("Value is not an entity of class ") + E::QUALIFIED_NAME);
        return typed;
    }
    // The same, taking the reference over from a Value the caller is done with.
    static std::shared_ptr<E> fromValue(Value&& v) {
        if (v.is(Value::Kind::Entity) && isExactly(v.asEntity()))
            return std::static_pointer_cast<E>(v.takeEntity());
        return fromValue(static_cast<const Value&>(v));
    }
    static bool same(const std::shared_ptr<E>& a, const std::shared_ptr<E>& b) { return a == b; }

private:
    // An instance of the class itself needs no dynamic cast. A template, so that the entity's
    // class is looked up where it is complete.
    template <class P> static bool isExactly(const P& entity) {
        return &entity->getClass() == &E::entityClass();
    }
};

template <class T, class = void> struct TakesColumns : std::false_type {};
template <class T>
struct TakesColumns<T, std::void_t<decltype(PropertyType<T>::fromColumn(std::declval<const ColumnValue&>()))>>
    : std::true_type {};

template <class T, class = void> struct HasTypeClass : std::false_type {};
template <class T>
struct HasTypeClass<T, std::void_t<decltype(PropertyType<T>::typeClass())>> : std::true_type {};

} // namespace varelta::data
