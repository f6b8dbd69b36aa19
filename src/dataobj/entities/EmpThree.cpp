/*
 * Maps a catalogue item to table empThree through a description built once, on first use. The
 * property names are the same strings that the setters pass to change(), so renaming one means
 * renaming both.
 */
#include "dataobj/entities/EmpThree.h"

namespace varelta {

const data::EntityClass& EmpThree::entityClass() {
    // Type, seq and part together form the natural key, so the parts of one longer item can share
    // type and seq and differ in part alone. RecordingStore writes hasFile as 'TRUE' or 'FALSE'
    // with SQL of its own, past setHasFile(), so an object loaded earlier can hold an older value.
    static const data::EntityClass cls =
        data::EntityClassBuilder<EmpThree>(QUALIFIED_NAME, "empThree")
            .describedAs("Sermon", "Sermons")
            .column({.property = "type",
                     .fieldName = "type",
                     .dataType = "TEXT",
                     .notNull = true,
                     .naturalKey = true},
                    &EmpThree::type, &EmpThree::setType)
            .column({.property = "seq",
                     .fieldName = "seq",
                     .dataType = "INTEGER",
                     .notNull = true,
                     .naturalKey = true},
                    &EmpThree::seq, &EmpThree::setSeq)
            .column({.property = "part",
                     .fieldName = "part",
                     .dataType = "INTEGER",
                     .notNull = true,
                     .naturalKey = true},
                    &EmpThree::part, &EmpThree::setPart)
            .column({.property = "name", .fieldName = "name", .dataType = "TEXT", .defaultValue = "''"},
                    &EmpThree::name, &EmpThree::setName)
            .column({.property = "title", .fieldName = "title", .dataType = "TEXT", .defaultValue = "''"},
                    &EmpThree::title, &EmpThree::setTitle)
            .column(
                {.property = "download", .fieldName = "download", .dataType = "TEXT", .defaultValue = "''"},
                &EmpThree::download, &EmpThree::setDownload)
            .column(
                {.property = "hasFile", .fieldName = "hasFile", .dataType = "BOOLEAN", .defaultValue = "0"},
                &EmpThree::hasFile, &EmpThree::setHasFile)
            .build();
    return cls;
}

} // namespace varelta
