#pragma once

#include <functional>
#include <string_view>

namespace SQLite {
class Database;
}

namespace varelta::data {

// Orders two UTF-8 texts as the user's language does: negative when the first comes first, 0 when
// they are equal, positive otherwise. The data layer has no Unicode tables of its own: the layer
// above hands one in.
using Collation = std::function<int(std::string_view, std::string_view)>;

// The name the collation is registered under; ORDER BY terms name it ("name COLLATE NAME_ORDER").
inline constexpr const char* NAME_COLLATION = "NAME_ORDER";

// Registers the collation on the connection under NAME_COLLATION. Throws SQLite::Exception when the
// engine refuses it.
void installNameCollation(SQLite::Database& db, Collation collation);

} // namespace varelta::data
