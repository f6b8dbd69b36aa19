#pragma once

#include "data/Value.h"

#include <functional>
#include <string>
#include <vector>

namespace varelta {

// What one line of a list row shows, written as a short text: fields and dotted property paths of
// the row's item, fixed texts ("$" pieces) and alternatives ("a|b"), separated by ",". The text is
// parsed once when it is set; line() builds the line of an item from the parsed tokens.
class FieldSpec {
public:
    struct Token {
        enum class Kind { Format, Field, List };
        Kind kind;
        // The fixed text (Format), the field name (Field) or the alternatives in order (List).
        std::vector<std::string> parts;
    };
    // Turns a value into text; the list passes its date formatting for fields named "timestamp".
    using Formatter = std::function<std::string(const std::string& field, const data::Value& value)>;

    FieldSpec() = default;
    explicit FieldSpec(std::string spec);

    const std::string& spec() const { return _spec; }
    // Empty for a specification that names one plain field.
    const std::vector<Token>& tokens() const { return _tokens; }

    // The line of `item` (an entity or a record). An empty specification gives an empty line.
    std::string line(const data::Value& item, const std::string& separator, const Formatter& format) const;

    // The value of a property of an entity or a field of a record; none when the item has no such
    // name or is neither.
    static data::Value fieldOf(const data::Value& item, const std::string& name);
    // None and empty text count as holding no value.
    static bool holdsValue(const data::Value& value);

private:
    std::string _spec;
    std::vector<Token> _tokens;
};

} // namespace varelta
