/*
 * Declares three entity classes and describes the table of each. A setter hands the property name,
 * the field and the new value to change, and the description binds that same name to a column and
 * to the getter and setter. PlayItem points at a PlayHead and an EmpThree, in memory through
 * shared pointers and in the table through uid columns.
 */
#pragma once

// Small entity classes with the tables and fields of the catalogue item, the playlist and the
// playlist entry, so that the data layer's query tests need nothing from the layers above.

#include "data/EntityClass.h"

#include <memory>
#include <string>

// Designated initializers that leave out fields are the point of FieldInfo's defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace varelta::data::qfix {

// Its natural key has three parts, type, seq and part, so two rows may agree in two of them. The
// name each setter gives to change has to match the property of a column in entityClass, or the
// two would speak of different properties.
class EmpThree : public EntityOf<EmpThree> {
public:
    static constexpr const char* QUALIFIED_NAME = "qfix.EmpThree";
    // Defined inline further down, so that several source files can include the header without
    // clashing definitions.
    static const EntityClass& entityClass();

    const std::string& type() const { return _type; }
    void setType(std::string v) { change("type", _type, std::move(v)); }
    int seq() const { return _seq; }
    void setSeq(int v) { change("seq", _seq, v); }
    int part() const { return _part; }
    void setPart(int v) { change("part", _part, v); }
    const std::string& name() const { return _name; }
    void setName(std::string v) { change("name", _name, std::move(v)); }
    const std::string& title() const { return _title; }
    void setTitle(std::string v) { change("title", _title, std::move(v)); }
    const std::string& download() const { return _download; }
    void setDownload(std::string v) { change("download", _download, std::move(v)); }
    bool hasFile() const { return _hasFile; }
    void setHasFile(bool v) { change("hasFile", _hasFile, v); }

private:
    std::string _type, _name, _title, _download;
    // The numbers and the flag need their initializers, because a plain member can be
    // indeterminate without one; the strings start empty by themselves.
    int _seq = 0, _part = 0;
    bool _hasFile = false;
};

// Holds no pointer back to its items, so a PlayItem and its head form no ownership cycle.
class PlayHead : public EntityOf<PlayHead> {
public:
    static constexpr const char* QUALIFIED_NAME = "qfix.PlayHead";
    static const EntityClass& entityClass();

    const std::string& name() const { return _name; }
    void setName(std::string v) { change("name", _name, std::move(v)); }
    const std::string& description() const { return _description; }
    void setDescription(std::string v) { change("description", _description, std::move(v)); }

private:
    std::string _name, _description;
};

// Shares ownership of both referenced entities, so they stay alive as long as an entry points at
// them.
class PlayItem : public EntityOf<PlayItem> {
public:
    static constexpr const char* QUALIFIED_NAME = "qfix.PlayItem";
    static const EntityClass& entityClass();

    // Null until a head is set, although the matching column is declared notNull; the same holds
    // for empThree.
    const std::shared_ptr<PlayHead>& playHead() const { return _playHead; }
    void setPlayHead(std::shared_ptr<PlayHead> v) { change("playHead", _playHead, std::move(v)); }
    const std::shared_ptr<EmpThree>& empThree() const { return _empThree; }
    void setEmpThree(std::shared_ptr<EmpThree> v) { change("empThree", _empThree, std::move(v)); }
    int seq() const { return _seq; }
    void setSeq(int v) { change("seq", _seq, v); }

private:
    std::shared_ptr<PlayHead> _playHead;
    std::shared_ptr<EmpThree> _empThree;
    int _seq = 0;
};

inline const EntityClass& EmpThree::entityClass() {
    // A function-local static is built once, on the first call, and keeps one address, so callers
    // can hold a pointer to it. Designated initializers must follow the order of FieldInfo's
    // members, so a new setting goes in its declared place, not simply at the end. The text
    // defaults are the SQL literal '' with its quotes.
    static const EntityClass cls =
        EntityClassBuilder<EmpThree>(QUALIFIED_NAME, "empThree")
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

inline const EntityClass& PlayHead::entityClass() {
    // Only name is part of the natural key. The description column sets neither notNull nor a
    // default value.
    static const EntityClass cls =
        EntityClassBuilder<PlayHead>(QUALIFIED_NAME, "playHead")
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

inline const EntityClass& PlayItem::entityClass() {
    // Property and column names differ for the references: playHead is kept in playHead_uid and
    // empThree in empThree_uid. Each references entry is the address of a function, not a finished
    // description. The flags are not interchangeable: naturalKey marks head and item, key marks
    // head and seq, and parentKey marks the head alone.
    static const EntityClass cls =
        EntityClassBuilder<PlayItem>(QUALIFIED_NAME, "playItem")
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

} // namespace varelta::data::qfix

#pragma GCC diagnostic pop
