/*
 * Builds criteria queries and checks the plain definition that getDefinition makes from them,
 * without running any SQL. Constraints turn into a tree of nodes, which a helper flattens into
 * short text for comparison, while sorts, projections and paging become separate optional parts.
 * Property names can pass through a remapping function shared by all queries, so the test that
 * sets it also has to clear it.
 */
#include "TestEntities.h"

#include "data/Constraints.h"
#include "data/CriteriaQuery.h"

#include <gtest/gtest.h>

using namespace varelta::data;
using namespace varelta::data::testfix;

namespace {

ConstraintPtr eq(const char* chain, Value v) {
    return std::make_shared<EqConstraint>(chain, std::move(v));
}

// Restriction and chain of every node, depth first, for compact comparisons of whole trees.
std::string shape(const CriteriaNode& n) {
    // An AND over two comparisons reads "AND[EQ:seq,EQ:part]". Values are left out, so tests that
    // care about them look at the nodes directly.
    std::string s = n.restriction;
    if (n.chain)
        s += ":" + *n.chain;
    if (n.list) {
        s += "[";
        for (std::size_t i = 0; i < n.list->size(); ++i)
            s += (i ? "," : "") + shape((*n.list)[i]);
        s += "]";
    }
    return s;
}

// The remapping function is static and would leak into later tests. The destructor sets it to null
// rather than to the earlier function, so guards must not be nested.
struct RemapGuard {
    explicit RemapGuard(CriteriaQuery::RemapPropertyFunc f) {
        CriteriaQuery::remapPropertyFunc = std::move(f);
    }
    ~RemapGuard() { CriteriaQuery::remapPropertyFunc = nullptr; }
};

} // namespace

TEST(CriteriaQuery, BareQueryDefinesOnlyItsEntity) {
    CriteriaQuery q(CatalogueItem::QUALIFIED_NAME);
    auto def = q.getDefinition();
    EXPECT_EQ(def.entity, CatalogueItem::QUALIFIED_NAME);
    EXPECT_FALSE(def.criteria);
    EXPECT_FALSE(def.sortOrder);
    EXPECT_FALSE(def.projections);
    EXPECT_FALSE(def.SQL);
    EXPECT_FALSE(def.firstResult);
    EXPECT_FALSE(def.maxResults);

    // Zero and negative numbers count as not set and leave the field out of the definition.
    q.setFirstResult(0);
    q.setMaxResults(-3);
    EXPECT_FALSE(q.getDefinition().firstResult);
    EXPECT_FALSE(q.getDefinition().maxResults);
    q.setFirstResult(20);
    q.setMaxResults(10);
    EXPECT_EQ(q.getDefinition().firstResult, 20);
    EXPECT_EQ(q.getDefinition().maxResults, 10);
}

TEST(CriteriaQuery, CriteriaAlwaysWrapsHiddenThenCurrentInOneAnd) {
    CriteriaQuery q(PlaylistEntry::QUALIFIED_NAME);
    // Hiding moves the current constraint aside and empties its place, so the later setConstraint
    // calls cannot replace playHead. The hidden part comes first in the result.
    q.setConstraint(eq("playHead", "H1"));
    q.hideConstraint();
    EXPECT_EQ(q.constraint(), nullptr);
    q.setConstraint(eq("seq", 1));
    q.setConstraint(eq("seq", 2)); // replaces only the current one
    auto def = q.getDefinition();
    ASSERT_TRUE(def.criteria);
    EXPECT_EQ(shape(*def.criteria), "AND[EQ:playHead,EQ:seq]");
    EXPECT_EQ((*def.criteria->list)[0].value, Value("H1"));
    EXPECT_EQ((*def.criteria->list)[1].value, Value(2));

    // The constraint on seq now joins the hidden one on playHead. The result stays one flat AND,
    // with no group nested in another.
    q.hideConstraint();
    q.hideConstraint(); // nothing current: adds nothing
    EXPECT_EQ(shape(*q.getDefinition().criteria), "AND[EQ:playHead,EQ:seq]");
}

TEST(CriteriaQuery, AndConstraintJoinsOneGroupOrConstraintWrapsOther) {
    CriteriaQuery q(CatalogueItem::QUALIFIED_NAME);
    // Further calls add to the group that is already there, so three calls give one group of
    // three. The outer AND in the text comes from the definition itself.
    q.andConstraint(eq("type", "S")).andConstraint(eq("seq", 1)).andConstraint(eq("part", 0));
    auto group = std::dynamic_pointer_cast<AndConstraint>(q.constraint());
    ASSERT_TRUE(group);
    EXPECT_EQ(group->length(), 3u);
    EXPECT_EQ(shape(*q.getDefinition().criteria), "AND[AND[EQ:type,EQ:seq,EQ:part]]");

    // The current constraint is an AND group, so the first call makes it the first member of a new
    // OR. The second call finds an OR and simply adds to it.
    q.orConstraint(eq("name", "x")).orConstraint(eq("title", "y"));
    EXPECT_EQ(shape(*q.getDefinition().criteria), "AND[OR[AND[EQ:type,EQ:seq,EQ:part],EQ:name,EQ:title]]");

    CriteriaQuery single(CatalogueItem::QUALIFIED_NAME);
    single.orConstraint(eq("type", "S"));
    EXPECT_EQ(shape(*single.getDefinition().criteria), "AND[EQ:type]")
        << "the first constraint is taken as it is";
}

TEST(CriteriaQuery, GroupsSkipEmptyMembersAndEmptyGroupsGiveNoNode) {
    CriteriaQuery q(CatalogueItem::QUALIFIED_NAME);
    // The constructor takes a list and then one more constraint. The null is dropped, which leaves
    // 2 + 1 = 3 members in the order given.
    AndConstraint fromList(ConstraintList{eq("type", "S"), nullptr, eq("seq", 3)}, eq("part", 1));
    EXPECT_EQ(fromList.length(), 3u);
    fromList.add(nullptr);
    EXPECT_EQ(fromList.length(), 3u);
    // addAll also drops nulls and returns the group itself, so its length can be read in the same
    // expression.
    EXPECT_EQ(fromList.addAll({nullptr, eq("name", "n")}).length(), 4u);
    EXPECT_EQ(shape(*fromList.toObject(q)), "AND[EQ:type,EQ:seq,EQ:part,EQ:name]");

    OrConstraint empty;
    EXPECT_EQ(empty.length(), 0u);
    EXPECT_FALSE(empty.toObject(q));
    auto holder = std::make_shared<AndConstraint>(std::make_shared<OrConstraint>(), eq("type", "L"));
    EXPECT_EQ(shape(*holder->toObject(q)), "AND[EQ:type]") << "an empty group leaves no place in the list";
    // Emptiness passes upwards: a group whose members give no nodes gives none itself, so no AND
    // with an empty list reaches the definition.
    EXPECT_FALSE(AndConstraint(std::make_shared<OrConstraint>()).toObject(q)) << "nothing but empty groups";

    q.setConstraint(std::make_shared<AndConstraint>());
    EXPECT_FALSE(q.getDefinition().criteria) << "no constraint of any kind gives no criteria";
}

TEST(CriteriaQuery, NodesCarryTheirKeys) {
    CriteriaQuery q(CatalogueItem::QUALIFIED_NAME);
    struct Case {
        const char* name;
        ConstraintPtr c;
        std::string restriction;
        std::optional<Value> value;
        std::optional<std::string> property, matchMode;
        std::optional<bool> caseSensitive;
    };
    // The columns after the constraint are restriction, value, property, match mode and case
    // sensitivity, where {} means that the key must be absent. A comparison with a property fills
    // property and leaves value out. LIKE defaults to ANYWHERE and ignores case.
    const Case cases[] = {
        {"simple", std::make_shared<SimpleConstraint>("IS_NULL", "title"), "IS_NULL", {}, {}, {}, {}},
        {"comparison", std::make_shared<ComparisonConstraint>("GE", "seq", 5), "GE", Value(5), {}, {}, {}},
        {"property comparison",
         std::make_shared<ComparisonConstraint>("LT", "seq", "part", CompareWith::Property),
         "LT",
         {},
         "part",
         {},
         {}},
        {"eq with none", eq("title", Value()), "EQ", Value(), {}, {}, {}},
        {"like default",
         std::make_shared<LikeConstraint>("name", "ab"),
         "LIKE",
         Value("ab"),
         {},
         "ANYWHERE",
         false},
        {"like start",
         std::make_shared<LikeConstraint>("name", "ab", LikeConstraint::START, true),
         "LIKE",
         Value("ab"),
         {},
         "START",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = c.c->toObject(q);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->restriction, c.restriction);
        EXPECT_TRUE(node->chain);
        // A missing value and a value of none are different: IS_NULL carries no value, while EQ
        // with none carries one that is none. Presence is therefore compared before the contents.
        EXPECT_EQ(node->value.has_value(), c.value.has_value());
        if (c.value && node->value) {
            EXPECT_TRUE(node->value->kind() == c.value->kind() && *node->value == *c.value);
        }
        EXPECT_EQ(node->property, c.property);
        EXPECT_EQ(node->matchMode, c.matchMode);
        EXPECT_EQ(node->caseSensitive, c.caseSensitive);
    }
}

TEST(CriteriaQuery, SortsBecomeOrderRecords) {
    CriteriaQuery q(CatalogueItem::QUALIFIED_NAME);
    // After the name come case-insensitive, descending and numeric. The last is optional, and
    // leaving it empty keeps it unset in the order record instead of turning it into false.
    q.addSortField({"seq", true, false, true}).addSortField({"name", false, true, std::nullopt});
    auto def = q.getDefinition();
    ASSERT_TRUE(def.sortOrder);
    ASSERT_EQ(def.sortOrder->size(), 2u);
    const auto& a = (*def.sortOrder)[0];
    const auto& b = (*def.sortOrder)[1];
    EXPECT_EQ(a.chain, "seq");
    EXPECT_TRUE(a.ascending);
    EXPECT_TRUE(a.caseInsensitive);
    EXPECT_EQ(a.numeric, true);
    EXPECT_EQ(b.chain, "name");
    EXPECT_FALSE(b.ascending) << "descending turns into ascending false";
    EXPECT_FALSE(b.caseInsensitive);
    EXPECT_FALSE(b.numeric);
}

TEST(CriteriaQuery, RemappingAppliesToConstraintsPropertiesAndSortsButNotProjections) {
    // The function also receives the query, so it can limit itself to one entity. Here it puts
    // "empThree." before names other than seq, turning part into empThree.part.
    RemapGuard guard([](const CriteriaQuery& q, const std::string& name) {
        return q.entity() == PlaylistEntry::QUALIFIED_NAME && name != "seq" ? "empThree." + name : name;
    });
    CriteriaQuery q(PlaylistEntry::QUALIFIED_NAME);
    q.andConstraint(std::make_shared<LikeConstraint>("name", "x"))
        .andConstraint(std::make_shared<ComparisonConstraint>("EQ", "seq", "part", CompareWith::Property))
        .addSortField({"title", false, false, std::nullopt})
        .projectGroups({"name"})
        .projectMax("seq");
    auto def = q.getDefinition();
    EXPECT_EQ(shape(*def.criteria), "AND[AND[LIKE:empThree.name,EQ:seq]]");
    // Both sides of a property comparison are remapped separately: seq stays as it is while part
    // gets the prefix.
    EXPECT_EQ((*(*def.criteria->list)[0].list)[1].property, "empThree.part");
    EXPECT_EQ((*def.sortOrder)[0].chain, "empThree.title");
    // The grouped name stays bare, although the same name was prefixed in the LIKE constraint.
    EXPECT_EQ(def.projections->list[0].chain, "name");
}

TEST(CriteriaQuery, ProjectionsKeepOrderAndDefaultAliases) {
    CriteriaQuery q(CatalogueItem::QUALIFIED_NAME);
    EXPECT_FALSE(q.getDefinition().projections);
    // SUM, MIN and MAX use their own name as alias unless one is given, as "mean" is for AVG. The
    // row count has no property and is called ROW_COUNT, and groups get no alias.
    q.projectGroups({"type", "part"}).projectRowCount().projectSum("seq").projectAvg("seq", "mean");
    q.projectMin("seq").projectMax("seq");
    auto def = q.getDefinition();
    ASSERT_TRUE(def.projections);
    std::string got;
    // A dash stands for a missing chain or alias, so an absent one can be told from an empty text.
    for (const auto& p : def.projections->list)
        got += p.projection + "(" + p.chain.value_or("-") + "," + p.alias.value_or("-") + ") ";
    EXPECT_EQ(got, "GROUP(type,-) GROUP(part,-) COUNT(-,ROW_COUNT) SUM(seq,SUM) AVG(seq,mean) MIN(seq,MIN) "
                   "MAX(seq,MAX) ");
}
