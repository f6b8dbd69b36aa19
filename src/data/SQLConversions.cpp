/*
 * Converts values between their property form and the form stored in a column. Writing goes
 * through toStoredValue, while reading goes through convertSQLValue, which picks a conversion by
 * the property's type. The two date functions form a pair: toISODateString writes local time as
 * text and parseISODate reads that text back, so both depend on the time zone of the process. Text
 * that does not fit the date form yields none instead of an exception.
 */
#include "data/SQLConversions.h"

#include "data/EntityInfo.h"
#include "data/PropertyType.h"
#include "data/Record.h"

#include <cctype>
#include <cstdio>
#include <ctime>

namespace varelta::data {

Value toStoredValue(const Value& value) {
    switch (value.kind()) {
    case Value::Kind::Date:
        return toISODateString(value.asDate());
    case Value::Kind::Bool:
        return value.asBool() ? "TRUE" : "FALSE";
    case Value::Kind::List:
        return value.toString();
    case Value::Kind::Entity:
        return value.asEntity()->uid();
    default:
        return value;
    }
}

// The type name is tested before the class, so a property named as "Date", "Boolean" or "Array"
// keeps that conversion even when propertyTypeClass is set.
PropertyInfo::ReadAs readConversionOf(const PropertyInfo& property) {
    using R = PropertyInfo::ReadAs;
    const std::string& type = property.propertyTypeName;
    if (type == "Date")
        return R::Date;
    if (type == "Boolean")
        return R::Boolean;
    if (type == "Array")
        return R::Array;
    return property.propertyTypeClass ? R::Reference : R::Unchanged;
}

Value convertSQLValue(Value value, const PropertyInfo& property) {
    // Unknown means the conversion was not worked out beforehand. It is then derived on this call
    // and not stored, since the property is const.
    const auto readAs =
        property.readAs == PropertyInfo::ReadAs::Unknown ? readConversionOf(property) : property.readAs;
    switch (readAs) {
    case PropertyInfo::ReadAs::Unknown:
    case PropertyInfo::ReadAs::Unchanged:
        return value;
    case PropertyInfo::ReadAs::Date: {
        if (!value.is(Value::Kind::Text))
            return {};
        auto date = parseISODate(value.asText());
        return date ? Value(*date) : Value();
    }
    case PropertyInfo::ReadAs::Boolean:
        if (value.is(Value::Kind::Text))
            return isBooleanTrueText(value.asText());
        // A number is judged by its text form. None gives false, so a Boolean property does not
        // come out as none.
        return !value.isNone() && isBooleanTrueText(value.toString());
    case PropertyInfo::ReadAs::Array: {
        std::string text = value.toString();
        if (value.isNone() || text.empty())
            return {};
        List parts;
        std::size_t start = 0;
        for (;;) {
            std::size_t comma = text.find(',', start);
            // At the last part comma is npos, and substr cuts the oversized count at the end of
            // the text. "a,,b" gives "a", "" and "b".
            parts.emplace_back(text.substr(start, comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        return parts;
    }
    case PropertyInfo::ReadAs::Reference:
        if (value.isNone())
            return {};
        return Record::make({{"uid", value.toString()}});
    }
    return value;
}

std::string toISODateString(DateTime date) {
    std::int64_t secs = date.msecs / 1000, ms = date.msecs % 1000;
    // Division truncates toward zero, so a time before 1970 can leave a negative remainder. For -1
    // ms, secs 0 and ms -1 become secs -1 and ms 999.
    if (ms < 0) {
        ms += 1000;
        secs -= 1;
    }
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

std::optional<std::string> toISODateString(const std::optional<DateTime>& date) {
    if (!date)
        return std::nullopt;
    return toISODateString(*date);
}

namespace {
// Reads exactly count digits. pos moves only on success, but out may already be changed on
// failure.
bool readDigits(std::string_view text, std::size_t& pos, std::size_t count, int& out) {
    if (pos + count > text.size())
        return false;
    out = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    pos += count;
    return true;
}
bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}
} // namespace

std::optional<DateTime> parseISODate(std::string_view text) {
    std::size_t pos = 0;
    int year, month, day, hour, minute, second;
    if (!readDigits(text, pos, 4, year) || !expect(text, pos, '-') || !readDigits(text, pos, 2, month) ||
        !expect(text, pos, '-') || !readDigits(text, pos, 2, day))
        return std::nullopt;
    if (pos >= text.size() || !(text[pos] == 'T' || std::isspace(static_cast<unsigned char>(text[pos]))))
        return std::nullopt;
    ++pos;
    if (!readDigits(text, pos, 2, hour) || !expect(text, pos, ':') || !readDigits(text, pos, 2, minute) ||
        !expect(text, pos, ':') || !readDigits(text, pos, 2, second))
        return std::nullopt;
    int millis = 0;
    if (pos < text.size()) {
        if (!expect(text, pos, '.'))
            return std::nullopt;
        int digits = 0;
        while (pos < text.size() && digits < 3 && text[pos] >= '0' && text[pos] <= '9') {
            millis = millis * 10 + (text[pos++] - '0');
            ++digits;
        }
        // Scales a short fraction to milliseconds: ".5" reads 5, then becomes 50 and 500. A fourth
        // digit stays unread and makes the length check below reject the text.
        for (; digits < 3; ++digits)
            millis *= 10;
        if (pos != text.size())
            return std::nullopt;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving time applies; a fixed 0 would
    // shift summer times by the saving offset.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    return DateTime{static_cast<std::int64_t>(t) * 1000 + millis};
}

} // namespace varelta::data
