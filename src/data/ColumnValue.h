#pragma once

#include <cstdint>
#include <string_view>

namespace varelta::data {

// A column of the current row as the engine holds it, for a merge that hands it to a property
// without building a Value: only the plain kinds; a text is valid until the next row. `Other`
// stands for anything that goes the general way (byte blocks, a large block's row).
struct ColumnValue {
    enum class Kind { None, Bool, Int, Double, Text, Other };
    Kind kind = Kind::Other;
    bool boolean = false;
    std::int64_t integer = 0;
    double real = 0;
    std::string_view text;
};

} // namespace varelta::data
