/*
 * Runs DataManager against a real database file in a temporary folder and checks what reaches the
 * caller, the responder and the log. Entity writes and queries report through a Responder, whose
 * result and fault callbacks store their arguments in a Calls object for the assertions, while
 * executeSQL hands back a DataResult directly. The manager is a process-wide instance, so tests
 * depend on it being released before another is created. The fixture does this around its tests
 * and creates the tables first; the DataManagerInstance tests handle the instance themselves.
 */
#include "TempFolder.h"
#include "TestEntities.h"

#include "data/Constraints.h"
#include "data/DataManager.h"
#include "data/Diagnostics.h"
#include "data/FrameworkError.h"
#include "data/SQLQuery.h"

#include <gtest/gtest.h>

using namespace varelta::data;
using namespace varelta::data::testfix;

namespace {

// These classes are both registered with the manager and given tables. Person is left out on
// purpose of the fault tests: inserting one must fail as an unmanaged class.
const std::vector<const EntityClass*> classes = {&CatalogueItem::entityClass(), &Playlist::entityClass(),
                                                 &PlaylistEntry::entityClass(), &Detail::entityClass()};

// The one instance on a new file, created with every table and released after the test.
class DataManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Releasing first matters because instance() ignores its arguments once an instance
        // exists. A leftover manager would be returned with its old file and the test would run on
        // foreign data.
        DataManager::releaseInstance();
        dm = DataManager::instance("x.db", tmp.file("dm.db"), false, classes);
        // Creating the manager registers the classes, but the tables are made here, and the raw
        // SQL in the tests relies on their names, such as playHead for Playlist.
        for (const EntityClass* cls : classes)
            dm->SQLMan().createTable(*cls);
    }
    // Runs before the fixture's members are destroyed, so the manager is gone by the time the
    // temporary folder is cleaned up.
    void TearDown() override { DataManager::releaseInstance(); }

    // Records what a responder was called with.
    struct Calls {
        // Pairs of reported value and token, in call order. Tests that reuse one Calls object
        // therefore index by how many results came before.
        std::vector<std::pair<Value, Value>> results;
        std::vector<std::pair<Fault, Value>> faults;
        // Both callbacks capture this, so the Calls object must outlive the responder and stay at
        // its address while an operation can still report.
        Responder responder(Value token = {}) {
            return {[this](const Value& v, const Value& t) { results.emplace_back(v, t); },
                    [this](const Fault& f, const Value& t) { faults.emplace_back(f, t); }, std::move(token)};
        }
    };

    // Builds an unsaved playlist. The name column is unique in playHead, so saving two playlists
    // with the same name is how tests provoke a constraint error.
    std::shared_ptr<Playlist> playlist(const std::string& name) {
        auto p = std::make_shared<Playlist>();
        p->setName(name);
        return p;
    }

    TempFolder tmp;
    // Not owned here: the pointer is valid from SetUp until releaseInstance in TearDown.
    DataManager* dm = nullptr;
};

} // namespace

TEST(DataManagerInstance, NoneBeforeCreationThenTheOneInstance) {
    TempFolder tmp;
    DataManager::releaseInstance();
    EXPECT_EQ(DataManager::instance(), nullptr);
    // A query runs through a function that exists once a manager has been created, so without one
    // execute throws to the caller instead of reporting a fault.
    EXPECT_THROW(SQLQuery("SELECT 1").execute(), FrameworkError) << "no query function yet";

    DataManager* first = DataManager::instance("a.db", tmp.file("a.db"), false, {&Playlist::entityClass()});
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->SQLMan().wasNew());
    EXPECT_EQ(DataManager::instance(), first);
    // The existing instance wins over a different name, path, flag and class list, and the missing
    // b.db file shows that nothing was opened for the second call.
    EXPECT_EQ(DataManager::instance("b.db", tmp.file("b.db"), true, {}), first)
        << "later arguments are ignored";
    EXPECT_FALSE(std::filesystem::exists(tmp.file("b.db")));
    EXPECT_EQ(first->SQLMan().entityManager(), &first->EntMan());
    EXPECT_TRUE(first->getEntityMetaData(Playlist::entityClass()));
    // Needed before the next creation: with an instance still present, the call below would return
    // it and never try to register Broken.
    DataManager::releaseInstance();

    // A registration error passes out and leaves no instance behind.
    EXPECT_THROW(DataManager::instance("c.db", tmp.file("c.db"), false, {&Broken::entityClass()}),
                 FrameworkError);
    EXPECT_EQ(DataManager::instance(), nullptr);
}

TEST(DataManagerInstance, UUIDHas32HexDigitsAndNoDash) {
    const std::string id = DataManager::UUID();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
    // Two calls in a row must differ, since the format checks alone would also pass for a
    // constant.
    EXPECT_NE(DataManager::UUID(), id);
}

TEST_F(DataManagerTest, WritesReportTheirResultsWithTheToken) {
    Calls calls;
    auto p = playlist("Morning");
    Responder add = calls.responder("add");
    // The responder is passed by address and its token comes back unchanged with the result, which
    // lets one Calls object tell the operations apart.
    dm->insert(p, &add);
    ASSERT_EQ(calls.results.size(), 1u);
    EXPECT_EQ(calls.results[0].first, Value(EntityPtr(p)));
    EXPECT_EQ(calls.results[0].second, Value("add"));

    // No change: the same entity, same version, and no statement (the row is gone unnoticed).
    dm->executeSQL("DELETE FROM playHead");
    // The raw DELETE bypasses the entity, which stays clean. Update finds no changed property, so
    // it reports success without touching the database, and the version stays 1 instead of going
    // to 2.
    Responder upd = calls.responder("update");
    dm->update(p, &upd);
    ASSERT_EQ(calls.results.size(), 2u);
    EXPECT_EQ(calls.results[1].first, Value(EntityPtr(p)));
    EXPECT_EQ(p->version(), 1);

    // Unlike update, refresh has to read the row. A missing row is a result of none, not a fault.
    Responder ref = calls.responder("refresh");
    dm->refresh(p, &ref);
    ASSERT_EQ(calls.results.size(), 3u);
    EXPECT_TRUE(calls.results[2].first.isNone()) << "the row is gone";

    // Deleting a row that is already gone still reports true, so true means that the statement ran
    // and not that a row was removed.
    Responder del = calls.responder("delete");
    dm->remove(p, &del);
    ASSERT_EQ(calls.results.size(), 4u);
    EXPECT_EQ(calls.results[3].first, Value(true));
    EXPECT_TRUE(calls.faults.empty());
}

TEST_F(DataManagerTest, ErrorsReachTheFaultCallbackAndNeverTheCaller) {
    Calls calls;
    Responder r = calls.responder("add");
    dm->insert(playlist("Same"), &r);
    // A second object with the same name, not the same entity again: the first insert succeeds and
    // this one violates the unique constraint, hence exactly one fault.
    dm->insert(playlist("Same"), &r);
    ASSERT_EQ(calls.faults.size(), 1u);
    // This reference points into the faults vector, so it may be used only until the next fault is
    // recorded, which can move the elements. The later checks index the vector afresh.
    const Fault& unique = calls.faults[0].first;
    ASSERT_TRUE(unique.isDbError());
    EXPECT_EQ(unique.errorId(), DataManager::SQLERR_COLUMN_NOT_UNIQUE);
    EXPECT_EQ(unique.dbError()->uniqueColumn(), "name");
    EXPECT_EQ(calls.faults[0].second, Value("add"));

    // Person is not registered, so this fails before the database is involved. The fault therefore
    // carries a message but no database error.
    dm->insert(std::make_shared<Person>(), &r);
    ASSERT_EQ(calls.faults.size(), 2u);
    EXPECT_FALSE(calls.faults[1].first.isDbError());
    EXPECT_EQ(calls.faults[1].first.message(), "Unmanaged Entity class: testfix.Person");

    // Without a responder nothing reaches the caller.
    EXPECT_NO_THROW(dm->insert(playlist("Same")));
    EXPECT_NO_THROW(dm->remove(std::make_shared<Person>()));
}

TEST_F(DataManagerTest, AFailedWriteWithoutAResponderIsLoggedWithItsError) {
    auto kept = playlist("Kept");
    // Stored while writes still work, so that the update and remove cases below have an existing
    // row to fail on.
    dm->insert(kept);
    std::vector<std::string> lines;
    // The sink writes into a local vector, so the previous one is kept and put back at the end of
    // the test.
    const auto previous = Diagnostics::setSink([&](const std::string& line) { lines.push_back(line); });
    // The database refuses every write from here on, as a read-only file or a full disk would.
    ASSERT_FALSE(dm->executeSQL("PRAGMA query_only = ON").hadError);
    struct Case {
        const char* name;
        // Deferred as a function so that the loop can clear the log first and count the lines of
        // just this one write.
        std::function<void()> write;
    };
    const Case cases[] = {
        {"insert", [&] { dm->insert(playlist("New")); }},
        {"update",
         [&] {
             // Without a changed property, update would issue no statement, and there would be no
             // failure to log.
             kept->setDescription("changed");
             dm->update(kept);
         }},
        {"remove", [&] { dm->remove(kept); }},
    };
    // Each failed write must give exactly one line that names both the table and the engine's
    // reason. Clearing per case keeps an earlier line from satisfying a later check.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        c.write();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("playHead"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("readonly"), std::string::npos)
            << "the engine's error is in the line: " << lines[0];
    }
    // A failure reported to a responder is the caller's to tell; it is not logged twice.
    lines.clear();
    Calls calls;
    Responder r = calls.responder();
    dm->insert(playlist("Other"), &r);
    EXPECT_EQ(calls.faults.size(), 1u);
    EXPECT_TRUE(lines.empty());
    // A write that works logs nothing.
    dm->executeSQL("PRAGMA query_only = OFF");
    // Works again because query_only was just switched off, which also shows that the empty log is
    // not caused by a write that was skipped.
    dm->insert(playlist("Fine"));
    EXPECT_TRUE(lines.empty());
    Diagnostics::setSink(previous);
}

TEST_F(DataManagerTest, AResultCallbackThatThrowsLeadsToTheSameRespondersFault) {
    std::vector<std::string> faults;
    // The result callback throws, and the manager turns the exception into a fault that carries
    // its message and the responder's own token. The caller sees no exception.
    Responder r{
        [](const Value&, const Value&) { throw std::runtime_error("handler failed"); },
        [&](const Fault& f, const Value& token) { faults.push_back(token.toString() + ":" + f.message()); }};
    auto p = playlist("P");
    // The order matters: insert makes the entity a stored one, the next two operations need its
    // row, and remove comes last. All four succeed in the database, so the callback is the sole
    // source of failure.
    for (const char* op : {"insert", "update", "refresh", "remove"}) {
        r.token = op;
        if (std::string(op) == "insert")
            dm->insert(p, &r);
        else if (std::string(op) == "update")
            dm->update(p, &r);
        else if (std::string(op) == "refresh")
            dm->refresh(p, &r);
        else
            dm->remove(p, &r);
    }
    // Four entries, one per operation, prove that a throwing handler is reported once and that the
    // token is read anew for each call.
    EXPECT_EQ(faults, (std::vector<std::string>{"insert:handler failed", "update:handler failed",
                                                "refresh:handler failed", "remove:handler failed"}));
}

TEST_F(DataManagerTest, ExecuteSQLResults) {
    for (auto name : {"A", "B", "C"})
        dm->insert(playlist(name));
    struct Case {
        const char* sql;
        // Expected flags in the order of the checks below. insertOk is also true for an UPDATE
        // that changed rows, so it stands for a write with an effect.
        bool hadError, found, insertOk, noSuchTable, syntax;
        std::int64_t count;
    };
    // With A, B and C stored, name <> 'C' changes two rows and gives insertOk, while WHERE 0
    // changes none and gives neither flag nor error. COUNT(*) on the empty table empThree returns
    // one row holding 0, so found is true although count is 0.
    const Case cases[] = {
        {"SELECT * FROM playHead WHERE name = 'none'", false, false, false, false, false, 0},
        {"UPDATE playHead SET description = 'x' WHERE name <> 'C'", false, false, true, false, false, 0},
        {"UPDATE playHead SET description = 'y' WHERE 0", false, false, false, false, false, 0},
        {"SELECT * FROM nowhere", true, false, false, true, false, 0},
        {"SELEC COUNT(*) FROM playHead", true, false, false, false, true, 0},
        {"SELECT COUNT(*) FROM empThree", false, true, false, false, false, 0},
        {"SELECT COUNT(*) FROM playHead", false, true, false, false, false, 3},
    };
    for (const auto& c : cases) {
        DataResult r = dm->executeSQL(c.sql);
        EXPECT_EQ(r.hadError, c.hadError) << c.sql;
        EXPECT_EQ(r.found(), c.found) << c.sql;
        EXPECT_EQ(r.insertOk(), c.insertOk) << c.sql;
        EXPECT_EQ(r.noSuchTable(), c.noSuchTable) << c.sql;
        EXPECT_EQ(r.hadSyntaxError(), c.syntax) << c.sql;
        EXPECT_FALSE(r.columnNotUniqueError()) << c.sql;
        EXPECT_EQ(r.count(), c.count) << c.sql;
        // These three checks tie the parts together: a result object exists exactly when a row was
        // found, and a DataResult holds either sqlError or sqlResult, not both.
        EXPECT_EQ(r.resultObject() != nullptr, c.found) << c.sql;
        EXPECT_EQ(r.sqlError.has_value(), c.hadError) << c.sql;
        EXPECT_EQ(r.sqlResult.has_value(), !c.hadError) << c.sql;
    }
    DataResult two = dm->executeSQL("UPDATE playHead SET description = 'z' WHERE name IN ('A', 'B')");
    EXPECT_EQ(two.sqlResult->rowsAffected, 2);

    // The uid is new, but the name A is taken, so the error must name the name column.
    DataResult dup = dm->executeSQL("INSERT INTO playHead (uid, name) VALUES ('X', 'A')");
    EXPECT_TRUE(dup.columnNotUniqueError());
    EXPECT_EQ(dup.sqlError->details(), "UNIQUE constraint failed: playHead.name");
}

TEST_F(DataManagerTest, ExecuteSQLBindsNamedParametersByPosition) {
    // The first list names the parameters and the second gives values by the same index: :u gets
    // U1, :n the name and :d true.
    DataResult ins =
        dm->executeSQL("INSERT INTO playHead (uid, name, description) VALUES (:u, :n, :d)",
                       std::vector<std::string>{":u", ":n", ":d"}, {"U1", "Name; DROP TABLE playHead", true});
    EXPECT_TRUE(ins.insertOk());
    DataResult row =
        dm->executeSQL("SELECT * FROM playHead WHERE uid = :u", std::vector<std::string>{":u"}, {"U1"});
    ASSERT_TRUE(row.found());
    EXPECT_EQ(row.resultObject()->get("name"), Value("Name; DROP TABLE playHead"))
        << "values never become SQL";
    EXPECT_EQ(row.resultObject()->get("description"), Value("TRUE")) << "bound through the write conversion";
    // The INSERT gave no version, so this 1 comes from the table itself.
    EXPECT_EQ(row.resultObject()->get("version"), Value(1));
    std::vector<std::string> names;
    for (const auto& [name, v] : *row.resultObject())
        names.push_back(name);
    // A record keeps the column order of the table instead of sorting its names.
    EXPECT_EQ(names, (std::vector<std::string>{"uid", "version", "name", "description"}));

    // One name but no value: :u is bound as NULL. In SQL a comparison with NULL is not true, so no
    // row matches and no error arises.
    DataResult missing =
        dm->executeSQL("SELECT * FROM playHead WHERE uid = :u", std::vector<std::string>{":u"}, {});
    EXPECT_FALSE(missing.found()) << "a missing value binds none";
    EXPECT_FALSE(missing.hadError);
}

TEST_F(DataManagerTest, SQLQueryRunsThroughTheRegisteredFunction) {
    dm->insert(playlist("Only"));
    Calls calls;
    Responder r = calls.responder("getList");
    SQLQuery query("SELECT name FROM playHead");
    // The limits are carried in the definition. With firstResult 9 the query below still returns
    // its single row, so the offset is not applied on this path.
    query.setMaxResults(5);
    query.setFirstResult(9);
    QueryDefinition def = query.getDefinition();
    EXPECT_EQ(def.SQL, "SELECT name FROM playHead");
    EXPECT_EQ(def.maxResults, 5);
    EXPECT_EQ(def.firstResult, 9);
    query.execute(&r);
    ASSERT_EQ(calls.results.size(), 1u);
    ASSERT_EQ(calls.results[0].first.asList().size(), 1u);
    // Plain SQL yields records with just the selected columns, not entities.
    EXPECT_EQ(*calls.results[0].first.asList()[0].asRecord(), (Record{{"name", "Only"}}));

    SQLQuery bad("SELECT FROM");
    bad.execute(&r);
    // A syntax error in a query arrives as a fault with its own error id, and the earlier result
    // entry remains the only one.
    ASSERT_EQ(calls.faults.size(), 1u);
    EXPECT_EQ(calls.faults[0].first.errorId(), DataManager::SQLERR_SYNTAX);

    SQLQuery plain("SELECT 1");
    EXPECT_FALSE(plain.getDefinition().maxResults) << "0 means not given";
}

TEST_F(DataManagerTest, CriteriaQueriesThroughTheFacade) {
    // Holding the playlists here keeps them alive. The entity manager refers to entities weakly,
    // so without these pointers there would be no original instance to compare with.
    std::vector<std::shared_ptr<Playlist>> heads;
    for (auto name : {"A", "B", "C"}) {
        heads.push_back(playlist(name));
        dm->insert(heads.back());
    }
    Calls calls;
    Responder r = calls.responder("count");
    dm->getCriteriaCountQuery(Playlist::entityClass()).execute(&r);
    ASSERT_EQ(calls.results.size(), 1u);
    // A count arrives as a list with one record whose ROW_COUNT field holds the number. The
    // reference is used before the next result is added, since growing the vector can move its
    // elements.
    const List& counted = calls.results[0].first.asList();
    ASSERT_EQ(counted.size(), 1u);
    EXPECT_EQ(counted[0].asRecord()->get("ROW_COUNT"), Value(3));

    auto item = std::make_shared<CatalogueItem>();
    item->setType("S");
    item->setSeq(1);
    dm->insert(item);
    for (int seq : {1, 2}) {
        auto entry = std::make_shared<PlaylistEntry>();
        // Entry 1 points to heads[0], playlist A, and entry 2 to heads[1], playlist B, so the
        // constraint seq = 2 must lead back to B.
        entry->setPlayHead(heads[seq - 1]);
        entry->setEmpThree(item);
        entry->setSeq(seq);
        dm->insert(entry);
    }
    // This overload takes the two callbacks and the token directly instead of a Responder. The
    // constraint names the property, and its value is 2.
    dm->getData(
        PlaylistEntry::entityClass(), "getList",
        [&](const Value& v, const Value& token) { calls.results.emplace_back(v, token); },
        [&](const Fault& f, const Value& token) { calls.faults.emplace_back(f, token); },
        std::make_shared<EqConstraint>("seq", 2));
    ASSERT_EQ(calls.results.size(), 2u);
    EXPECT_EQ(calls.results[1].second, Value("getList"));
    const List& entries = calls.results[1].first.asList();
    ASSERT_EQ(entries.size(), 1u);
    // Entities come back under their base type, so the cast also confirms that the row was mapped
    // to the requested class.
    auto entry = std::dynamic_pointer_cast<PlaylistEntry>(entries[0].asEntity());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->seq(), 2);
    EXPECT_EQ(entry->playHead(), heads[1]) << "references come back as the identity map's instances";
    EXPECT_EQ(entry->empThree(), item);
    EXPECT_TRUE(calls.faults.empty());
}
