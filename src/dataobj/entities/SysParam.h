#pragma once

#include "data/EntityClass.h"

#include <optional>
#include <string>

namespace varelta {

// One named setting. Booleans are stored as "TRUE" or "FALSE"; see isParamValTrue for what reads true.
class SysParam : public data::EntityOf<SysParam> {
public:
    static constexpr const char* QUALIFIED_NAME = "varelta.dataobj.SysParam";
    static const data::EntityClass& entityClass();

    // True when the text, upper-cased, is "1", "TRUE", "YES" or "ON"; false for anything else and for none.
    static bool isParamValTrue(const std::optional<std::string>& value);

    const std::string& id() const { return _id; }
    void setId(std::string v) { change("id", _id, std::move(v)); }
    const std::string& description() const { return _description; }
    void setDescription(std::string v) { change("description", _description, std::move(v)); }
    // The value's type tag; the program writes "STRING".
    const std::string& type() const { return _type; }
    void setType(std::string v) { change("type", _type, std::move(v)); }
    // The value; none when the row holds NULL.
    const std::optional<std::string>& paramvalue() const { return _paramvalue; }
    void setParamvalue(std::optional<std::string> v) { change("paramvalue", _paramvalue, std::move(v)); }

    bool isTrue() const { return isParamValTrue(_paramvalue); }

private:
    std::string _id;
    std::string _description;
    std::string _type;
    std::optional<std::string> _paramvalue;
};

} // namespace varelta
