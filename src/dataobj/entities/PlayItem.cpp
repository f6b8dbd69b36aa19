/*
 * Maps a playlist entry to table playItem, which ties a PlayHead row to an EmpThree row by uid.
 * Both tables must exist before this one is created.
 */
#include "dataobj/entities/PlayItem.h"

namespace varelta {

// Two pairs of columns identify an entry: playHead with empThree is the natural key, and playHead
// with seq carries the key flag. The referenced classes are given as function pointers, so
// building this description does not itself call them.
const data::EntityClass& PlayItem::entityClass() {
    // The list screen shows entries under the catalogue item's word, hence the same singular and plural.
    static const data::EntityClass cls =
        data::EntityClassBuilder<PlayItem>(QUALIFIED_NAME, "playItem")
            .describedAs("Sermon", "Sermon")
            .column({.property = "playHead",
                     .fieldName = "playHead_uid",
                     .dataType = "TEXT",
                     .notNull = true,
                     .naturalKey = true,
                     .key = true,
                     .references = &PlayHead::entityClass,
                     .parentKey = true},
                    &PlayItem::playHead, &PlayItem::setPlayHead)
            .column({.property = "empThree",
                     .fieldName = "empThree_uid",
                     .dataType = "TEXT",
                     .notNull = true,
                     .naturalKey = true,
                     .references = &EmpThree::entityClass},
                    &PlayItem::empThree, &PlayItem::setEmpThree)
            .column(
                {.property = "seq", .fieldName = "seq", .dataType = "INTEGER", .notNull = true, .key = true},
                &PlayItem::seq, &PlayItem::setSeq)
            .build();
    return cls;
}

} // namespace varelta
