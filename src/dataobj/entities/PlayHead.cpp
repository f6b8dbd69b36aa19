/*
 * Maps a playlist to table playHead, with the name as its natural key.
 */
#include "dataobj/entities/PlayHead.h"

namespace varelta {

const data::EntityClass& PlayHead::entityClass() {
    // Description is declared with neither notNull nor a default, unlike the text columns of
    // EmpThree, so its column may hold NULL. Later calls return this same object.
    static const data::EntityClass cls =
        data::EntityClassBuilder<PlayHead>(QUALIFIED_NAME, "playHead")
            .describedAs("Playlist", "Playlists")
            .column({.property = "name",
                     .fieldName = "name",
                     .dataType = "TEXT",
                     .notNull = true,
                     .naturalKey = true},
                    &PlayHead::name, &PlayHead::setName)
            .column({.property = "description", .fieldName = "description", .dataType = "TEXT"},
                    &PlayHead::description, &PlayHead::setDescription)
            .build();
    return cls;
}

} // namespace varelta
