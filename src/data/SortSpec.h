#pragma once

#include <optional>
#include <string>

namespace varelta::data {

// A sort request of a criteria query: a property chain and how to compare its values.
struct SortSpec {
    std::string name;
    bool caseInsensitive = false;
    bool descending = false;
    std::optional<bool> numeric = std::nullopt;
};

} // namespace varelta::data
