#include "dataobj/entities/SysParam.h"

#include <algorithm>
#include <cctype>

namespace varelta {

bool SysParam::isParamValTrue(const std::optional<std::string>& value) {
    if (!value)
        return false;
    std::string upper = *value;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper == "1" || upper == "TRUE" || upper == "YES" || upper == "ON";
}

const data::EntityClass& SysParam::entityClass() {
    static const data::EntityClass cls =
        data::EntityClassBuilder<SysParam>(QUALIFIED_NAME, "sysParam")
            .column({.property = "id",
                     .fieldName = "id",
                     .dataType = "TEXT",
                     .notNull = true,
                     .naturalKey = true},
                    &SysParam::id, &SysParam::setId)
            .column({.property = "description", .fieldName = "description", .dataType = "TEXT"},
                    &SysParam::description, &SysParam::setDescription)
            .column({.property = "type", .fieldName = "type", .dataType = "TEXT"}, &SysParam::type,
                    &SysParam::setType)
            .column({.property = "paramvalue", .fieldName = "paramvalue", .dataType = "TEXT"},
                    &SysParam::paramvalue, &SysParam::setParamvalue)
            .build();
    return cls;
}

} // namespace varelta
