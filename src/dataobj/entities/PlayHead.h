/*
 * Holds a playlist's name and description in memory and reports each new value through change()
 * under its property name, the one the column mapping uses.
 */
#pragma once

#include "data/EntityClass.h"

#include <string>

namespace varelta {

// One playlist of the user's.
class PlayHead : public data::EntityOf<PlayHead> {
public:
    static constexpr const char* QUALIFIED_NAME = "varelta.dataobj.PlayHead";
    static const data::EntityClass& entityClass();

    // Unique among playlists.
    const std::string& name() const { return _name; }
    void setName(std::string v) { change("name", _name, std::move(v)); }
    const std::string& description() const { return _description; }
    void setDescription(std::string v) { change("description", _description, std::move(v)); }

private:
    std::string _name;
    std::string _description;
};

} // namespace varelta
