#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace SQLite {
class Database;
}

namespace varelta::data {

// Folds the letter case of a UTF-8 text, so that texts differing only in case become equal. The data
// layer has no Unicode tables of its own: the layer above hands one in.
using CaseFold = std::function<std::string(std::string_view)>;

// Replaces the engine's LIKE on the connection (both "a LIKE b" and "a LIKE b ESCAPE c") with one
// that compares the case folds of both sides, so letters outside plain English match across case
// too ("été" finds "Été"). "%", "_" and the escape character keep their meaning; the fold must leave
// them alone. A NULL side gives NULL, as the engine's own LIKE does; an escape that is not one
// character is an SQL error. Throws SQLite::Exception when the engine refuses the function.
void installCaseFoldLike(SQLite::Database& db, CaseFold fold);

} // namespace varelta::data
