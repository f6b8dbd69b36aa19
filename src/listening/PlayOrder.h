#pragma once

#include "data/Entity.h"

#include <memory>

namespace varelta {

class EmpThree;
class PlayItem;

// Continuous play's order, which Next and Previous follow too: in a playlist its entries by their
// place; in the catalogue the parts of a number, then the numbers of the same type.
class PlayOrder {
public:
    // The row after (+1) or before (-1) an item (a playlist entry, or a catalogue item when `entry` is
    // null) and its item; both null when there is none, or its recording is not stored (unless
    // `notStoredToo`, and it can be downloaded).
    struct Neighbour {
        data::EntityPtr row;
        std::shared_ptr<EmpThree> item;
    };
    static Neighbour neighbour(const std::shared_ptr<EmpThree>& item, const std::shared_ptr<PlayItem>& entry,
                               int direction, bool notStoredToo = false);
};

} // namespace varelta
