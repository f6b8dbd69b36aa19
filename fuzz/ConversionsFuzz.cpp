// The date and boolean conversions of the data layer over any text and any instant: no crash, no
// undefined behaviour, and a parsed date written out and read again is the same instant.
#include "data/SQLConversions.h"
#include "data/SQLManager.h"

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

using namespace varelta::data;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    if (const auto date = parseISODate(text)) {
        const std::string written = toISODateString(*date);
        const auto again = parseISODate(written);
        if (!again)
            std::abort();
        // One more round settles a normalised form (31 February, a second of 60).
        if (parseISODate(toISODateString(*again))->msecs != again->msecs)
            std::abort();
    }
    if (size >= sizeof(std::int64_t)) {
        std::int64_t ms = 0;
        std::memcpy(&ms, data, sizeof ms);
        (void)toISODateString(DateTime{ms});
    }

    PropertyInfo boolean;
    boolean.propertyTypeName = "Boolean";
    boolean.readAs = PropertyInfo::ReadAs::Boolean;
    const Value b = convertSQLValue(Value(text), boolean);
    static const std::regex trueForm(SQLManager::RE_BOOLEAN, std::regex::icase);
    if (b.kind() != Value::Kind::Bool || b.asBool() != std::regex_match(text, trueForm))
        std::abort();

    PropertyInfo date;
    date.propertyTypeName = "Date";
    date.readAs = PropertyInfo::ReadAs::Date;
    (void)convertSQLValue(Value(text), date);
    PropertyInfo array;
    array.propertyTypeName = "Array";
    array.readAs = PropertyInfo::ReadAs::Array;
    (void)convertSQLValue(Value(text), array);
    (void)toStoredValue(Value(text));
    return 0;
}
