#pragma once

#include <string>
#include <string_view>

namespace varelta {

// How the catalogue's texts are compared for the user; ADM hands both to the data layer, which has
// no Unicode tables of its own.

// A search's fold: case, accents and compatibility forms go ("Été" and "ETE" both give "ete"), and
// "ß" becomes "ss", so a text typed without them still finds the name. "%", "_" and "\" stay as
// they are, as the LIKE that uses it needs.
std::string searchFold(std::string_view text);

// The order of names in the user's language, case aside: "Été" before "Straße" before "Zeit".
// Negative, 0 or positive as for strcmp. A program without a language (the C locale) sorts by the
// root order, which English uses, never by character codes.
int nameOrder(std::string_view a, std::string_view b);

} // namespace varelta
