#pragma once

#include "data/EntityInfo.h"
#include "data/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace varelta::data {

// The write conversion, applied to every value bound to a statement parameter: a date becomes
// its toISODateString text, a boolean "TRUE" or "FALSE", a list the text forms of its items
// joined by "," and an entity its uid; everything else is unchanged.
Value toStoredValue(const Value& value);

// The read conversion of a column value copied into a property, by the property's type:
//   "Date"     parseISODate of the text; none when none or not of the accepted form
//   "Boolean"  true when the text is one of the RE_BOOLEAN forms, else false
//   "Array"    none when none or empty, else the text split at every ","
//   an entity class: none when none, else a record holding only uid = the text
//   anything else: unchanged
// Taken by value, so that a caller done with a row's value can move it in instead of copying it.
// Follows the property's `readAs`.
Value convertSQLValue(Value value, const PropertyInfo& property);
// Which of those conversions the property's type names.
PropertyInfo::ReadAs readConversionOf(const PropertyInfo& property);

// "yyyy-MM-dd HH:mm:ss.zzz" in local time, e.g. "2014-03-09 07:05:01.040".
std::string toISODateString(DateTime date);
std::optional<std::string> toISODateString(const std::optional<DateTime>& date);
// The whole text must be "yyyy-MM-dd", one white-space character or "T", "HH:mm:ss", and
// optionally "." with up to three digits (padded on the right: ".5" is 500 ms). Local time.
std::optional<DateTime> parseISODate(std::string_view text);

} // namespace varelta::data
