#include "data/NameCollation.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

namespace varelta::data {

namespace {

int compare(void* held, int leftBytes, const void* left, int rightBytes, const void* right) {
    const Collation& collation = *static_cast<const Collation*>(held);
    const std::string_view a(static_cast<const char*>(left), static_cast<std::size_t>(leftBytes));
    const std::string_view b(static_cast<const char*>(right), static_cast<std::size_t>(rightBytes));
    try {
        const int order = collation(a, b);
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    } catch (...) {
        // A collation cannot report an error to the engine: the byte order stands in.
        return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
    }
}

} // namespace

void installNameCollation(SQLite::Database& db, Collation collation) {
    // The engine owns its copy and drops it when the collation is replaced or the connection closes
    // (and when the registration fails).
    auto* held = new Collation(std::move(collation));
    const int rc = sqlite3_create_collation_v2(db.getHandle(), NAME_COLLATION, SQLITE_UTF8, held, &compare,
                                               [](void* p) { delete static_cast<Collation*>(p); });
    if (rc != SQLITE_OK)
        throw SQLite::Exception(db.getHandle(), rc);
}

} // namespace varelta::data
