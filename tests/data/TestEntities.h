/*
 * Each class here pairs plain C++ state with a description that the framework can read. Getters
 * return the stored member, and setters pass the property name, the member and the new value to
 * change() rather than assigning directly. The static entityClass() functions further down list
 * the same property names with their field names, types and key flags, and build that list once,
 * on first use. The name given to change() and the one in the description are separate string
 * literals that the compiler does not compare, so a rename has to touch both.
 */
#pragma once

// Small entity classes for the framework's own tests and benchmarks: the shapes of the catalogue item,
// playlist, playlist entry and detail row, plus classes for conversions, self and mutual references and a
// broken declaration.

#include "data/EntityClass.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varelta::data::testfix {

// The class passes itself to its base as a template argument, which lets the base work with the
// concrete type without virtual calls. The other entities follow the same pattern.
class CatalogueItem : public EntityOf<CatalogueItem> {
public:
    static constexpr const char* QUALIFIED_NAME = "testfix.CatalogueItem";
    static const EntityClass& entityClass();

    const std::string& type() const { return _type; }
    // The value is taken by copy and then moved on, so a caller that hands over a temporary string
    // pays for no extra copy of the text.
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
    // Without these initialisers a new item would hold indeterminate numbers. The zero also gives
    // seq and part a definite value before any setter runs, although both are key columns.
    int _seq = 0, _part = 0;
    bool _hasFile = false;
};

// Both properties are optional in C++, but only the name is notNull in the description, so a
// playlist may lack a description and still satisfy its columns.
class Playlist : public EntityOf<Playlist> {
public:
    static constexpr const char* QUALIFIED_NAME = "testfix.Playlist";
    static const EntityClass& entityClass();

    // Optional, so that a missing name reaches the NOT NULL constraint instead of becoming "".
    const std::optional<std::string>& name() const { return _name; }
    void setName(std::optional<std::string> v) { change("name", _name, std::move(v)); }
    const std::optional<std::string>& description() const { return _description; }
    void setDescription(std::optional<std::string> v) { change("description", _description, std::move(v)); }

private:
    std::optional<std::string> _name, _description;
};

// Joins one playlist to one catalogue item and gives the pair a position, seq. The links run one
// way: neither Playlist nor CatalogueItem has a member that points back to its entries.
class PlaylistEntry : public EntityOf<PlaylistEntry> {
public:
    static constexpr const char* QUALIFIED_NAME = "testfix.PlaylistEntry";
    static const EntityClass& entityClass();

    const std::shared_ptr<Playlist>& playHead() const { return _playHead; }
    // Passing a null pointer is possible in C++, but the playHead column is notNull, so an entry
    // needs a playlist before it fits its description.
    void setPlayHead(std::shared_ptr<Playlist> v) { change("playHead", _playHead, std::move(v)); }
    const std::shared_ptr<CatalogueItem>& empThree() const { return _empThree; }
    void setEmpThree(std::shared_ptr<CatalogueItem> v) { change("empThree", _empThree, std::move(v)); }
    int seq() const { return _seq; }
    void setSeq(int v) { change("seq", _seq, v); }

private:
    // The entry shares ownership of its playlist and item, which therefore live at least as long
    // as the entry refers to them. With no pointer back, these two links cannot form an ownership
    // cycle.
    std::shared_ptr<Playlist> _playHead;
    std::shared_ptr<CatalogueItem> _empThree;
    int _seq = 0;
};

// Holds its et_id as plain text rather than as a pointer to another entity, so setting it loads
// and keeps alive no other object.
class Detail : public EntityOf<Detail> {
public:
    static constexpr const char* QUALIFIED_NAME = "testfix.Detail";
    static const EntityClass& entityClass();

    const std::string& etId() const { return _etId; }
    // The name given to change() is et_id, as in the description, and not etId as in the accessor.
    void setEtId(std::string v) { change("et_id", _etId, std::move(v)); }
    double position() const { return _position; }
    void setPosition(double v) { change("position", _position, v); }
    const Blob& file() const { return _file; }
    void setFile(Blob v) { change("file", _file, std::move(v)); }

private:
    std::string _etId;
    // Starts at 0, in step with the default "0" that the position column declares.
    double _position = 0;
    Blob _file;
};

// Every converted type, and no key columns.
class Note : public EntityOf<Note> {
public:
    static constexpr const char* QUALIFIED_NAME = "testfix.Note";
    static const EntityClass& entityClass();

    const std::optional<std::string>& text() const { return _text; }
    void setText(std::optional<std::string> v) { change("text", _text, std::move(v)); }
    const std::optional<DateTime>& when() const { return _when; }
    // The property is named when here and in the description, while the field behind it is whenAt.
    void setWhen(std::optional<DateTime> v) { change("when", _when, v); }
    bool flag() const { return _flag; }
    void setFlag(bool v) { change("flag", _flag, v); }
    const std::vector<std::string>& tags() const { return _tags; }
    // The whole list is replaced at once; the getter returns a const reference, so tags cannot be
    // added in place without going through this setter.
    void setTags(std::vector<std::string> v) { change("tags", _tags, std::move(v)); }
    double score() const { return _score; }
    void setScore(double v) { change("score", _score, v); }
    const Value& extra() const { return _extra; }
    void setExtra(Value v) { change("extra", _extra, std::move(v)); }

private:
    std::optional<std::string> _text;
    std::optional<DateTime> _when;
    bool _flag = false;
    std::vector<std::string> _tags;
    double _score = 0;
    // A Value can hold different kinds, such as a number, text, a list or nothing, so this
    // property is not tied to one C++ type.
    Value _extra;
};

// References itself.
class Person : public EntityOf<Person> {
public:
    static constexpr const char* QUALIFIED_NAME = "testfix.Person";
    static const EntityClass& entityClass();

    const std::string& name() const { return _name; }
    void setName(std::string v) { change("name", _name, std::move(v)); }
    const std::shared_ptr<Person>& mentor() const { return _mentor; }
    // A person may be given any Person as mentor, including one whose own mentor chain leads back
    // here; this setter makes no check for that.
    void setMentor(std::shared_ptr<Person> v) { change("mentor", _mentor, std::move(v)); }

private:
    std::string _name;
    std::shared_ptr<Person> _mentor;
};

// Alpha needs this declaration to name Beta before it is defined. A shared_ptr member and a getter
// returning it by reference work with an incomplete type.
class Beta;
// Alpha and Beta reference each other.
class Alpha : public EntityOf<Alpha> {
public:
    static constexpr const char* QUALIFIED_NAME = "testfix.Alpha";
    static const EntityClass& entityClass();

    const std::shared_ptr<Beta>& beta() const { return _beta; }
    // Only declared here, because Beta is still incomplete at this point; the body follows once
    // Beta has been defined.
    void setBeta(std::shared_ptr<Beta> v);

private:
    std::shared_ptr<Beta> _beta;
};

// Alpha is already complete here, so setAlpha can have its body inside the class, unlike setBeta.
// An Alpha and a Beta that point to each other also own each other, and both stay alive until one
// of the links is cleared.
class Beta : public EntityOf<Beta> {
public:
    static constexpr const char* QUALIFIED_NAME = "testfix.Beta";
    static const EntityClass& entityClass();

    const std::shared_ptr<Alpha>& alpha() const { return _alpha; }
    void setAlpha(std::shared_ptr<Alpha> v) { change("alpha", _alpha, std::move(v)); }

private:
    std::shared_ptr<Alpha> _alpha;
};

// A function defined outside its class in a header must be inline, or each source file including
// it would add its own definition and linking would fail.
inline void Alpha::setBeta(std::shared_ptr<Beta> v) {
    change("beta", _beta, std::move(v));
}

// Declares a column whose property does not exist.
class Broken : public EntityOf<Broken> {
public:
    static constexpr const char* QUALIFIED_NAME = "testfix.Broken";
    static const EntityClass& entityClass();
};

// Defined here, so that a benchmark built from one source file can use them too.
inline const EntityClass& CatalogueItem::entityClass() {
    // Initialisation of a local static runs once, even when several threads make the first call
    // together; the others wait until the builder has finished.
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
    return cls;
}

// The description has no notNull flag and no default, unlike the text columns of CatalogueItem
// that lie outside its key.
inline const EntityClass& Playlist::entityClass() {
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

inline const EntityClass& PlaylistEntry::entityClass() {
    // The two references hold function addresses, so building this description does not by itself
    // call entityClass() of Playlist or CatalogueItem. The fields are named playHead_uid and
    // empThree_uid, while the properties keep the names without the suffix.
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

// There is no describedAs() call here, so unlike the playlist classes this one states no display
// names of its own.
inline const EntityClass& Detail::entityClass() {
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

// No column is marked naturalKey or key. Four different C++ types, optional text, DateTime, bool
// and a vector of strings, meet only two data types, TEXT and BOOLEAN, so reading and writing them
// needs conversion.
inline const EntityClass& Note::entityClass() {
    // WHEN is a keyword in SQL, which the field name whenAt avoids.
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

// The mentor column is neither notNull nor part of a key, so a person without a mentor, at the top
// of a chain, fits the description.
inline const EntityClass& Person::entityClass() {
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

inline const EntityClass& Alpha::entityClass() {
    static const EntityClass cls =
        EntityClassBuilder<Alpha>(QUALIFIED_NAME, "alpha")
            .column({.property = "beta", .fieldName = "beta_uid", .dataType = "TEXT"}, &Alpha::beta,
                    &Alpha::setBeta)
            .build();
    return cls;
}

// Mirrors the description of Alpha: the property alpha maps to the field alpha_uid, and neither
// class has any other column.
inline const EntityClass& Beta::entityClass() {
    static const EntityClass cls =
        EntityClassBuilder<Beta>(QUALIFIED_NAME, "beta")
            .column({.property = "alpha", .fieldName = "alpha_uid", .dataType = "TEXT"}, &Beta::alpha,
                    &Beta::setAlpha)
            .build();
    return cls;
}

inline const EntityClass& Broken::entityClass() {
    // If build() throws, cls counts as not initialised and the next call runs the whole chain
    // again, so a failure would not be remembered between calls.
    static const EntityClass cls =
        EntityClassBuilder<Broken>(QUALIFIED_NAME, "broken")
            .field({.property = "colour", .fieldName = "colour", .dataType = "TEXT"})
            .build();
    return cls;
}

} // namespace varelta::data::testfix
