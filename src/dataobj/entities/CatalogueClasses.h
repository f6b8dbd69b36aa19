#pragma once

#include "data/EntityClass.h"

#include <vector>

namespace varelta {

// The five classes of the catalogue database, in the order the data manager registers them.
std::vector<const data::EntityClass*> catalogueClasses();

// The same classes in the order their tables are created: those that playItem references come first.
std::vector<const data::EntityClass*> tableCreationOrder();

} // namespace varelta
