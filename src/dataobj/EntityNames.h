#pragma once

#include <QString>

#include <string>

namespace varelta {

// The entities' display names ("Sermon", "Playlists") in the user's language. The names are declared
// by the Qt-free entity classes; their translations live here.
QString entityDisplayName(const std::string& name);

} // namespace varelta
