#pragma once

#include "data/Blob.h"

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace varelta::data {

class Entity;
class Record;
class Value;

using EntityPtr = std::shared_ptr<Entity>;
// Records have reference semantics, like the framework's state records: copies of a Value share one.
using RecordPtr = std::shared_ptr<Record>;
using List = std::vector<Value>;

// A date and time as milliseconds since the epoch; formatting and parsing happen in local time.
struct DateTime {
    std::int64_t msecs = 0;
    auto operator<=>(const DateTime&) const = default;
};

// The one dynamic value of the framework: none, boolean, integer, real, text (UTF-8), date,
// list, byte block, entity or record. Properties, column values, parameters and row fields are Values.
class Value {
public:
    enum class Kind { None, Bool, Int, Double, Text, Date, List, Blob, Entity, Record };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : _v(b) {}
    Value(int i) : _v(std::int64_t{i}) {}
    Value(std::int64_t i) : _v(i) {}
    Value(double d) : _v(d) {}
    Value(const char* s) : _v(std::string(s)) {}
    Value(std::string s) : _v(std::move(s)) {}
    Value(DateTime d) : _v(d) {}
    Value(List l) : _v(std::move(l)) {}
    Value(Blob b) : _v(std::move(b)) {}
    Value(EntityPtr e);
    Value(RecordPtr r);

    Kind kind() const { return static_cast<Kind>(_v.index()); }
    bool isNone() const { return kind() == Kind::None; }
    bool is(Kind k) const { return kind() == k; }

    // Typed reads; each throws std::bad_variant_access when the Value holds another kind.
    bool asBool() const { return std::get<bool>(_v); }
    std::int64_t asInt() const { return std::get<std::int64_t>(_v); }
    double asDouble() const { return std::get<double>(_v); }
    const std::string& asText() const { return std::get<std::string>(_v); }
    DateTime asDate() const { return std::get<DateTime>(_v); }
    const List& asList() const { return std::get<List>(_v); }
    const Blob& asBlob() const { return std::get<Blob>(_v); }
    const EntityPtr& asEntity() const { return std::get<EntityPtr>(_v); }
    const RecordPtr& asRecord() const { return std::get<RecordPtr>(_v); }
    // Move the text / list / entity out, for a reader that is done with the Value (it keeps an
    // unspecified one); each throws std::bad_variant_access when the Value holds another kind.
    std::string takeText() { return std::move(std::get<std::string>(_v)); }
    List takeList() { return std::move(std::get<List>(_v)); }
    EntityPtr takeEntity() { return std::move(std::get<EntityPtr>(_v)); }
    // Replace the value in place, without a temporary Value: a text keeps the buffer it has.
    void setNone() { _v.emplace<std::monostate>(); }
    void setInt(std::int64_t i) { _v = i; }
    void setDouble(double d) { _v = d; }
    void setText(std::string_view text) {
        // A buffer too small (a text moved out leaves none) is replaced: building a text is
        // cheaper than growing one.
        if (auto s = std::get_if<std::string>(&_v); s && s->capacity() >= text.size())
            s->assign(text);
        else
            _v = std::string(text);
    }

    // Numbers of either kind as a real / as an integer (reals truncated; none past the 64-bit range);
    // none otherwise.
    std::optional<double> toNumber() const;
    std::optional<std::int64_t> toInteger() const;
    // The text form: texts as they are, numbers in shortest form, booleans "true"/"false",
    // dates as milliseconds, lists joined by ",", none as ""; blobs, entities and records as "".
    std::string toString() const;

    // Identity for shared kinds (entities, records, byte blocks), value for the rest; an integer and
    // a real with the same number are equal. Used for change detection.
    friend bool operator==(const Value& a, const Value& b);

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, DateTime, List, Blob, EntityPtr,
                 RecordPtr>
        _v;
};

} // namespace varelta::data
