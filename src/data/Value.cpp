/*
 * Holds the parts of Value that need more than a plain variant access, and the field list behind
 * Record. Conversions look at the stored alternative and give an empty optional or text where none
 * fits, and equality builds on toNumber. In Record, get and set both go through find, so names
 * match exactly and setting a known name replaces its value in place.
 */
#include "data/Value.h"

#include "data/Record.h"

#include <charconv>
#include <cmath>

namespace varelta::data {

// A null pointer leaves the default monostate, so the Value reads as None and asEntity throws.
Value::Value(EntityPtr e) {
    if (e)
        _v = std::move(e);
}

Value::Value(RecordPtr r) {
    if (r)
        _v = std::move(r);
}

std::optional<double> Value::toNumber() const {
    if (auto i = std::get_if<std::int64_t>(&_v))
        return static_cast<double>(*i);
    if (auto d = std::get_if<double>(&_v))
        return *d;
    return std::nullopt;
}

std::optional<std::int64_t> Value::toInteger() const {
    if (auto i = std::get_if<std::int64_t>(&_v))
        return *i;
    // Only a double inside the 64-bit range converts: outside it the conversion is undefined.
    if (auto d = std::get_if<double>(&_v); d && *d >= -0x1p63 && *d < 0x1p63)
        return static_cast<std::int64_t>(*d);
    return std::nullopt;
}

std::string Value::toString() const {
    switch (kind()) {
    case Kind::Bool:
        return asBool() ? "true" : "false";
    case Kind::Int:
        return std::to_string(asInt());
    case Kind::Double: {
        // The shortest form of a double takes at most 24 characters, so 32 hold it: 0.1 gives
        // "0.1" and 2.0 gives "2".
        char buf[32];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, asDouble());
        return ec == std::errc() ? std::string(buf, end) : std::string();
    }
    case Kind::Text:
        return asText();
    case Kind::Date:
        return std::to_string(asDate().msecs);
    case Kind::List: {
        std::string out;
        bool first = true;
        for (const auto& item : asList()) {
            if (!first)
                out += ',';
            // Nested lists flatten and a None leaves an empty place: {1, {2, 3}} gives "1,2,3",
            // {1, None, 2} gives "1,,2".
            out += item.toString();
            first = false;
        }
        return out;
    }
    default:
        return {};
    }
}

bool operator==(const Value& a, const Value& b) {
    // Numbers are compared before kinds, so Int 2 equals Double 2.0; a NaN equals nothing, itself
    // included.
    if (auto na = a.toNumber(), nb = b.toNumber(); na && nb)
        return *na == *nb;
    if (a.kind() != b.kind())
        return false;
    if (a.kind() == Value::Kind::Blob)
        return a.asBlob().sameBlock(b.asBlob());
    return a._v == b._v;
}

// Going through set means a repeated name keeps its first place and its last value.
Record::Record(std::initializer_list<Field> fields) {
    for (const auto& [name, value] : fields)
        set(name, value);
}

// None comes back both for a missing field and for a stored None; find tells them apart.
Value Record::get(const std::string& name) const {
    const Value* v = find(name);
    return v ? *v : Value();
}

const Value* Record::find(const std::string& name) const {
    for (const auto& f : _fields)
        if (f.first == name)
            return &f.second;
    return nullptr;
}

// The pointer leads into the field list, so adding or removing a field can invalidate it.
Value* Record::find(const std::string& name) {
    for (auto& f : _fields)
        if (f.first == name)
            return &f.second;
    return nullptr;
}

void Record::set(const std::string& name, Value value) {
    if (Value* v = find(name))
        *v = std::move(value);
    else
        _fields.emplace_back(name, std::move(value));
}

bool Record::remove(const std::string& name) {
    for (auto it = _fields.begin(); it != _fields.end(); ++it)
        if (it->first == name) {
            _fields.erase(it);
            return true;
        }
    return false;
}

} // namespace varelta::data
