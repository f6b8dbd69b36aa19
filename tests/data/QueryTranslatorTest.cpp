#include "QueryTestDb.h"

#include "data/CriteriaQuery.h"
#include "data/FrameworkError.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string_view>

using namespace varelta::data;
using namespace varelta::data::testfix;

// Nodes are written with designated initializers that name only the keys they carry.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// The plain select of a class without references. An alias joins table and field with an
// underscore, and the text ends without a line break because the clauses added to it start with
// their own.
const std::string EMP_THREE_SELECT = "SELECT\n"
                                     "empThree.uid AS empThree_uid,\n"
                                     "empThree.version AS empThree_version,\n"
                                     "empThree.type AS empThree_type,\n"
                                     "empThree.seq AS empThree_seq,\n"
                                     "empThree.part AS empThree_part,\n"
                                     "empThree.name AS empThree_name,\n"
                                     "empThree.title AS empThree_title,\n"
                                     "empThree.download AS empThree_download,\n"
                                     "empThree.hasFile AS empThree_hasFile\n"
                                     "FROM empThree";

// The select of a class with two references, both loaded through joins. In the aliases the first
// number follows the depth of the join and the second runs on over the joins: playHead_1_1,
// empThree_1_2, and node_2_2 in the self reference test below. The joins are outer ones, so an
// entry whose playlist or item is absent still gives a row.
const std::string PLAY_ITEM_SELECT =
    "SELECT\n"
    "playItem.uid AS playItem_uid,\n"
    "playItem.version AS playItem_version,\n"
    "playItem.playHead_uid AS playItem_playHead_uid,\n"
    "playItem.empThree_uid AS playItem_empThree_uid,\n"
    "playItem.seq AS playItem_seq,\n"
    "playHead_1_1.uid AS playHead_1_1_uid,\n"
    "playHead_1_1.version AS playHead_1_1_version,\n"
    "playHead_1_1.name AS playHead_1_1_name,\n"
    "playHead_1_1.description AS playHead_1_1_description,\n"
    "empThree_1_2.uid AS empThree_1_2_uid,\n"
    "empThree_1_2.version AS empThree_1_2_version,\n"
    "empThree_1_2.type AS empThree_1_2_type,\n"
    "empThree_1_2.seq AS empThree_1_2_seq,\n"
    "empThree_1_2.part AS empThree_1_2_part,\n"
    "empThree_1_2.name AS empThree_1_2_name,\n"
    "empThree_1_2.title AS empThree_1_2_title,\n"
    "empThree_1_2.download AS empThree_1_2_download,\n"
    "empThree_1_2.hasFile AS empThree_1_2_hasFile\n"
    "FROM playItem\n"
    "LEFT OUTER JOIN playHead AS playHead_1_1 ON playHead_1_1.uid = playItem.playHead_uid\n"
    "LEFT OUTER JOIN empThree AS empThree_1_2 ON empThree_1_2.uid = playItem.empThree_uid";

// The Value parameter lets callers pass a text, number, flag, list or entity directly, and the
// tests rely on that to check how such kinds are bound.
ConstraintPtr eq(const char* chain, Value v) {
    return std::make_shared<EqConstraint>(chain, std::move(v));
}
// The text is given without wildcards: the mode decides where % is put around it, and a % inside
// the text is escaped rather than used as a pattern.
ConstraintPtr like(const char* chain, const char* v, const char* mode = LikeConstraint::ANYWHERE) {
    return std::make_shared<LikeConstraint>(chain, v, mode);
}

// Reduces a result to short labels, type followed by number, so that one comparison covers both
// the rows and their order: an item of type S with seq 10 becomes "S10". The list must hold
// catalogue items, as the result of the cast is used directly.
std::vector<std::string> seqsOf(const List& list) {
    std::vector<std::string> out;
    for (const auto& v : list) {
        auto e = std::dynamic_pointer_cast<CatalogueItem>(v.asEntity());
        out.push_back(e->type() + std::to_string(e->seq()));
    }
    return out;
}

// Writes the parameters as one line, such as ":p1=H1;:p2=2;". It shows the toString form of a
// value and not its kind, so a number and its text look alike here.
std::string params(const TranslatedQuery& q) {
    std::string out;
    for (const auto& [name, value] : q.parameters)
        out += name + "=" + value.toString() + ";";
    return out;
}

// The catalogue list of one kind, searched in number, name and title, sorted by number.
CriteriaQuery catalogueQuery(const std::string& type, const std::string& search) {
    // The OR group sits inside the AND, so the type has to match whichever of the three fields
    // does. The order of the add calls fixes the parameter numbers: the type takes :p1, then seq,
    // name and title take :p2 to :p4.
    CriteriaQuery q(CatalogueItem::entityClass());
    auto any = std::make_shared<OrConstraint>();
    any->add(like("seq", search.c_str()))
        .add(like("name", search.c_str()))
        .add(like("title", search.c_str()));
    q.setConstraint(std::make_shared<AndConstraint>(eq("type", type), any));
    // The flags after the name are case-insensitive, descending and numeric. With the first and
    // last both set the numeric one wins: the text becomes CAST (empThree.seq AS NUMERIC) without
    // upper().
    q.addSortField({"seq", true, false, true});
    return q;
}

} // namespace

// The rows are picked so that each condition has something to reject: L1 has the searched title
// but the wrong type, and S10 has the right type but not the word. They are added out of order, so
// the sort has work to do.
TEST(QueryTranslator, CatalogueListQueryGivesTheExactTextAndItsRows) {
    QueryDb db;
    db.addItem("S9", "S", 9, "Ninth", "about patience");
    db.addItem("S10", "S", 10, "Tenth", "x");
    db.addItem("S2", "S", 2, "Second", "about patience");
    db.addItem("L1", "L", 1, "Letter", "about patience");

    auto def = catalogueQuery("S", "patience").getDefinition();
    TranslatedQuery q = QueryTranslator(db.sql).buildQuerySQL(def);
    EXPECT_EQ(q.sql, EMP_THREE_SELECT +
                         "\nWHERE  (  ( empThree.type = :p1 ) \nAND  (  ( empThree.seq LIKE :p2 ) \nOR  ( "
                         "empThree.name LIKE :p3 ) \nOR  ( empThree.title LIKE :p4 )  )  ) \nORDER BY\nCAST "
                         "(empThree.seq AS NUMERIC)");
    EXPECT_EQ(params(q), ":p1=S;:p2=%patience%;:p3=%patience%;:p4=%patience%;");

    Outcome out = db.run(def);
    ASSERT_EQ(out.results, 1) << out.fault.message();
    EXPECT_EQ(seqsOf(out.list()), (std::vector<std::string>{"S2", "S9"}));

    // The pattern %1% is matched against the digits of seq, so it finds 10 and passes over 9 and
    // 2.
    Outcome byNumber = db.run(catalogueQuery("S", "1").getDefinition());
    EXPECT_EQ(seqsOf(byNumber.list()), (std::vector<std::string>{"S10"})) << "the number is searched as text";
    // L1 stays out because of the type condition. Sorted as text the numbers would come as 10, 2,
    // 9.
    Outcome all = db.run(catalogueQuery("S", "").getDefinition());
    EXPECT_EQ(seqsOf(all.list()), (std::vector<std::string>{"S2", "S9", "S10"}))
        << "numeric, not text, order";
}

// Both conditions are needed to single out I2: I1 is in the same playlist at another position, and
// I3 has the same position in another playlist.
TEST(QueryTranslator, NextPlaylistEntryQueryLoadsBothReferences) {
    QueryDb db;
    db.addItem("E1", "S", 1, "First", "t1");
    db.addItem("E2", "L", 7, "Seventh", "t7");
    db.addHead("H1", "Morning");
    db.addHead("H2", "Evening");
    db.addEntry("I1", "H1", "E1", 1);
    db.addEntry("I2", "H1", "E2", 2);
    db.addEntry("I3", "H2", "E2", 2);

    // A playlist that was not loaded, with just its uid set. That is enough for the constraint,
    // which compares the uid with the playHead_uid column of the entry; the name and description
    // checked later come from the joined row.
    auto head = std::make_shared<Playlist>();
    head->setUid("H1");
    CriteriaQuery query(PlaylistEntry::entityClass());
    query.setConstraint(std::make_shared<AndConstraint>(eq("playHead", EntityPtr(head)), eq("seq", 2)));
    auto def = query.getDefinition();

    TranslatedQuery q = QueryTranslator(db.sql).buildQuerySQL(def);
    EXPECT_EQ(q.sql, PLAY_ITEM_SELECT +
                         "\nWHERE  (  ( playItem.playHead_uid = :p1 ) \nAND  ( playItem.seq = :p2 )  ) ");
    EXPECT_EQ(params(q), ":p1=H1;:p2=2;") << "an entity is bound as its uid";

    Outcome out = db.run(def);
    ASSERT_EQ(out.results, 1) << out.fault.message();
    ASSERT_EQ(out.list().size(), 1u);
    auto entry = std::dynamic_pointer_cast<PlaylistEntry>(out.list()[0].asEntity());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->uid(), "I2");
    EXPECT_EQ(entry->seq(), 2);
    ASSERT_TRUE(entry->playHead());
    EXPECT_EQ(entry->playHead()->name(), "Morning");
    EXPECT_EQ(entry->playHead()->description(), "d");
    ASSERT_TRUE(entry->empThree());
    EXPECT_EQ(entry->empThree()->uid(), "E2");
    EXPECT_EQ(entry->empThree()->type(), "L");
    EXPECT_EQ(entry->empThree()->seq(), 7);
    EXPECT_EQ(entry->empThree()->title(), "t7");
    // Filling an entity from a row must not count as a change, or a plain read would leave it
    // marked for saving.
    EXPECT_FALSE(db.em.isDirty(*entry->empThree()));
}

// One row per rule of the clause builder. A case is checked twice: its text and parameters against
// the table, then the same query run on empty tables. The run proves that the engine accepts the
// syntax and knows the columns; it says nothing about which rows would match.
TEST(QueryTranslator, ClauseTable) {
    QueryDb db;
    auto head = std::make_shared<Playlist>();
    head->setUid("H9");
    struct Case {
        const char* name;
        // Held by reference, because the loop below tells the two classes apart by address and a
        // copy would have a different one.
        const EntityClass& cls;
        std::function<void(CriteriaQuery&)> build;
        std::string tail;  // the text after the plain select, FROM and joins
        std::string bound; // the parameters
    };
    // For the case with an offset and no maximum, the text still carries a LIMIT: the engine takes
    // OFFSET only after one, and -1 means no upper bound.
    const Case cases[] = {
        {"bare", CatalogueItem::entityClass(), [](CriteriaQuery&) {}, "", ""},
        {"max alone", CatalogueItem::entityClass(), [](CriteriaQuery& q) { q.setMaxResults(10); },
         "\nLIMIT 10", ""},
        {"max and first", CatalogueItem::entityClass(),
         [](CriteriaQuery& q) {
             // With both values set, limit and offset go on lines of their own, unlike the single
             // line used when the offset stands alone.
             q.setMaxResults(10);
             q.setFirstResult(20);
         },
         "\nLIMIT 10\nOFFSET 20", ""},
        {"first alone", CatalogueItem::entityClass(), [](CriteriaQuery& q) { q.setFirstResult(20); },
         "\nLIMIT -1 OFFSET 20", ""},
        {"no paging at 0 or below", CatalogueItem::entityClass(),
         [](CriteriaQuery& q) {
             // Zero and negative values mean no paging, so neither clause is written. Passed on as
             // it is, LIMIT 0 would return no rows at all.
             q.setMaxResults(0);
             q.setFirstResult(-5);
         },
         "", ""},
        {"one child keeps its parentheses", CatalogueItem::entityClass(),
         [](CriteriaQuery& q) { q.setConstraint(std::make_shared<AndConstraint>(eq("type", "S"))); },
         "\nWHERE  (  ( empThree.type = :p1 )  ) ", ":p1=S;"},
        {"descending case-insensitive", CatalogueItem::entityClass(),
         [](CriteriaQuery& q) {
             // The case-insensitive flag wraps the column in upper(), and DESC goes outside the
             // wrapped expression.
             q.addSortField({"name", true, true, false});
         },
         "\nORDER BY\nupper(empThree.name) DESC", ""},
        {"plain then numeric sort", CatalogueItem::entityClass(),
         [](CriteriaQuery& q) {
             // Sort fields are written in the order they are added. One without flags stays a bare
             // column, and the numeric setting may be left open with nullopt.
             q.addSortField({"type", false, false, std::nullopt});
             q.addSortField({"seq", false, true, true});
         },
         "\nORDER BY\nempThree.type,\nCAST (empThree.seq AS NUMERIC) DESC", ""},
        {"sort by field name", PlaylistEntry::entityClass(),
         [](CriteriaQuery& q) {
             // The sort name here is the column name playHead_uid, not the property name playHead;
             // both kinds of name are looked up.
             q.addSortField({"playHead_uid", false, false, std::nullopt});
         },
         "\nORDER BY\nplayItem.playHead_uid", ""},
        {"sort by joined chain", PlaylistEntry::entityClass(),
         [](CriteriaQuery& q) {
             // The chain leads to the alias of the join that the select already has, so sorting by
             // a field of a reference adds no join of its own.
             q.addSortField({"empThree.name", true, false, std::nullopt});
         },
         "\nORDER BY\nupper(empThree_1_2.name)", ""},
        {"like modes", CatalogueItem::entityClass(),
         [](CriteriaQuery& q) {
             // START puts % after the text, END before it, EXACT adds none, and the default puts
             // it on both sides. The % in "a%b" belongs to the text, so it is bound as a\%b and
             // that comparison gets an ESCAPE clause; the other three have nothing to escape and
             // get none.
             q.andConstraint(like("name", "ab", LikeConstraint::START))
                 .andConstraint(like("name", "ab", LikeConstraint::END))
                 .andConstraint(like("name", "a%b", LikeConstraint::EXACT))
                 .andConstraint(like("title", "ab"));
         },
         "\nWHERE  (  ( empThree.name LIKE :p1 ) \nAND  ( empThree.name LIKE :p2 ) \nAND  ( empThree.name "
         "LIKE :p3 ESCAPE '\\' ) "
         "\nAND  ( empThree.title LIKE :p4 )  ) ",
         ":p1=ab%;:p2=%ab;:p3=a\\%b;:p4=%ab%;"},
        {"null tests and comparisons", CatalogueItem::entityClass(),
         [](CriteriaQuery& q) {
             // Chained andConstraint calls collect in a single AND group instead of nesting. The
             // two null tests bind nothing, so numbering starts at :p1 with NE. The last
             // comparison is with another property: its name goes into the text itself and uses up
             // no parameter, which is why the list ends at :p4.
             q.andConstraint(std::make_shared<SimpleConstraint>("IS_NULL", "title"))
                 .andConstraint(std::make_shared<SimpleConstraint>("IS_NOT_NULL", "name"))
                 .andConstraint(std::make_shared<ComparisonConstraint>("NE", "seq", 1))
                 .andConstraint(std::make_shared<ComparisonConstraint>("GE", "seq", 2))
                 .andConstraint(std::make_shared<ComparisonConstraint>("GT", "seq", 3))
                 .andConstraint(std::make_shared<ComparisonConstraint>("LE", "part", 4))
                 .andConstraint(
                     std::make_shared<ComparisonConstraint>("LT", "part", "seq", CompareWith::Property));
         },
         "\nWHERE  (  ( empThree.title IS NULL ) \nAND  ( empThree.name IS NOT NULL ) \nAND  ( empThree.seq "
         "<> :p1 ) "
         "\nAND  ( empThree.seq >= :p2 ) \nAND  ( empThree.seq > :p3 ) \nAND  ( empThree.part <= :p4 ) \nAND "
         " ( "
         "empThree.part < seq )  ) ",
         ":p1=1;:p2=2;:p3=3;:p4=4;"},
        {"stored forms of parameters", CatalogueItem::entityClass(),
         [head](CriteriaQuery& q) {
             // Values without a plain column form are turned into one before binding: a flag
             // becomes TRUE, a list is joined with commas to a,b and an entity gives its uid, H9.
             q.andConstraint(eq("hasFile", true)).andConstraint(eq("name", List{Value("a"), Value("b")}));
             q.andConstraint(eq("title", EntityPtr(head)));
         },
         "\nWHERE  (  ( empThree.hasFile = :p1 ) \nAND  ( empThree.name = :p2 ) \nAND  ( empThree.title = "
         ":p3 )  ) ",
         ":p1=TRUE;:p2=a,b;:p3=H9;"},
        {"unresolved chain is null", PlaylistEntry::entityClass(),
         [](CriteriaQuery& q) { q.setConstraint(eq("empThree.name.more", "x")); }, "\nWHERE  ( null = :p1 ) ",
         ":p1=x;"},
        {"sort and paging together", PlaylistEntry::entityClass(),
         [](CriteriaQuery& q) {
             // A constraint set without a group gets one pair of parentheses, where the one-child
             // AND above gets two. The chain resolves to the joined alias empThree_1_2, while the
             // sort field seq belongs to playItem itself.
             q.setConstraint(eq("empThree.type", "S"));
             q.addSortField({"seq", false, false, std::nullopt});
             q.setMaxResults(5);
         },
         "\nWHERE  ( empThree_1_2.type = :p1 ) \nORDER BY\nplayItem.seq\nLIMIT 5", ":p1=S;"},
    };
    // The case name goes into the trace, since a failure inside the loop would otherwise not tell
    // which row it belongs to.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CriteriaQuery q(c.cls);
        c.build(q);
        TranslatedQuery t = QueryTranslator(db.sql).buildQuerySQL(q.getDefinition());
        // Picks the expected select by the address of the class. This knows two classes, so a case
        // with a third would need its own select here.
        const std::string& head =
            &c.cls == &CatalogueItem::entityClass() ? EMP_THREE_SELECT : PLAY_ITEM_SELECT;
        EXPECT_EQ(t.sql, head + c.tail);
        EXPECT_EQ(params(t), c.bound);
        Outcome out = db.run(q.getDefinition());
        EXPECT_EQ(out.faults, 0) << "the engine takes the text: " << out.fault.message();
    }
}

// These nodes are built by hand and given straight to addQueryCriteria, together with the class
// info of the outer query, since the text of an EXISTS depends on which class surrounds it.
TEST(QueryTranslator, NotAndExistsNodes) {
    QueryDb db;
    db.addItem("E1", "S", 1, "One");
    db.addHead("H1", "With entries");
    db.addHead("H2", "Empty");
    db.addEntry("I1", "H1", "E1", 1);

    // The chain seq is resolved against the class inside the EXISTS, which gives playItem.seq,
    // although the outer class is the playlist.
    CriteriaNode inner{.restriction = "EQ", .chain = "seq", .value = Value(1)};
    CriteriaNode exists{.restriction = "EXISTS", .entity = PlaylistEntry::QUALIFIED_NAME};
    exists.constraint = std::make_shared<CriteriaNode>(inner);
    // One context serves all the calls below. The first call binds :p1 and the later nodes bind
    // nothing, so sharing it does not change their texts.
    QueryContext ctx;
    QueryTranslator t(db.sql);
    // The link between inner and outer row is found from the classes: PlaylistEntry refers to
    // Playlist through playHead_uid, and that becomes the first condition. The node's own
    // constraint is added to it with AND.
    EXPECT_EQ(t.addQueryCriteria(exists, db.info(Playlist::entityClass()), ctx),
              "EXISTS ( SELECT 1 FROM playItem WHERE  ( playItem.playHead_uid = playHead.uid ) AND ( "
              "playItem.seq = "
              ":p1 )  )");

    // Without a constraint of its own the node keeps just the link, and the parentheses around it
    // go too.
    CriteriaNode bare{.restriction = "EXISTS", .entity = PlaylistEntry::QUALIFIED_NAME};
    EXPECT_EQ(t.addQueryCriteria(bare, db.info(Playlist::entityClass()), ctx),
              "EXISTS ( SELECT 1 FROM playItem WHERE playItem.playHead_uid = playHead.uid )");
    // An entry has no reference to another entry, so there is nothing to link on. The subquery
    // then has no WHERE and is true for each outer row as soon as playItem holds any row.
    EXPECT_EQ(t.addQueryCriteria(bare, db.info(PlaylistEntry::entityClass()), ctx),
              "EXISTS ( SELECT 1 FROM playItem )")
        << "no reference links the two";

    // NOT takes its operand from target, not from constraint or list, and wraps the finished text
    // of that node.
    CriteriaNode no{.restriction = "NOT"};
    no.target = std::make_shared<CriteriaNode>(bare);
    EXPECT_EQ(t.addQueryCriteria(no, db.info(Playlist::entityClass()), ctx),
              " NOT ( EXISTS ( SELECT 1 FROM playItem WHERE playItem.playHead_uid = playHead.uid ) ) ");
    EXPECT_EQ(t.addQueryCriteria(CriteriaNode{.restriction = "NOT"}, db.info(Playlist::entityClass()), ctx),
              "")
        << "a node without its required key gives no text";

    // Both run against the file: playlists with entries, and those without.
    auto names = [&](const CriteriaNode& node) {
        // The node is put in a one-child AND and run as a whole definition, so the links to
        // playHead.uid are evaluated by the engine for real rows. The names of the matching
        // playlists are joined in result order.
        QueryDefinition def;
        def.entity = Playlist::QUALIFIED_NAME;
        def.criteria = CriteriaNode{.restriction = "AND", .list = std::vector<CriteriaNode>{node}};
        Outcome out = db.run(def);
        std::string s;
        for (const auto& v : out.list())
            s += std::dynamic_pointer_cast<Playlist>(v.asEntity())->name().value() + ";";
        return s;
    };
    // H1 has the entry with seq 1, so it passes the constrained EXISTS. H2 has no entry at all, so
    // it is the one the negated node keeps.
    EXPECT_EQ(names(exists), "With entries;");
    EXPECT_EQ(names(no), "Empty;");
}

// E1 ends up with a NULL title and E2 keeps its text, so each of the two null tests has exactly
// one row to find.
TEST(QueryTranslator, NullComparisonsAndNullTestsAgainstTheFile) {
    QueryDb db;
    db.addItem("E1", "S", 1, "One", "t");
    db.exec("UPDATE empThree SET title = NULL WHERE uid = 'E1'");
    db.addItem("E2", "S", 2, "Two", "t");
    auto count = [&](ConstraintPtr c) {
        CriteriaQuery q(CatalogueItem::entityClass());
        q.setConstraint(std::move(c));
        Outcome out = db.run(q.getDefinition());
        return out.list().size();
    };
    // In SQL a comparison with NULL is unknown rather than true, even for a row that holds NULL.
    // Rows without a value have to be asked for with IS_NULL.
    EXPECT_EQ(count(eq("title", Value())), 0u) << "= NULL matches no row";
    EXPECT_EQ(count(std::make_shared<SimpleConstraint>("IS_NULL", "title")), 1u);
    EXPECT_EQ(count(std::make_shared<SimpleConstraint>("IS_NOT_NULL", "title")), 1u);
    // The chain is written as the literal null, so the test reads null IS NULL and holds for both
    // rows. The same chain in an equality would match none. No error is raised, unlike for an
    // unknown sort field.
    EXPECT_EQ(count(std::make_shared<SimpleConstraint>("IS_NULL", "nosuch")), 2u)
        << "an unknown chain is null";
}

// Seven items numbered 1 to 7, all with the same name, so the sort by seq is what fixes which rows
// fall on a page.
TEST(QueryTranslator, PagingAgainstTheFile) {
    QueryDb db;
    for (int i = 1; i <= 7; ++i)
        db.addItem("E" + std::to_string(i), "S", i, "n");
    // Returns the numbers of a page as a run of digits, which stays readable because they are all
    // below 10. Without the sort the engine would be free to return any rows for a given offset.
    auto page = [&](int first, int max) {
        CriteriaQuery q(CatalogueItem::entityClass());
        q.addSortField({"seq", false, false, true});
        q.setFirstResult(first);
        q.setMaxResults(max);
        std::string s;
        Outcome out = db.run(q.getDefinition());
        for (const auto& v : out.list())
            s += std::to_string(std::dynamic_pointer_cast<CatalogueItem>(v.asEntity())->seq());
        return s;
    };
    // The first value is a number of rows to skip, not a page number: skipping 2 and taking 3
    // gives 3, 4, 5. With a maximum of 0 there is no limit, so skipping 5 leaves 6 and 7.
    EXPECT_EQ(page(0, 3), "123");
    EXPECT_EQ(page(2, 3), "345");
    EXPECT_EQ(page(5, 0), "67");
    EXPECT_EQ(page(0, 0), "1234567");
}

// Mistakes in the definition itself are thrown to the caller as FrameworkError. They do not go
// through the fault callback, which is the way engine errors take in the next test.
TEST(QueryTranslator, ErrorsAreRaisedBeforeAnyStatementRuns) {
    QueryDb db(false); // no tables: a statement that ran would fault with a missing table
    struct Case {
        const char* name;
        // A function rather than a finished definition, so that it is built inside the try block
        // and an error counts whether it comes from building or from execute.
        std::function<QueryDefinition()> def;
        std::string message;
    };
    // Fills in a definition by hand. CriteriaQuery starts from an EntityClass, so it could not
    // name an entity that does not exist.
    auto base = [](const char* entity) {
        QueryDefinition d;
        d.entity = entity;
        return d;
    };
    // Places a raw node in an AND group, which allows restrictions and entity names for which
    // there is no constraint class in use here.
    auto withNode = [&](CriteriaNode n) {
        QueryDefinition d = base(CatalogueItem::QUALIFIED_NAME);
        d.criteria = CriteriaNode{.restriction = "AND", .list = std::vector<CriteriaNode>{std::move(n)}};
        return d;
    };
    const Case cases[] = {
        {"unknown entity", [&] { return base("testfix.Nothing"); }, "Unknown Entity type: testfix.Nothing"},
        {"bad sort",
         [&] {
             // An unknown sort field is an error, while an unknown chain in a constraint quietly
             // becomes null.
             CriteriaQuery q(CatalogueItem::entityClass());
             q.addSortField({"colour", false, false, std::nullopt});
             return q.getDefinition();
         },
         "Specified sort field 'colour' is not valid"},
        {"unsupported restriction", [&] { return withNode({.restriction = "BETWEEN", .chain = "seq"}); },
         "Unsupported constraint/restriction: BETWEEN"},
        {"unknown exists entity",
         [&] { return withNode({.restriction = "EXISTS", .entity = "testfix.Nothing"}); },
         "Unknown entity specified for Exists constraint"},
        {"group chain of two steps",
         [&] {
             // The chain is valid in a constraint or a sort, but a group may have one step only: a
             // property of the queried class itself.
             CriteriaQuery q(PlaylistEntry::entityClass());
             q.projectGroups({"empThree.type"});
             return q.getDefinition();
         },
         "Invalid projection group chain: empThree.type"},
        {"group chain that does not resolve",
         [&] {
             // One step, but no such property. It gets the same message as the chain that is too
             // long.
             CriteriaQuery q(CatalogueItem::entityClass());
             q.projectGroups({"colour"});
             return q.getDefinition();
         },
         "Invalid projection group chain: colour"},
        {"unsupported projection",
         [&] {
             // The three parts are the function, the property and the alias. The name of the
             // function is checked against the supported ones before any text is sent.
             QueryDefinition d = base(CatalogueItem::QUALIFIED_NAME);
             d.projections = Projections{{{"MEDIAN", "seq", "M"}}};
             return d;
         },
         "Unsupported projection: MEDIAN"},
        {"compared property that is no name",
         [&] {
             // The name of a compared property is written into the SQL text instead of being
             // bound, so it has to be a plain name. Anything else is refused with the text quoted
             // in the message.
             CriteriaQuery q(CatalogueItem::entityClass());
             q.setConstraint(
                 std::make_shared<ComparisonConstraint>("EQ", "seq", "1 OR 1=1", CompareWith::Property));
             return q.getDefinition();
         },
         "Invalid property name: 1 OR 1=1"},
        {"alias that is no name",
         [&] {
             // An alias also becomes part of the text, as in PROJ_top, and has to be a plain name
             // for the same reason.
             CriteriaQuery q(CatalogueItem::entityClass());
             q.projectSum("seq", "s FROM empThree; DELETE");
             return q.getDefinition();
         },
         "Invalid projection alias: s FROM empThree; DELETE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new outcome for each case, so the counters checked at the end start from zero.
        Outcome out;
        Responder r = out.responder();
        try {
            // execute is used here instead of buildQuerySQL, to show that the error comes before
            // the engine is asked. ADD_FAILURE does not leave the block, so the check on the
            // responder still runs when nothing was thrown.
            QueryTranslator(db.sql).execute(c.def(), &r);
            ADD_FAILURE() << "no error raised";
        } catch (const FrameworkError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(out.results + out.faults, 0) << "the responder is not called";
    }
}

// Once a statement has been handed to the engine, its errors reach the caller through the fault
// callback and are not thrown. Here the missing table gives one fault and no result.
TEST(QueryTranslator, EngineErrorsReachTheFaultCallback) {
    QueryDb db(false);
    Outcome out = db.run(CriteriaQuery(CatalogueItem::entityClass()).getDefinition());
    EXPECT_EQ(out.results, 0);
    ASSERT_EQ(out.faults, 1);
    EXPECT_EQ(out.fault.errorId(), DbError::NO_SUCH_TABLE);

    // A DbError raised by the result callback itself goes to the fault callback too.
    db.sql.createTable(CatalogueItem::entityClass());
    // Counted outside the callback, because the check inside it would pass unnoticed if the
    // callback were not called.
    int faults = 0;
    Responder r;
    r.result = [](const Value&, const Value&) { throw DbError(DbError::SYNTAX, "from the callback"); };
    r.fault = [&](const Fault& f, const Value&) {
        ++faults;
        EXPECT_EQ(f.details(), "from the callback");
    };
    QueryTranslator(db.sql).execute(CriteriaQuery(CatalogueItem::entityClass()).getDefinition(), &r);
    EXPECT_EQ(faults, 1);
}

// The three entries cover a reference that resolves, one whose row is gone and one that names no
// row. All three must come back, with none in place of the missing items.
TEST(QueryTranslator, DanglingAndEmptyReferencesComeBackAsNone) {
    QueryDb db;
    db.addItem("E1", "S", 1, "Kept");
    db.addItem("E2", "S", 2, "Deleted");
    db.addHead("H1", "List");
    db.addEntry("I1", "H1", "E1", 1);
    db.addEntry("I2", "H1", "E2", 2);
    db.exec("PRAGMA foreign_keys = OFF"); // leave the entry behind when its item goes
    db.exec("DELETE FROM empThree WHERE uid = 'E2'");
    // Added while the foreign key checks are still off, so the entry can go in without an item to
    // point to.
    db.addEntry("I3", "H1", "", 3);

    CriteriaQuery q(PlaylistEntry::entityClass());
    q.addSortField({"seq", false, false, std::nullopt});
    Outcome out = db.run(q.getDefinition());
    ASSERT_EQ(out.list().size(), 3u) << out.fault.message();
    // The size was asserted before, so the indexes 0 to 2 are valid. They follow the sort by seq:
    // I1, I2, I3.
    auto entry = [&](int i) { return std::dynamic_pointer_cast<PlaylistEntry>(out.list()[i].asEntity()); };
    ASSERT_TRUE(entry(0)->empThree());
    EXPECT_EQ(entry(0)->empThree()->name(), "Kept");
    EXPECT_EQ(entry(1)->uid(), "I2");
    // The outer join gives nulls for the columns of the absent item. They must be read as no item,
    // not as an item with blank fields.
    EXPECT_EQ(entry(1)->empThree(), nullptr) << "dangling reference";
    EXPECT_EQ(entry(2)->empThree(), nullptr) << "empty reference";
    EXPECT_EQ(entry(1)->playHead(), entry(2)->playHead()) << "one instance for the shared playlist";
    EXPECT_EQ(entry(1)->playHead()->name(), "List");
}

// One database row is one object in the entity manager, whichever query reaches it. A later query
// refreshes that object instead of making a second one.
TEST(QueryTranslator, TwoQueriesGiveTheSameInstanceWithTheLaterValues) {
    QueryDb db;
    db.addItem("E1", "S", 1, "Before");
    db.addHead("H1", "List");
    db.addEntry("I1", "H1", "E1", 1);

    Outcome first = db.run(CriteriaQuery(CatalogueItem::entityClass()).getDefinition());
    auto item = std::dynamic_pointer_cast<CatalogueItem>(first.list()[0].asEntity());
    // Changes the row directly in the database, so the entity already held does not learn of it
    // until a query reads the row again.
    db.exec("UPDATE empThree SET name = 'After', version = 2");
    Outcome second = db.run(CriteriaQuery(PlaylistEntry::entityClass()).getDefinition());
    auto entry = std::dynamic_pointer_cast<PlaylistEntry>(second.list()[0].asEntity());
    // The second query asks for entries and meets the item just through the join, so joined rows
    // have to go through the same lookup as queried ones. The checks on item then see the new name
    // and version through the old pointer.
    EXPECT_EQ(entry->empThree(), item) << "the joined item is the instance already held";
    EXPECT_EQ(item->name(), "After");
    EXPECT_EQ(item->version(), 2);
    EXPECT_FALSE(db.em.isDirty(*item));

    Outcome third = db.run(CriteriaQuery(PlaylistEntry::entityClass()).getDefinition());
    EXPECT_EQ(third.list()[0].asEntity(), second.list()[0].asEntity());
}

// A query with projections returns records instead of entities, keyed by property name for groups
// and by alias for computed values.
TEST(QueryTranslator, ProjectionsGiveRecords) {
    QueryDb db;
    db.addItem("S1", "S", 1, "a");
    db.addItem("S2", "S", 5, "b");
    db.addItem("L1", "L", 3, "c");
    db.addHead("H1", "One");
    db.addHead("H2", "Two");
    db.addEntry("I1", "H1", "S1", 1);
    db.addEntry("I2", "H1", "S2", 2);
    db.addEntry("I3", "H2", "S1", 1);

    CriteriaQuery count(Playlist::entityClass());
    // Without an alias the value is stored under a default name, ROW_COUNT. The PROJ_ prefix seen
    // in the SQL text is removed again before the record is filled.
    count.projectRowCount();
    Outcome counted = db.run(count.getDefinition());
    ASSERT_EQ(counted.list().size(), 1u) << counted.fault.message();
    EXPECT_EQ(counted.list()[0].asRecord()->get("ROW_COUNT"), Value(2));

    CriteriaQuery byType(CatalogueItem::entityClass());
    // The maximum is given the alias top, while the sum is left with its default, SUM.
    byType.projectGroups({"type"}).projectRowCount().projectMax("seq", "top").projectSum("seq");
    byType.addSortField({"type", false, false, std::nullopt});
    // Applied as usual, these two settings would leave a single record, the second. The expected
    // text has no LIMIT or OFFSET, and both groups come back.
    byType.setMaxResults(1);
    byType.setFirstResult(1);
    auto def = byType.getDefinition();
    EXPECT_EQ(
        QueryTranslator(db.sql).buildQuerySQL(def).sql,
        "SELECT\nempThree.type AS empThree_type,\nCOUNT(*) AS PROJ_ROW_COUNT,\nMAX(empThree.seq) AS "
        "PROJ_top,\n"
        "SUM(empThree.seq) AS PROJ_SUM\nFROM empThree\nGROUP BY\nempThree.type\nORDER BY\nempThree.type");
    Outcome grouped = db.run(def);
    ASSERT_EQ(grouped.list().size(), 2u) << "paging is ignored when grouping";
    // The sort by type puts L first. Group S holds the numbers 1 and 5, so its count is 2, its
    // maximum 5 and its sum 6; group L holds just the 3.
    const Record& l = *grouped.list()[0].asRecord();
    const Record& s = *grouped.list()[1].asRecord();
    EXPECT_EQ(l.get("type"), Value("L"));
    EXPECT_EQ(l.get("ROW_COUNT"), Value(1));
    EXPECT_EQ(s.get("type"), Value("S"));
    EXPECT_EQ(s.get("ROW_COUNT"), Value(2));
    EXPECT_EQ(s.get("top"), Value(5));
    EXPECT_EQ(s.get("SUM"), Value(6));

    // Grouping by a reference groups by its stored uid. The sort by playHead.name puts "One"
    // first, and that playlist has two entries, I1 and I2, against one for "Two".
    CriteriaQuery perList(PlaylistEntry::entityClass());
    perList.projectGroups({"playHead"}).projectRowCount("n");
    perList.addSortField({"playHead.name", false, false, std::nullopt});
    Outcome lists = db.run(perList.getDefinition());
    ASSERT_EQ(lists.list().size(), 2u) << lists.fault.message();
    const Record& one = *lists.list()[0].asRecord();
    auto head = std::dynamic_pointer_cast<Playlist>(one.get("playHead").asEntity());
    ASSERT_TRUE(head) << "a grouped reference comes back as its entity";
    EXPECT_EQ(head->name(), "One");
    EXPECT_EQ(one.get("n"), Value(2));
    // The entity in the record is the one the entity manager holds, so a grouped query can be
    // mixed with ordinary ones without a second instance of the same playlist.
    EXPECT_EQ(db.em.find(EntityManager::keyOf(*head)), EntityPtr(head)) << "merged into the identity map";
}

// The held item serves as the witness: with no callback to receive a list, a changed name on it
// shows that the rows were still read and merged.
TEST(QueryTranslator, WithoutResponderTheStatementStillRuns) {
    QueryDb db;
    db.addItem("E1", "S", 1, "Before");
    Outcome first = db.run(CriteriaQuery(CatalogueItem::entityClass()).getDefinition());
    auto item = std::dynamic_pointer_cast<CatalogueItem>(first.list()[0].asEntity());
    db.exec("UPDATE empThree SET name = 'After'");
    QueryTranslator(db.sql).execute(CriteriaQuery(CatalogueItem::entityClass()).getDefinition(), nullptr);
    EXPECT_EQ(item->name(), "After");

    // With no tables the statement fails, and with no responder there is nobody to tell, so the
    // call simply returns.
    QueryDb empty(false);
    EXPECT_NO_THROW(QueryTranslator(empty.sql).execute(
        CriteriaQuery(CatalogueItem::entityClass()).getDefinition(), nullptr))
        << "an engine error without responder is dropped";
}

TEST(QueryTranslator, RowsSharingJoinedRowsGetTheRightInstances) {
    QueryDb db;
    db.addItem("E1", "S", 1, "One");
    db.addItem("E2", "S", 2, "Two");
    db.addHead("H1", "First");
    db.addHead("H2", "Second");
    // Sorted by seq the joined rows repeat, alternate and come back.
    db.addEntry("I1", "H1", "E1", 1);
    db.addEntry("I2", "H1", "E2", 2);
    db.addEntry("I3", "H2", "E2", 3);
    db.addEntry("I4", "H2", "E1", 4);
    db.addItem("E3", "L", 3, "Three");
    db.addEntry("I5", "H1", "E3", 5);
    CriteriaQuery q(PlaylistEntry::entityClass());
    q.addSortField({"seq", false, false, std::nullopt});
    Outcome out = db.run(q.getDefinition());
    ASSERT_EQ(out.list().size(), 5u) << out.fault.message();
    // One line for the whole result, so a row paired with the wrong playlist or item shows up with
    // its neighbours.
    std::string seen;
    for (const auto& v : out.list()) {
        auto e = std::dynamic_pointer_cast<PlaylistEntry>(v.asEntity());
        seen += e->uid() + ":" + e->playHead()->name().value() + "/" + e->empThree()->name() + ";";
    }
    EXPECT_EQ(seen, "I1:First/One;I2:First/Two;I3:Second/Two;I4:Second/One;I5:First/Three;");
    auto entry = [&](int i) { return std::dynamic_pointer_cast<PlaylistEntry>(out.list()[i].asEntity()); };
    // These compare pointers, not contents. Rows 0 and 4 share H1 although H2 lies between them,
    // and rows 1 and 2 share E2 while their playlists differ.
    EXPECT_EQ(entry(0)->playHead(), entry(4)->playHead());
    EXPECT_EQ(entry(0)->empThree(), entry(3)->empThree());
    EXPECT_EQ(entry(1)->empThree(), entry(2)->empThree());
    EXPECT_NE(entry(1)->playHead(), entry(2)->playHead());
    EXPECT_EQ(db.em.find(EntityManager::keyOf(*entry(2)->playHead())), EntityPtr(entry(2)->playHead()));
}

TEST(QueryTranslator, AManagerWithoutEntityManagerRefusesBeforeRunning) {
    QueryDb db(false);
    // The entity manager is where rows become entities, so a query cannot deliver without one. The
    // lack is reported as a thrown FrameworkError, ahead of the engine and the responder.
    db.sql.setEntityManager(nullptr);
    Outcome out;
    Responder r = out.responder();
    EXPECT_THROW(
        QueryTranslator(db.sql).execute(CriteriaQuery(CatalogueItem::entityClass()).getDefinition(), &r),
        FrameworkError);
    EXPECT_EQ(out.results + out.faults, 0) << "no statement ran: a missing table would have faulted";
}

namespace {

// A class that references itself: its join tree has two levels.
class Node : public EntityOf<Node> {
public:
    // The name by which definitions refer to the class, separate from the table name "node" given
    // to the builder below.
    static constexpr const char* QUALIFIED_NAME = "testfix.Node";
    static const EntityClass& entityClass() {
        // Built on first use and shared from then on, so the class can be compared by address. A
        // column ties a property name to a field name and to its getter and setter; for the
        // reference the two names differ, parent and parent_uid. The uid and version columns are
        // not listed here but still appear in the select.
        static const EntityClass cls =
            EntityClassBuilder<Node>(QUALIFIED_NAME, "node")
                .column({.property = "name", .fieldName = "name", .dataType = "TEXT"}, &Node::name,
                        &Node::setName)
                .column({.property = "parent", .fieldName = "parent_uid", .dataType = "TEXT"}, &Node::parent,
                        &Node::setParent)
                .build();
        return cls;
    }
    const std::string& name() const { return _name; }
    // Setters go through change() with the property name, which has to match the one given to the
    // builder above.
    void setName(std::string v) { change("name", _name, std::move(v)); }
    const std::shared_ptr<Node>& parent() const { return _parent; }
    void setParent(std::shared_ptr<Node> v) { change("parent", _parent, std::move(v)); }

private:
    std::string _name;
    // A child keeps its parent alive, and nothing points back down to the child.
    std::shared_ptr<Node> _parent;
};

} // namespace

TEST(QueryTranslator, SecondLevelJoinsOfASelfReference) {
    // The order of these three matters at the end of the test: locals are destroyed in reverse, so
    // the manager, which uses both the entity manager and the file in the folder, goes first.
    TempFolder folder;
    EntityManager em;
    SQLManager sql("n.db", folder.file("n.db"), false, {&Node::entityClass()});
    sql.setEntityManager(&em);
    sql.createTable(Node::entityClass());
    // A chain of three, the root with a null parent and parents ahead of their children. The first
    // element is written as a tuple because its type decides that of the plain braces after it.
    for (const auto& [uid, name, parent] : {std::tuple<const char*, const char*, Value>{"A", "root", Value()},
                                            {"B", "middle", "A"},
                                            {"C", "leaf", "B"}}) {
        // The values are given by position, so they must follow the order of the table's columns:
        // uid, version, name, parent_uid.
        SQLStatement st = sql.createStatement("INSERT INTO node VALUES (:u, 1, :n, :p)");
        st.setParameter(":u", uid);
        st.setParameter(":n", name);
        st.setParameter(":p", parent);
        st.execute();
    }
    CriteriaQuery q(Node::entityClass());
    // Two steps up and then the name. For C that leads over B to A, whose name is "root". B stops
    // at A, which has no parent, and A has none to begin with, so C is the one match.
    q.setConstraint(eq("parent.parent.name", "root"));
    auto def = q.getDefinition();
    // The second join starts from the first alias, node_1_1, not from the base table. Joining ends
    // at that level; a class that refers to itself would otherwise give joins without end.
    EXPECT_EQ(
        QueryTranslator(sql).buildQuerySQL(def).sql,
        "SELECT\nnode.uid AS node_uid,\nnode.version AS node_version,\nnode.name AS node_name,\n"
        "node.parent_uid AS node_parent_uid,\nnode_1_1.uid AS node_1_1_uid,\nnode_1_1.version AS "
        "node_1_1_version,\nnode_1_1.name AS node_1_1_name,\nnode_1_1.parent_uid AS node_1_1_parent_uid,\n"
        "node_2_2.uid AS node_2_2_uid,\nnode_2_2.version AS node_2_2_version,\nnode_2_2.name AS "
        "node_2_2_name,\nnode_2_2.parent_uid AS node_2_2_parent_uid\nFROM node\nLEFT OUTER JOIN node AS "
        "node_1_1 ON node_1_1.uid = node.parent_uid\nLEFT OUTER JOIN node AS node_2_2 ON node_2_2.uid = "
        "node_1_1.parent_uid\nWHERE  ( node_2_2.name = :p1 ) ");

    Outcome out;
    Responder r = out.responder();
    QueryTranslator(sql).execute(def, &r);
    ASSERT_EQ(out.list().size(), 1u) << out.fault.message();
    // Both ancestors are filled from the single row of C, although the constraint left their own
    // rows out of the result.
    auto leaf = std::dynamic_pointer_cast<Node>(out.list()[0].asEntity());
    EXPECT_EQ(leaf->name(), "leaf");
    ASSERT_TRUE(leaf->parent());
    EXPECT_EQ(leaf->parent()->name(), "middle");
    ASSERT_TRUE(leaf->parent()->parent());
    EXPECT_EQ(leaf->parent()->parent()->name(), "root");
    // A was stored without a parent, so the chain ends here.
    EXPECT_EQ(leaf->parent()->parent()->parent(), nullptr);
}

// A column holding a value of another kind than its property's (the engine keeps what it is given)
// reads as the property's type makes of that value, for the queried entity and for a joined one.
TEST(QueryTranslator, ColumnsOfAnotherKindReadAsTheirPropertyTypeMakesThem) {
    struct Case {
        const char* column;
        const char* stored; // an SQL literal
        std::string expected;
    };
    // Numbers are read from the front of the stored value: 7.9 loses its fraction, '12abc' gives
    // 12 and 'seven', with no leading digits, gives 0. 4294967303 is 2 to the power of 32 plus 7,
    // so its low 32 bits are 7. For hasFile, 'yes', 'on' and the number 1 count as true, and what
    // is not recognised becomes false, not an error.
    const std::vector<Case> cases = {
        {"seq", "7.9", "seq=7"},
        {"seq", "'seven'", "seq=0"},
        {"seq", "'12abc'", "seq=12"},
        {"seq", "4294967303", "seq=7"}, // kept to 32 bits
        {"version", "'2.5x'", "version=2.5"},
        {"name", "X'6869'", "name="}, // a byte block is no text
        {"name", "NULL", "name="},
        {"hasFile", "'yes'", "hasFile=1"},
        {"hasFile", "'on'", "hasFile=1"},
        {"hasFile", "'FALSE'", "hasFile=0"},
        {"hasFile", "1", "hasFile=1"},
        {"hasFile", "2", "hasFile=0"}, // only the texts of true count, and "2" is none of them
        {"hasFile", "0.5", "hasFile=0"},
        {"hasFile", "NULL", "hasFile=0"},
    };
    // Gives the property that belongs to the column, labelled with its name. A flag prints as 1 or
    // 0. The last line takes whatever the tests above it did not, so a further column needs its
    // own branch before it.
    auto show = [](const std::string& column, const CatalogueItem& item) {
        if (column == "seq")
            return "seq=" + std::to_string(item.seq());
        if (column == "version")
            return "version=" + Value(item.version()).toString();
        if (column == "name")
            return "name=" + item.name();
        return "hasFile=" + std::to_string(item.hasFile());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " = " + c.stored);
        // A new database for each case, so neither the stored value nor the instance of the case
        // before can leak into this one.
        QueryDb db;
        db.addItem("E1", "S", 1, "Name");
        db.addHead("H1", "List");
        db.addEntry("I1", "H1", "E1", 1);
        // No WHERE is needed, as the table holds a single item.
        db.exec(std::string("UPDATE empThree SET ") + c.column + " = " + c.stored);

        Outcome direct = db.run(CriteriaQuery(CatalogueItem::entityClass()).getDefinition());
        ASSERT_EQ(direct.list().size(), 1u) << direct.fault.message();
        auto item = std::dynamic_pointer_cast<CatalogueItem>(direct.list()[0].asEntity());
        EXPECT_EQ(show(c.column, *item), c.expected);

        // Takes the item out of the entity manager, so the joined query has to build a new one
        // from its own columns. Otherwise the values left by the direct query could hide a wrong
        // reading of the joined ones.
        db.em.remove(item);
        item.reset();
        Outcome joined = db.run(CriteriaQuery(PlaylistEntry::entityClass()).getDefinition());
        ASSERT_EQ(joined.list().size(), 1u) << joined.fault.message();
        auto entry = std::dynamic_pointer_cast<PlaylistEntry>(joined.list()[0].asEntity());
        ASSERT_TRUE(entry->empThree());
        EXPECT_EQ(show(c.column, *entry->empThree()), c.expected) << "joined";
    }
}

// A nullable text property reads none from NULL and the text of a number from a number.
TEST(QueryTranslator, NullableTextsReadNoneFromNull) {
    QueryDb db;
    db.addHead("H1", "List");
    db.addHead("H2", "Other");
    // Set by SQL, so the values reach the column without passing through the setters of the
    // entity. NULL must stay distinct from an empty text, which is why the property is an
    // optional.
    db.exec("UPDATE playHead SET description = NULL WHERE uid = 'H1'");
    db.exec("UPDATE playHead SET description = 5 WHERE uid = 'H2'");
    CriteriaQuery q(Playlist::entityClass());
    q.addSortField({"name", false, false, std::nullopt});
    Outcome out = db.run(q.getDefinition());
    ASSERT_EQ(out.list().size(), 2u) << out.fault.message();
    // The sort by name makes "List", that is H1, the first row and "Other" the second.
    auto head = [&](int i) { return std::dynamic_pointer_cast<Playlist>(out.list()[i].asEntity()); };
    EXPECT_EQ(head(0)->description(), std::nullopt);
    EXPECT_EQ(head(1)->description(), std::optional<std::string>("5"));
}

namespace {

// A stand-in for the Unicode case fold the Qt layer supplies: ASCII and the few letters of the cases.
std::string testFold(std::string_view text) {
    // Pairs of UTF-8 texts, not single chars, as each of these letters takes two bytes. The final
    // sigma is mapped to the ordinary one, so a word matches whichever form it ends in.
    static const std::pair<const char*, const char*> letters[] = {
        {"É", "é"}, {"È", "è"}, {"Ü", "ü"}, {"Ö", "ö"}, {"Λ", "λ"}, {"Ό", "ό"}, {"Γ", "γ"}, {"Ο", "ο"},
        {"Σ", "σ"}, {"ς", "σ"}, {"Ω", "ω"}};
    std::string out;
    // The step depends on what was found, so the loop header does not advance: a letter of the
    // table moves on by its own length, any other byte by one. "Été" gives é for the first two
    // bytes, and the rest passes through as it is.
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [upper, lower] : letters) {
            const std::string_view u(upper);
            // substr cuts off at the end of the text, so comparing near the end does not read past
            // it.
            if (text.substr(i, u.size()) == u) {
                out += lower;
                i += u.size();
                replaced = true;
                break;
            }
        }
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which the bytes of non-ASCII letters can be in a plain char.
        if (!replaced)
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i++])));
    }
    return out;
}

} // namespace

TEST(QueryTranslator, SearchTextMatchesLiterallyAndAcrossCaseInEveryScript) {
    QueryDb db;
    // With a fold set, the LIKE comparisons of this database go through it. The engine's own LIKE
    // ignores case for ASCII letters alone, so "été" would not find "Été".
    db.sql.setCaseFold(&testFold);
    db.addItem("S1", "S", 1, "Été indien", "French");
    db.addItem("S2", "S", 2, "ÜBER DIE GEDULD", "German");
    db.addItem("S3", "S", 3, "ΛΌΓΟΣ", "Greek");
    db.addItem("S4", "S", 4, "Ninety", "100% sure");
    db.addItem("S5", "S", 5, "Under", "part 1_2");
    db.addItem("S6", "S", 6, "Path", "a\\b");
    db.addItem("S10", "S", 10, "Tenth", "x");
    db.addItem("S15", "S", 15, "Fifteenth", "y");
    struct Case {
        const char* search;
        std::vector<std::string> found;
    };
    // Characters that mean something in a pattern have to be found as themselves: "%" finds just
    // the title "100% sure", "1_" just "part 1_2", and a backslash just the path. The plain "1"
    // shows the three fields together: S1, S10 and S15 match by number, S4 and S5 by title.
    const std::vector<Case> cases = {
        {"été", {"S1"}},
        {"ÉTÉ", {"S1"}},
        {"über die", {"S2"}},
        {"λόγος", {"S3"}},
        {"ΛΌΓΟς", {"S3"}},
        {"%", {"S4"}},
        {"1_", {"S5"}},
        {"0%", {"S4"}},
        {"\\", {"S6"}},
        {"1", {"S1", "S4", "S5", "S10", "S15"}},
    };
    for (const Case& c : cases) {
        Outcome out = db.run(catalogueQuery("S", c.search).getDefinition());
        ASSERT_EQ(out.results, 1) << c.search << ": " << out.fault.message();
        EXPECT_EQ(seqsOf(out.list()), c.found) << "searching " << c.search;
    }
}

// The escaping belongs to the translator and not to the fold, so it has to hold with the engine's
// own LIKE as well. As a bare wildcard "%" would match all three items.
TEST(QueryTranslator, EscapedSearchTextIsLiteralWithoutACaseFoldToo) {
    QueryDb db;
    db.addItem("S4", "S", 4, "Ninety", "100% sure");
    db.addItem("S10", "S", 10, "Tenth", "x");
    db.addItem("S11", "S", 11, "Eleventh", "y");
    Outcome percent = db.run(catalogueQuery("S", "%").getDefinition());
    EXPECT_EQ(seqsOf(percent.list()), (std::vector<std::string>{"S4"}));
    // Read as a pattern, 1 followed by any character would match the numbers 10 and 11 and the
    // title "100% sure".
    Outcome underscore = db.run(catalogueQuery("S", "1_").getDefinition());
    EXPECT_TRUE(underscore.list().empty()) << "'1_' is no pattern for 10 to 19";
}

// Setting a fold replaces how LIKE works on the whole connection, so plain SQL is run here,
// without the translator, to check that the rest of its behaviour is unchanged.
TEST(CaseFoldLike, KeepsTheEngineRulesForNullAndEscape) {
    QueryDb db;
    db.sql.setCaseFold(&testFold);
    struct Case {
        const char* sql;
        std::string result;
    };
    // The fold maps letter to letter, so ß does not equal SS. A NULL operand gives NULL, which
    // prints as an empty text. An escaped underscore matches an underscore and not the x. In the
    // last case the underscore stands for the letter omicron, which is two bytes long, so
    // wildcards count characters rather than bytes.
    const std::vector<Case> cases = {
        {"SELECT 'Été' LIKE 'été' AS r", "1"},
        {"SELECT 'straße' LIKE 'STRASSE' AS r", "0"},
        {"SELECT NULL LIKE 'a' AS r", ""},
        {"SELECT 'a_b' LIKE 'a!_b' ESCAPE '!' AS r", "1"},
        {"SELECT 'axb' LIKE 'a!_b' ESCAPE '!' AS r", "0"},
        {"SELECT 'Σοφία' LIKE 'σ_φία' AS r", "1"},
    };
    for (const Case& c : cases) {
        // The alias r in the statements gives the single column a name by which the record can be
        // asked for it.
        const StatementResult result = db.exec(c.sql);
        ASSERT_EQ(result.rows.size(), 1u) << c.sql;
        EXPECT_EQ(result.rows[0]->get("r").toString(), c.result) << c.sql;
    }
    // An escape has to be exactly one character, and a longer one is an error of the statement
    // rather than a comparison that fails to match.
    EXPECT_THROW(db.exec("SELECT 'a' LIKE 'a' ESCAPE '!!' AS r"), DbError) << "an escape of two characters";
}

TEST(QueryTranslator, SortsThatIgnoreCaseFollowTheCollationHandedIn) {
    QueryDb db;
    db.addItem("S1", "S", 1, "beta");
    db.addItem("S2", "S", 2, "Alpha");
    db.addItem("S3", "S", 3, "gamma");
    db.addItem("S4", "S", 4, "Delta");
    const auto byName = [&db] {
        CriteriaQuery q(CatalogueItem::entityClass());
        q.addSortField({"name", true, false, std::nullopt});
        const auto def = q.getDefinition();
        Outcome out = db.run(def);
        EXPECT_EQ(out.results, 1) << out.fault.message();
        return std::make_pair(QueryTranslator(db.sql).buildQuerySQL(def).sql, seqsOf(out.list()));
    };
    const auto [plainSql, plain] = byName();
    EXPECT_NE(plainSql.find("upper(empThree.name)"), std::string::npos) << plainSql;
    EXPECT_EQ(plain, (std::vector<std::string>{"S2", "S1", "S4", "S3"})) << "without one, case aside";

    // A collation that orders by the second letter shows that the engine asks it, not its own rule.
    int calls = 0;
    db.sql.setNameCollation([&calls](std::string_view a, std::string_view b) {
        ++calls;
        return a.substr(1).compare(b.substr(1));
    });
    ASSERT_TRUE(db.sql.hasNameCollation());
    const auto [collatedSql, collated] = byName();
    EXPECT_NE(collatedSql.find("CAST (empThree.name AS TEXT) COLLATE NAME_ORDER"), std::string::npos)
        << collatedSql;
    EXPECT_EQ(collated, (std::vector<std::string>{"S3", "S4", "S1", "S2"})) << "gamma, Delta, beta, Alpha";
    EXPECT_GT(calls, 0);

    // A collation that throws leaves the byte order, with no fault.
    db.sql.setNameCollation(
        [](std::string_view, std::string_view) -> int { throw std::runtime_error("no"); });
    const auto [thrownSql, thrown] = byName();
    EXPECT_EQ(thrown, (std::vector<std::string>{"S2", "S4", "S1", "S3"}));
}
