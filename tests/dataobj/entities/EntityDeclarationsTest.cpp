/*
 * Pins down what the entity classes declare: the SQL that createTableSQL derives from them, their
 * display names and the type names of their properties. Each test walks a table of cases that
 * refer to the class descriptions and compares them with literal values. A changed declaration
 * therefore fails here until the expected text is changed with it.
 */
#include "data/SQLManager.h"
#include "dataobj/entities/EmpDetail.h"
#include "dataobj/entities/EmpThree.h"
#include "dataobj/entities/PlayHead.h"
#include "dataobj/entities/PlayItem.h"
#include "dataobj/entities/SysParam.h"

#include <gtest/gtest.h>

using namespace varelta;

TEST(EntityDeclarations, TablesHaveExactlyTheCatalogueSchema) {
    struct Case {
        const data::EntityClass& cls;
        const char* sql;
    };
    // Adjacent literals are joined, so the line breaks inside the statements mean nothing, while
    // each space and comma counts. In playItem the two references become columns ending in _uid,
    // and deleting a playlist or a catalogue item deletes the entries that point to it. Its two
    // UNIQUE constraints keep an item from being in a playlist twice and two entries from sharing
    // a place.
    const std::vector<Case> cases = {
        {EmpThree::entityClass(),
         "CREATE TABLE empThree (uid TEXT NOT NULL, version INTEGER NOT NULL DEFAULT 1, type TEXT NOT NULL, "
         "seq "
         "INTEGER NOT NULL, part INTEGER NOT NULL, name TEXT DEFAULT '', title TEXT DEFAULT '', download "
         "TEXT DEFAULT "
         "'', hasFile BOOLEAN DEFAULT 0, PRIMARY KEY (uid), CONSTRAINT nk UNIQUE (type,seq,part))"},
        {EmpDetail::entityClass(),
         "CREATE TABLE empDetail (uid TEXT NOT NULL, version INTEGER NOT NULL DEFAULT 1, et_id TEXT NOT "
         "NULL, fname "
         "TEXT DEFAULT '', detail TEXT DEFAULT '', position NUMERIC DEFAULT 0, file BLOB, PRIMARY KEY (uid), "
         "CONSTRAINT nk UNIQUE (et_id))"},
        {SysParam::entityClass(),
         "CREATE TABLE sysParam (uid TEXT NOT NULL, version INTEGER NOT NULL DEFAULT 1, id TEXT NOT NULL, "
         "description "
         "TEXT, type TEXT, paramvalue TEXT, PRIMARY KEY (uid), CONSTRAINT nk UNIQUE (id))"},
        {PlayHead::entityClass(),
         "CREATE TABLE playHead (uid TEXT NOT NULL, version INTEGER NOT NULL DEFAULT 1, name TEXT NOT NULL, "
         "description TEXT, PRIMARY KEY (uid), CONSTRAINT nk UNIQUE (name))"},
        {PlayItem::entityClass(), "CREATE TABLE playItem (uid TEXT NOT NULL, version INTEGER NOT NULL "
                                  "DEFAULT 1, playHead_uid TEXT NOT NULL "
                                  "REFERENCES playHead (uid) ON DELETE CASCADE, empThree_uid TEXT NOT NULL "
                                  "REFERENCES empThree (uid) ON DELETE "
                                  "CASCADE, seq INTEGER NOT NULL, PRIMARY KEY (uid), CONSTRAINT nk UNIQUE "
                                  "(playHead_uid,empThree_uid), "
                                  "CONSTRAINT k UNIQUE (playHead_uid,seq))"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(data::SQLManager::createTableSQL(c.cls), c.sql) << c.cls.TABLE_NAME;
}

TEST(EntityDeclarations, DisplayNamesAndPropertyTypes) {
    using Names = std::pair<std::optional<std::string>, std::optional<std::string>>;
    // Singular and plural are compared as one pair, so a single check covers both.
    auto names = [](const data::EntityClass& cls) { return Names{cls.TABLE_DESC, cls.TABLE_DESC_PLURAL}; };
    EXPECT_EQ(names(EmpThree::entityClass()), Names("Sermon", "Sermons"));
    EXPECT_EQ(names(EmpDetail::entityClass()), Names("Detail", "Details"));
    EXPECT_EQ(names(PlayHead::entityClass()), Names("Playlist", "Playlists"));
    // Playlist entries use the singular word for the plural too.
    EXPECT_EQ(names(PlayItem::entityClass()), Names("Sermon", "Sermon"));
    // No names at all is different from empty ones: the optionals hold no value.
    EXPECT_EQ(names(SysParam::entityClass()), Names(std::nullopt, std::nullopt));

    struct Case {
        const data::EntityClass& cls;
        const char* property;
        std::string type;
    };
    // These are property names and types, not column ones. The property "playHead" has the
    // qualified name of its entity as type, while its column is playHead_uid of type TEXT;
    // likewise "Number" is stored as NUMERIC and "ByteArray" as BLOB.
    const std::vector<Case> cases = {
        {EmpThree::entityClass(), "seq", "int"},
        {EmpThree::entityClass(), "hasFile", "Boolean"},
        {EmpThree::entityClass(), "download", "String"},
        {EmpDetail::entityClass(), "et_id", "String"},
        {EmpDetail::entityClass(), "position", "Number"},
        {EmpDetail::entityClass(), "file", "ByteArray"},
        {PlayItem::entityClass(), "playHead", PlayHead::QUALIFIED_NAME},
        {PlayItem::entityClass(), "empThree", EmpThree::QUALIFIED_NAME},
        {PlayItem::entityClass(), "seq", "int"},
        {SysParam::entityClass(), "paramvalue", "String"},
    };
    for (const auto& c : cases) {
        const auto* p = c.cls.property(c.property);
        // An unknown property gives a null pointer, so the test has to stop here before p is used.
        ASSERT_NE(p, nullptr) << c.cls.TABLE_NAME << "." << c.property;
        EXPECT_EQ(p->typeName, c.type) << c.cls.TABLE_NAME << "." << c.property;
    }
}
