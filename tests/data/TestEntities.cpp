/*
 * Describes to the framework how the properties of the test entities map to typed fields. Every
 * entityClass() takes the same path: the first call chains a builder from the qualified name to
 * build() and keeps the result in a function-local static, and later calls return that same
 * object. A column pairs the field's description with the getter and setter that give access to
 * the property. References to other classes are passed as function addresses, so one description
 * can be built before the one it points to.
 */
#include "TestEntities.h"

namespace varelta::data::testfix {

// The natural key has three parts, type, seq and part, all of them notNull. For example, ("a", 1,
// 1) and ("a", 1, 2) are different keys, because part alone is enough to tell them apart. The
// remaining columns lie outside the key and carry defaults.
const EntityClass& CatalogueItem::entityClass() {
    static const EntityClass cls =
        EntityClassBuilder<CatalogueItem>(QUALIFIED_NAME, "empThree")
            .describedAs("Sermon", "Sermons")
            .column({.property = "type",
                     .fieldName = "type",
                     .dataType = "TEXT",
                     .notNull = true,
                     .naturalKey = true},
                    &CatalogueItem::type, &CatalogueItem::setType)
            .column({.property = "seq",
                     .fieldName = "seq",
                     .dataType = "INTEGER",
                     .notNull = true,
                     .naturalKey = true},
                    &CatalogueItem::seq, &CatalogueItem::setSeq)
            .column({.property = "part",
                     .fieldName = "part",
                     .dataType = "INTEGER",
                     .notNull = true,
                     .naturalKey = true},
                    &CatalogueItem::part, &CatalogueItem::setPart)
            .column({.property = "name", .fieldName = "name", .dataType = "TEXT", .defaultValue = "''"},
                    &CatalogueItem::name, &CatalogueItem::setName)
            .column({.property = "title", .fieldName = "title", .dataType = "TEXT", .defaultValue = "''"},
                    &CatalogueItem::title, &CatalogueItem::setTitle)
            .column(
                {.property = "download", .fieldName = "download", .dataType = "TEXT", .defaultValue = "''"},
                &CatalogueItem::download, &CatalogueItem::setDownload)
            .column(
                {.property = "hasFile", .fieldName = "hasFile", .dataType = "BOOLEAN", .defaultValue = "0"},
                &CatalogueItem::hasFile, &CatalogueItem::setHasFile)
            .build();
    // The reference stays valid until static objects are destroyed at program exit, so callers can
    // hold on to it and have nothing to free.
    return cls;
}

const EntityClass& Playlist::entityClass() {
    // Designated initialisers must follow the order in which the members are declared, so a new
    // attribute has to go in its proper place to compile. Attributes left out, such as notNull for
    // description, keep their default.
    static const EntityClass cls =
        EntityClassBuilder<Playlist>(QUALIFIED_NAME, "playHead")
            .describedAs("Playlist", "Playlists")
            .column({.property = "name",
                     .fieldName = "name",
                     .dataType = "TEXT",
                     .notNull = true,
                     .naturalKey = true},
                    &Playlist::name, &Playlist::setName)
            .column({.property = "description", .fieldName = "description", .dataType = "TEXT"},
                    &Playlist::description, &Playlist::setDescription)
            .build();
    return cls;
}

// Two key sets overlap here: naturalKey marks playHead and empThree, while key marks playHead and
// seq. Only playHead belongs to both, and it alone is also the parentKey.
const EntityClass& PlaylistEntry::entityClass() {
    static const EntityClass cls =
        EntityClassBuilder<PlaylistEntry>(QUALIFIED_NAME, "playItem")
            .describedAs("Sermon", "Sermon")
            .column({.property = "playHead",
                     .fieldName = "playHead_uid",
                     .dataType = "TEXT",
                     .notNull = true,
                     .naturalKey = true,
                     .key = true,
                     .references = &Playlist::entityClass,
                     .parentKey = true},
                    &PlaylistEntry::playHead, &PlaylistEntry::setPlayHead)
            .column({.property = "empThree",
                     .fieldName = "empThree_uid",
                     .dataType = "TEXT",
                     .notNull = true,
                     .naturalKey = true,
                     .references = &CatalogueItem::entityClass},
                    &PlaylistEntry::empThree, &PlaylistEntry::setEmpThree)
            .column(
                {.property = "seq", .fieldName = "seq", .dataType = "INTEGER", .notNull = true, .key = true},
                &PlaylistEntry::seq, &PlaylistEntry::setSeq)
            .build();
    return cls;
}

// The property is called et_id although its accessors are etId and setEtId. Code that goes by
// property name has to use the spelling with the underscore.
const EntityClass& Detail::entityClass() {
    static const EntityClass cls =
        EntityClassBuilder<Detail>(QUALIFIED_NAME, "empDetail")
            .column({.property = "et_id",
                     .fieldName = "et_id",
                     .dataType = "TEXT",
                     .notNull = true,
                     .naturalKey = true},
                    &Detail::etId, &Detail::setEtId)
            .column(
                {.property = "position", .fieldName = "position", .dataType = "NUMERIC", .defaultValue = "0"},
                &Detail::position, &Detail::setPosition)
            .column({.property = "file", .fieldName = "file", .dataType = "BLOB"}, &Detail::file,
                    &Detail::setFile)
            .build();
    return cls;
}

// The property extra is registered with property() instead of column(): it has accessors but no
// field name or data type.
const EntityClass& Note::entityClass() {
    static const EntityClass cls =
        EntityClassBuilder<Note>(QUALIFIED_NAME, "note")
            .column({.property = "text", .fieldName = "text", .dataType = "TEXT"}, &Note::text,
                    &Note::setText)
            .column({.property = "when", .fieldName = "whenAt", .dataType = "TEXT"}, &Note::when,
                    &Note::setWhen)
            .column({.property = "flag", .fieldName = "flag", .dataType = "BOOLEAN"}, &Note::flag,
                    &Note::setFlag)
            .column({.property = "tags", .fieldName = "tags", .dataType = "TEXT"}, &Note::tags,
                    &Note::setTags)
            .column({.property = "score", .fieldName = "score", .dataType = "NUMERIC"}, &Note::score,
                    &Note::setScore)
            .property("extra", &Note::extra, &Note::setExtra)
            .build();
    return cls;
}

const EntityClass& Person::entityClass() {
    // The mentor column takes the address of this very function. Calling it here instead would
    // re-enter the initialisation of cls while it is still running, which is undefined behaviour.
    static const EntityClass cls = EntityClassBuilder<Person>(QUALIFIED_NAME, "person")
                                       .column({.property = "name", .fieldName = "name", .dataType = "TEXT"},
                                               &Person::name, &Person::setName)
                                       .column({.property = "mentor",
                                                .fieldName = "mentor_uid",
                                                .dataType = "TEXT",
                                                .references = &Person::entityClass},
                                               &Person::mentor, &Person::setMentor)
                                       .build();
    return cls;
}

// Only the accessor types show that beta leads to the class Beta; the column itself sets no
// references attribute.
const EntityClass& Alpha::entityClass() {
    static const EntityClass cls =
        EntityClassBuilder<Alpha>(QUALIFIED_NAME, "alpha")
            .column({.property = "beta", .fieldName = "beta_uid", .dataType = "TEXT"}, &Alpha::beta,
                    &Alpha::setBeta)
            .build();
    return cls;
}

const EntityClass& Beta::entityClass() {
    static const EntityClass cls =
        EntityClassBuilder<Beta>(QUALIFIED_NAME, "beta")
            .column({.property = "alpha", .fieldName = "alpha_uid", .dataType = "TEXT"}, &Beta::alpha,
                    &Beta::setAlpha)
            .build();
    return cls;
}

// The field() call takes no member pointers, so the compiler accepts colour although the class has
// no such member. The same mistake in a column() call would not compile.
const EntityClass& Broken::entityClass() {
    static const EntityClass cls =
        EntityClassBuilder<Broken>(QUALIFIED_NAME, "broken")
            .field({.property = "colour", .fieldName = "colour", .dataType = "TEXT"})
            .build();
    return cls;
}

} // namespace varelta::data::testfix
