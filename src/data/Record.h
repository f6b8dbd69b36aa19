#pragma once

#include "data/Value.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace varelta::data {

// An insertion-ordered map from name to Value: a result row, a merge record, a projection result,
// an entity's state record. Records are small, so lookups scan.
class Record {
public:
    using Field = std::pair<std::string, Value>;

    Record() = default;
    Record(std::initializer_list<Field> fields);
    static RecordPtr make(std::initializer_list<Field> fields = {}) {
        return std::make_shared<Record>(fields);
    }

    bool has(const std::string& name) const { return find(name) != nullptr; }
    // The value under `name`, none when absent.
    Value get(const std::string& name) const;
    const Value* find(const std::string& name) const;
    Value* find(const std::string& name);
    // Sets the value, appending the name when it is new.
    void set(const std::string& name, Value value);
    // Appends without looking for the name: for callers that know it is new (rows of a statement).
    void append(std::string name, Value value) { _fields.emplace_back(std::move(name), std::move(value)); }
    void reserve(std::size_t n) { _fields.reserve(n); }
    bool remove(const std::string& name);
    void clear() { _fields.clear(); }

    std::size_t size() const { return _fields.size(); }
    bool empty() const { return _fields.empty(); }
    const std::vector<Field>& fields() const { return _fields; }
    // The value at a position, for readers that looked the name up once (rows of one statement).
    Value& valueAt(std::size_t index) { return _fields[index].second; }
    const Value& valueAt(std::size_t index) const { return _fields[index].second; }
    const std::string& nameAt(std::size_t index) const { return _fields[index].first; }
    auto begin() const { return _fields.begin(); }
    auto end() const { return _fields.end(); }

    friend bool operator==(const Record&, const Record&) = default;

private:
    std::vector<Field> _fields;
};

} // namespace varelta::data
