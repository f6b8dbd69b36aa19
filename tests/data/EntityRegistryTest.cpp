/*
 * Checks what SQLManager derives from the declared entity classes when it is constructed: columns,
 * joins, property chains and statement texts. Tests build a manager on a file in a temporary
 * folder with a chosen set of classes and then read the EntityInfo of one of them. From there,
 * joins lead to the referenced classes and, through next, to a second level. Which classes are
 * registered together decides which references become joins. The EntityInfo pointers come from the
 * manager, so it stays in scope while they are used.
 */
#include "TempFolder.h"
#include "TestEntities.h"

#include "data/FrameworkError.h"
#include "data/SQLManager.h"

#include <gtest/gtest.h>

using namespace varelta::data;
using namespace varelta::data::testfix;

namespace {

// Lists one level of the join tree in order; it does not follow next, so tests look at deeper
// levels separately.
std::vector<std::string> aliases(const JoinLevel& level) {
    std::vector<std::string> out;
    for (const auto& j : level.joins)
        out.push_back(j->toAlias);
    return out;
}

class EntityRegistryTest : public ::testing::Test {
protected:
    SQLManager make(std::vector<const EntityClass*> classes) {
        return SQLManager("x.db", tmp.file("registry.db"), false, classes);
    }
    TempFolder tmp;
};

} // namespace

TEST_F(EntityRegistryTest, PlaylistEntryJoinsItsTwoReferencesAndTheOthersJoinNothing) {
    SQLManager sql("x.db", tmp.file("r.db"), false,
                   {&CatalogueItem::entityClass(), &Playlist::entityClass(), &PlaylistEntry::entityClass()});
    const EntityInfo* entry = sql.getEntityInfo(PlaylistEntry::entityClass());
    ASSERT_TRUE(entry);
    // An alias is made of the table name, the level and a running number, so the second join of
    // the first level is empThree_1_2.
    EXPECT_EQ(aliases(entry->joinLevel), (std::vector<std::string>{"playHead_1_1", "empThree_1_2"}));
    const JoinInfo& head = *entry->joins()[0];
    EXPECT_EQ(head.fromAlias, "playItem");
    EXPECT_EQ(head.fromProperty, "playHead");
    EXPECT_EQ(head.fromFieldName, "playHead_uid");
    EXPECT_EQ(head.toFieldName, "uid");
    // childEntity is the side that holds the reference, and entity is the side it points to.
    EXPECT_EQ(head.childEntity, entry);
    EXPECT_EQ(head.entity, sql.getEntityInfo(Playlist::entityClass()));
    EXPECT_EQ(head.superJoin, nullptr);
    // Playlist's columns are uid, version, name and description, so index 2 is the name. The alias
    // repeats the qualified name with an underscore for the dot, which keeps columns of joined
    // tables apart in one result.
    ASSERT_EQ(head.selectFields.size(), 4u);
    EXPECT_EQ(head.selectFields[2].fqn, "playHead_1_1.name");
    EXPECT_EQ(head.selectFields[2].alias, "playHead_1_1_name");
    // Joins are looked up by column name, parents by property name; the two differ for a
    // reference, as in empThree_uid and empThree.
    EXPECT_EQ(entry->joinLevel.joinsByField.at("empThree_uid"), entry->joins()[1].get());
    EXPECT_EQ(entry->parents.byProperty.at("empThree"), sql.getEntityInfo(CatalogueItem::entityClass()));

    EXPECT_TRUE(sql.getEntityInfo(Playlist::entityClass())->joins().empty());
    EXPECT_TRUE(sql.getEntityInfo(CatalogueItem::entityClass())->joins().empty());

    const EntityInfo* item = sql.getEntityInfo(CatalogueItem::entityClass());
    ASSERT_EQ(item->selectFields.size(), 9u);
    // For its own columns the class uses the plain table name as prefix, without level or number.
    EXPECT_EQ(item->selectFields[0].fqn, "empThree.uid");
    EXPECT_EQ(item->selectFields[0].alias, "empThree_uid");
    EXPECT_EQ(item->selectFields[8].fieldName, "hasFile");
    EXPECT_EQ(item->property("uid")->propertyTypeName, "String");
    EXPECT_EQ(item->property("version")->propertyTypeName, "int");
    EXPECT_EQ(item->field("seq")->fieldType, "INTEGER");
    EXPECT_TRUE(item->field("seq")->notNull);
    EXPECT_FALSE(item->field("name")->notNull);
}

TEST_F(EntityRegistryTest, SelfAndMutualReferencesAreJoinedExactlyTwoLevels) {
    auto sql = make({&Person::entityClass(), &Alpha::entityClass(), &Beta::entityClass()});
    const EntityInfo* person = sql.getEntityInfo(Person::entityClass());
    // Person refers to itself, so following references without a limit would not end. The running
    // number continues across levels, which gives person_1_1 and then person_2_2.
    ASSERT_EQ(aliases(person->joinLevel), std::vector<std::string>{"person_1_1"});
    const JoinInfo& level1 = *person->joins()[0];
    ASSERT_TRUE(level1.next);
    ASSERT_EQ(aliases(*level1.next), std::vector<std::string>{"person_2_2"});
    const JoinInfo& level2 = *level1.next->joins[0];
    EXPECT_EQ(level2.fromAlias, "person_1_1");
    // superJoin leads back up to the first level, whose alias is the from side of this join.
    EXPECT_EQ(level2.superJoin, &level1);
    EXPECT_FALSE(level2.next) << "the tree is cut below the second level";

    // The same shape must come out from either end: Alpha joins beta and then alpha again, and
    // Beta the other way round.
    for (auto [root, first, second] : {std::tuple{&Alpha::entityClass(), "beta_1_1", "alpha_2_2"},
                                       std::tuple{&Beta::entityClass(), "alpha_1_1", "beta_2_2"}}) {
        const EntityInfo* info = sql.getEntityInfo(*root);
        ASSERT_EQ(aliases(info->joinLevel), std::vector<std::string>{first}) << root->qualifiedName;
        ASSERT_TRUE(info->joins()[0]->next);
        ASSERT_EQ(aliases(*info->joins()[0]->next), std::vector<std::string>{second});
        EXPECT_FALSE(info->joins()[0]->next->joins[0]->next);
    }
}

TEST_F(EntityRegistryTest, PropertyOfAnUnregisteredEntityClassIsNoReference) {
    auto sql = make({&Playlist::entityClass(), &PlaylistEntry::entityClass()});
    const EntityInfo* entry = sql.getEntityInfo(PlaylistEntry::entityClass());
    // CatalogueItem is not registered here, so empThree gets no join, though the property still
    // knows the name of its type.
    EXPECT_EQ(aliases(entry->joinLevel), std::vector<std::string>{"playHead_1_1"});
    EXPECT_FALSE(entry->parents.byProperty.count("empThree"));
    EXPECT_EQ(entry->property("empThree")->propertyTypeName, "testfix.CatalogueItem");
    // Reading a column of the referenced table needs a join, which does not exist. The reference
    // itself is a column of playItem, so the shorter chain below still resolves.
    EXPECT_FALSE(sql.registry().getChainColumnFQN(*entry, "empThree.name"));
    EXPECT_EQ(sql.registry().getChainColumnFQN(*entry, "empThree"), "playItem.empThree_uid");
}

TEST_F(EntityRegistryTest, ChainsResolveToColumns) {
    auto sql = make({&CatalogueItem::entityClass(), &Playlist::entityClass(), &PlaylistEntry::entityClass(),
                     &Person::entityClass()});
    const EntityInfo& entry = *sql.getEntityInfo(PlaylistEntry::entityClass());
    const EntityInfo& person = *sql.getEntityInfo(Person::entityClass());
    struct Case {
        const EntityInfo& root;
        std::string chain;
        // An empty optional means that the chain must not resolve; both lookups then have to
        // agree.
        std::optional<std::string> fqn, alias;
    };
    // A chain consists of property names, so playHead_uid, a column name, gives nothing. For
    // "empThree.name" the first step finds the join empThree_1_2 and the second its column, giving
    // empThree_1_2.name. A chain cannot go on past a plain value like seq, and a third mentor step
    // would need a join below the second level.
    const Case cases[] = {
        {entry, "seq", "playItem.seq", "playItem_seq"},
        {entry, "playHead", "playItem.playHead_uid", "playItem_playHead_uid"},
        {entry, "empThree.name", "empThree_1_2.name", "empThree_1_2_name"},
        {entry, "playHead.uid", "playHead_1_1.uid", "playHead_1_1_uid"},
        {entry, "title", std::nullopt, std::nullopt},
        {entry, "empThree.name.length", std::nullopt, std::nullopt},
        {entry, "seq.value", std::nullopt, std::nullopt},
        {entry, "playHead_uid", std::nullopt, std::nullopt},
        {entry, "", std::nullopt, std::nullopt},
        {person, "mentor.mentor.name", "person_2_2.name", "person_2_2_name"},
        {person, "mentor.mentor.mentor.name", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sql.registry().getChainColumnFQN(c.root, c.chain), c.fqn) << c.chain;
        EXPECT_EQ(sql.registry().getChainColumnAlias(c.root, c.chain), c.alias) << c.chain;
    }

    // One step per property. The reference carries its join, while the final plain property has
    // none.
    auto steps = sql.registry().getChainInfo(entry, "empThree.name");
    ASSERT_TRUE(steps);
    ASSERT_EQ(steps->size(), 2u);
    EXPECT_EQ((*steps)[0].propInfo->property, "empThree");
    EXPECT_EQ((*steps)[0].joinInfo->toAlias, "empThree_1_2");
    EXPECT_EQ((*steps)[1].propInfo->fieldName, "name");
    EXPECT_EQ((*steps)[1].joinInfo, nullptr);
    // This lookup follows the declared types alone, so three mentors and a name give four steps,
    // although the column lookup above fails for the same chain.
    auto props = sql.registry().getPropertyChainInfo(person, "mentor.mentor.mentor.name");
    ASSERT_TRUE(props) << "the properties exist even where the join tree is cut";
    EXPECT_EQ(props->size(), 4u);
}

TEST_F(EntityRegistryTest, LookupsByClassInstanceNameAndTable) {
    auto sql = make({&CatalogueItem::entityClass(), &Playlist::entityClass(), &PlaylistEntry::entityClass()});
    const EntityInfo* info = sql.getEntityInfo(PlaylistEntry::entityClass());
    ASSERT_TRUE(info);
    PlaylistEntry instance;
    // An instance leads to the same shared info object as its class and its qualified name, so
    // pointers can be compared.
    EXPECT_EQ(sql.getEntityInfo(instance), info);
    EXPECT_EQ(sql.getEntityInfo("testfix.PlaylistEntry"), info);
    EXPECT_EQ(sql.getEntityInfo("testfix.Nothing"), nullptr);
    // Unknown classes, names and tables give null instead of an error.
    EXPECT_EQ(sql.getEntityInfo(Note::entityClass()), nullptr);
    EXPECT_EQ(sql.getEntityClassForTable("playItem"), &PlaylistEntry::entityClass());
    EXPECT_EQ(sql.getEntityClassForTable("nothing"), nullptr);
    EXPECT_EQ(info->className, "testfix.PlaylistEntry");
    EXPECT_EQ(info->tableName, "playItem");

    auto fields = sql.getEntityFieldInfo(PlaylistEntry::entityClass());
    ASSERT_TRUE(fields);
    std::vector<std::string> names;
    for (const auto& [name, f] : *fields)
        names.push_back(name);
    // The field map is sorted by column name, in contrast to the select fields, which keep the
    // order of declaration.
    EXPECT_EQ(names, (std::vector<std::string>{"empThree_uid", "playHead_uid", "seq", "uid", "version"}));
    EXPECT_EQ(fields->at("playHead_uid").property, "playHead");
    EXPECT_EQ(fields->at("playHead_uid").propertyTypeName, "testfix.Playlist");
    // The type class is filled in because Playlist is registered too.
    EXPECT_EQ(fields->at("playHead_uid").propertyTypeClass, &Playlist::entityClass());
    EXPECT_FALSE(sql.getEntityFieldInfo(Note::entityClass()));
}

TEST_F(EntityRegistryTest, DeclarationNamingAMissingPropertyFailsRegistration) {
    try {
        // Declarations are checked against the class during construction, so a wrong one fails
        // here and not later at the first statement. The message names the property, column, table
        // and class.
        make({&Playlist::entityClass(), &Broken::entityClass()});
        FAIL() << "registered";
    } catch (const FrameworkError& e) {
        EXPECT_STREQ(
            e.what(),
            "Property colour for field colour on table broken does not exist on class testfix.Broken");
    }
}

TEST_F(EntityRegistryTest, StatementTextsOfAClass) {
    auto sql = make({&CatalogueItem::entityClass(), &Playlist::entityClass(), &PlaylistEntry::entityClass()});
    const EntityInfo& entry = *sql.getEntityInfo(PlaylistEntry::entityClass());
    // The version is raised by the database itself, so the update binds no :version. The uid
    // appears just in the WHERE clause, as it identifies the row and is not changed.
    EXPECT_EQ(entry.statements.update.text(),
              "UPDATE playItem\nSET version = (version + 1),\nplayHead_uid = "
              ":playHead_uid,\nempThree_uid = :empThree_uid,\nseq = :seq\nWHERE uid = "
              ":uid");
    // Here the version is bound like the other columns, because a new row has no earlier value to
    // count from.
    EXPECT_EQ(entry.statements.insert.text(),
              "INSERT INTO playItem\n(uid,version,playHead_uid,empThree_uid,seq)\n"
              "VALUES (:uid,:version,:playHead_uid,:empThree_uid,:seq)");
    EXPECT_EQ(entry.statements.remove.text(), "DELETE FROM playItem\nWHERE uid = :uid");
    // Selects the class's own columns by uid without joins, so references come back as their uid
    // columns.
    EXPECT_EQ(entry.statements.select.text(),
              "SELECT uid,\nversion,\nplayHead_uid,\nempThree_uid,\nseq\nFROM playItem\nWHERE uid = :uid");
}
