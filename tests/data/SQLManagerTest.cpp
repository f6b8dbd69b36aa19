/*
 * Exercises the SQL layer from opening a database file up to entity writes, against real SQLite
 * files in temporary folders. Tests built on the fixture save an entity through the manager, then
 * look at the row with raw SQL, or alter the row with raw SQL and refresh the entity, so each
 * direction is checked without trusting the other. The manager and the entity manager share the
 * identity map: insert, update and refresh give back the instance it holds, and its dirty state
 * decides whether an update runs a statement. Tests without the fixture cover opening, table texts
 * and value conversion, mostly through static functions. Storage folders, the diagnostics sink and
 * the time zone are process-wide, so a test that changes one puts it back.
 */
#include "TempFolder.h"
#include "TestEntities.h"

#include "data/Diagnostics.h"
#include "data/EntityManager.h"
#include "data/FrameworkError.h"
#include "data/SQLManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

using namespace varelta::data;
using namespace varelta::data::testfix;

namespace {

// The fixture uses the list twice, to register the classes and to create their tables. Person is
// left out on purpose: UnregisteredClassIsRefused needs a class the manager does not know, so
// adding it here would break that test.
const std::vector<const EntityClass*> allClasses = {&CatalogueItem::entityClass(), &Playlist::entityClass(),
                                                    &PlaylistEntry::entityClass(), &Detail::entityClass(),
                                                    &Note::entityClass()};

// A manager on a new file in a temporary folder, with every test class registered and created.
class SQLManagerTest : public ::testing::Test {
protected:
    // The explicit path wins over the name, so no "unused.db" appears. The entity manager is
    // handed over as a plain pointer and stays owned by the fixture.
    void SetUp() override {
        sql = std::make_unique<SQLManager>("unused.db", tmp.file("test.db"), false, allClasses);
        sql->setEntityManager(&em);
        for (const EntityClass* cls : allClasses)
            sql->createTable(*cls);
    }

    // Runs raw SQL past the entity layer, so neither the identity map nor any dirty state notices
    // the change. Parameter names carry their colon, as in ":uid"; a name the statement lacks
    // raises a DbError.
    StatementResult run(const std::string& text, std::vector<std::pair<std::string, Value>> params = {}) {
        SQLStatement s = sql->createStatement(text);
        for (auto& [name, value] : params)
            s.setParameter(name, value);
        return sql->executeStatement(s);
    }

    // Reads one value straight from the row. The column text is pasted into the query, so an
    // expression such as typeof(file) works too. A missing row gives "<no row>", which keeps it
    // apart from a stored NULL, read as none.
    Value stored(const std::string& column, const std::string& table, const std::string& uid) {
        auto rows =
            run("SELECT " + column + " AS v FROM " + table + " WHERE uid = :uid", {{":uid", uid}}).rows;
        return rows.empty() ? Value("<no row>") : rows[0]->get("v");
    }

    // Sets type and seq, which belong to the table's unique key together with part, so two items
    // in one test need a different type or seq.
    std::shared_ptr<CatalogueItem> newItem(const std::string& type, int seq) {
        auto item = std::make_shared<CatalogueItem>();
        item->setType(type);
        item->setSeq(seq);
        item->setName("Item " + std::to_string(seq));
        return item;
    }

    // Gives 0 when nothing is thrown, and lets exceptions other than DbError through to the test.
    // The details go to lastDetails, which keeps its old text when no error comes, so check the id
    // first.
    template <class Fn> int dbErrorId(Fn fn) {
        try {
            fn();
        } catch (const DbError& e) {
            lastDetails = e.details();
            return e.errorId();
        }
        return 0;
    }

    // Members are destroyed in reverse order, and that order matters: the manager goes first and
    // lets go of its file, then the entity manager it points to, and the folder last.
    TempFolder tmp;
    EntityManager em;
    std::unique_ptr<SQLManager> sql;
    std::string lastDetails;
};

// Sets the process's time zone for one test.
class TimeZone {
public:
    // The old value is copied into a string, because the pointer from getenv may stop being valid
    // once setenv runs. tzset makes the C library take up the new zone.
    explicit TimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ"))
            _old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    // Runs even when an ASSERT leaves the test early, so later tests get their own zone back. A
    // variable that was unset is removed again, since an empty TZ is not the same as none.
    ~TimeZone() {
        if (_old)
            setenv("TZ", _old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> _old;
};

} // namespace

// wasNew tells whether opening created the file. The first manager lives in its own scope so that
// its connection is closed before the second one opens the same path.
TEST(SQLManagerOpen, NewFileIsCreatedAndReportedNewExistingOneIsNot) {
    TempFolder tmp;
    // Neither "sub" nor "folder" exists yet, so opening has to create the parent folders as well
    // as the file.
    const std::string path = tmp.file("sub/folder/cat.db");
    {
        SQLManager first("ignored", path);
        EXPECT_TRUE(first.isOpen());
        EXPECT_TRUE(first.wasNew());
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    SQLManager second("ignored", path);
    EXPECT_TRUE(second.isOpen());
    EXPECT_FALSE(second.wasNew());

    // A relative name resolves under the documents folder or the private folder.
    SQLManager::setStorageFolders(tmp.file("docs"), tmp.file("private"));
    // The third argument picks the documents folder; left out, the private folder is used.
    SQLManager inDocs("app/a.db", std::nullopt, true);
    SQLManager inPrivate("app/a.db");
    // The folders are static and would otherwise leak into later tests. Resetting them before the
    // checks also shows that path() was settled at opening and does not follow a later change.
    SQLManager::setStorageFolders(".", ".");
    EXPECT_EQ(inDocs.path(), tmp.file("docs/app/a.db"));
    EXPECT_TRUE(std::filesystem::exists(tmp.file("docs/app/a.db")));
    EXPECT_TRUE(std::filesystem::exists(tmp.file("private/app/a.db")));
}

// Opening does not throw: the failure is logged as one line, kept, and raised again by each later
// use. The ids end in SQLite's own result code, 26 for a file that is not a database and 14 for
// one that cannot be opened.
TEST(SQLManagerOpen, UnopenableOrCorruptFileIsLoggedAndEveryStatementFailsWithTheEngineError) {
    TempFolder tmp;
    // 4096 bytes of 'x' lack the SQLite header, and a folder cannot be opened as a file, which
    // gives two different ways to fail.
    std::ofstream(tmp.file("garbage.db"), std::ios::binary) << std::string(4096, 'x');
    std::filesystem::create_directories(tmp.file("folder.db"));
    struct Case {
        std::string path;
        int errorId;
        std::string message;
    };
    const Case cases[] = {
        {tmp.file("garbage.db"), 3026, "file is not a database"},
        {tmp.file("folder.db"), 3014, "unable to open database file"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        // The sink holds a reference to lines, so the previous sink has to return before this pass
        // of the loop ends and lines is destroyed.
        auto previous = Diagnostics::setSink([&](const std::string& l) { lines.push_back(l); });
        SQLManager sql("ignored", c.path, false, {&Playlist::entityClass()});
        Diagnostics::setSink(std::move(previous));

        EXPECT_FALSE(sql.isOpen()) << c.path;
        ASSERT_EQ(lines.size(), 1u) << c.path;
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
        EXPECT_TRUE(sql.getEntityInfo(Playlist::entityClass())) << "the registry is still built";
        try {
            SQLStatement s = sql.createStatement("SELECT 1");
            sql.executeStatement(s);
            ADD_FAILURE() << "executed on " << c.path;
        } catch (const DbError& e) {
            EXPECT_EQ(e.errorId(), c.errorId) << c.path;
            EXPECT_NE(e.details().find(c.message), std::string::npos) << e.details();
        }
        EntityManager em;
        sql.setEntityManager(&em);
        // An entity write on the failed connection reports the same kind of error as raw SQL
        // instead of returning nothing.
        EXPECT_THROW(sql.insert(std::make_shared<Playlist>()), DbError);
    }
}

// Covers damage that opening does not notice: the first page is sound, so the error shows up when
// a query reaches the table's own pages.
TEST(SQLManagerOpen, DamagedPagesReachTheCallerAsAnEngineErrorNotACrash) {
    TempFolder tmp;
    const std::string path = tmp.file("damaged.db");
    {
        EntityManager em;
        SQLManager sql("ignored", path, false, {&Playlist::entityClass()});
        sql.setEntityManager(&em);
        sql.createTable(Playlist::entityClass());
        // Fifty rows, each with a uid and a unique name to index, push the file past two 4096-byte
        // blocks, so there are table pages to damage. The size check below guards that assumption.
        for (int i = 0; i < 50; ++i) {
            auto p = std::make_shared<Playlist>();
            p->setName("Playlist " + std::to_string(i));
            sql.insert(p);
        }
    }
    ASSERT_GT(std::filesystem::file_size(path), 8192u);
    {
        // The header stays intact; the table's pages are overwritten.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        // Writing starts after the first 4096 bytes and runs exactly to the old end, so the file
        // keeps its size and the mismatch lies in the page contents alone. Opening with both in
        // and out keeps the existing bytes, where out alone would empty the file.
        f.seekp(4096);
        const std::string junk(std::filesystem::file_size(path) - 4096, '\xA5');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    SQLManager sql("ignored", path, false, {&Playlist::entityClass()});
    try {
        SQLStatement s = sql.createStatement("SELECT * FROM playHead");
        sql.executeStatement(s);
        ADD_FAILURE() << "read a damaged table";
    } catch (const DbError& e) {
        EXPECT_EQ(e.errorId(), 3011);
        EXPECT_NE(e.details().find("malformed"), std::string::npos) << e.details();
    }
}

// Compares whole texts, so column order, defaults and constraint names are all pinned. No database
// is needed, as the text is built from the class description alone.
TEST(SQLManagerSchema, CreateTableTexts) {
    EXPECT_EQ(
        SQLManager::createTableSQL(CatalogueItem::entityClass()),
        "CREATE TABLE empThree (uid TEXT NOT NULL, version INTEGER NOT NULL DEFAULT 1, type TEXT NOT NULL, "
        "seq "
        "INTEGER NOT NULL, part INTEGER NOT NULL, name TEXT DEFAULT '', title TEXT DEFAULT '', download TEXT "
        "DEFAULT '', hasFile BOOLEAN DEFAULT 0, PRIMARY KEY (uid), CONSTRAINT nk UNIQUE (type,seq,part))");
    // A reference becomes a column with the suffix _uid, pointing at the other table with ON
    // DELETE CASCADE. The cascade is what later removes entries along with their playlist.
    EXPECT_EQ(
        SQLManager::createTableSQL(PlaylistEntry::entityClass()),
        "CREATE TABLE playItem (uid TEXT NOT NULL, version INTEGER NOT NULL DEFAULT 1, playHead_uid TEXT NOT "
        "NULL REFERENCES playHead (uid) ON DELETE CASCADE, empThree_uid TEXT NOT NULL REFERENCES empThree "
        "(uid) "
        "ON DELETE CASCADE, seq INTEGER NOT NULL, PRIMARY KEY (uid), CONSTRAINT nk UNIQUE "
        "(playHead_uid,empThree_uid), CONSTRAINT k UNIQUE (playHead_uid,seq))");
    // Note's own columns have neither NOT NULL nor a default, so an unset property can be stored
    // as NULL and read back as none.
    EXPECT_EQ(SQLManager::createTableSQL(Note::entityClass()),
              "CREATE TABLE note (uid TEXT NOT NULL, version INTEGER NOT NULL DEFAULT 1, text TEXT, whenAt "
              "TEXT, flag "
              "BOOLEAN, tags TEXT, score NUMERIC, PRIMARY KEY (uid))");
}

// SetUp has already created playHead, and the text carries no IF NOT EXISTS, so a second creation
// fails.
TEST_F(SQLManagerTest, CreatingAnExistingTableRaisesTheEngineError) {
    EXPECT_EQ(dbErrorId([&] { sql->createTable(Playlist::entityClass()); }), 3001);
    EXPECT_EQ(lastDetails, "table playHead already exists");
}

// Insert fills in the 36-character uid on the passed object itself and registers it in the
// identity map. The entity ends up clean, so an update straight afterwards has nothing to write.
TEST_F(SQLManagerTest, InsertAssignsUidAndVersionAndGivesTheSameInstanceBack) {
    auto item = newItem("S", 1);
    EntityPtr back = sql->insert(item);
    EXPECT_EQ(back, item);
    EXPECT_EQ(item->uid().size(), 36u);
    EXPECT_EQ(item->version(), 1);
    EXPECT_EQ(stored("uid", "empThree", item->uid()), Value(item->uid()));
    EXPECT_EQ(stored("version", "empThree", item->uid()), Value(1));
    EXPECT_EQ(stored("name", "empThree", item->uid()), Value("Item 1"));
    EXPECT_FALSE(em.isDirty(*item));
    EXPECT_EQ(em.find(EntityManager::keyOf(*item)), item);
}

TEST_F(SQLManagerTest, UpdateWritesOnlyWhenChangedAndCountsVersions) {
    auto item = newItem("S", 1);
    sql->insert(item);

    // Take the row away behind the framework's back: an update that ran a statement would now
    // give none, one that runs nothing gives the entity.
    run("DELETE FROM empThree");
    EXPECT_EQ(sql->update(item), item);
    EXPECT_EQ(item->version(), 1);

    // Puts the row back under the same entity, still at version 1, so the next update has
    // something to hit and moves the version to 2.
    sql->insert(item);
    item->setTitle("changed");
    EntityPtr back = sql->update(item);
    EXPECT_EQ(back, item);
    EXPECT_EQ(item->version(), 2);
    EXPECT_FALSE(em.isDirty(*item));
    EXPECT_EQ(stored("title", "empThree", item->uid()), Value("changed"));
    EXPECT_EQ(stored("name", "empThree", item->uid()), Value("Item 1")) << "every column is written";

    // The change is needed here: a clean entity would be returned without running a statement, as
    // above, and the missing row would go unnoticed.
    item->setTitle("again");
    run("DELETE FROM empThree");
    EXPECT_EQ(sql->update(item), nullptr) << "the row is gone";
}

// Playlist and item are inserted before the entry because its foreign keys must find their rows.
TEST_F(SQLManagerTest, RemoveThenRefreshGivesNoneAndCascadesToEntries) {
    auto head = std::make_shared<Playlist>();
    head->setName("Morning");
    sql->insert(head);
    auto item = newItem("S", 1);
    sql->insert(item);
    auto entry = std::make_shared<PlaylistEntry>();
    entry->setPlayHead(head);
    entry->setEmpThree(item);
    entry->setSeq(1);
    ASSERT_EQ(sql->insert(entry), entry);

    sql->remove(head);
    EXPECT_EQ(sql->refresh(head), nullptr);
    EXPECT_EQ(em.find(EntityManager::keyOf(*head)), nullptr);
    // SQLite applies ON DELETE CASCADE when foreign key enforcement is on for the connection, so
    // an empty result shows that the manager's connection has it on.
    EXPECT_TRUE(run("SELECT * FROM playItem").rows.empty()) << "foreign keys are enforced";
    EXPECT_EQ(sql->refresh(entry), nullptr);
}

TEST_F(SQLManagerTest, RefreshGivesReferencesAsTheIdentityMapsInstances) {
    auto head = std::make_shared<Playlist>();
    head->setName("Evening");
    sql->insert(head);
    auto item = newItem("L", 2);
    sql->insert(item);
    auto entry = std::make_shared<PlaylistEntry>();
    entry->setPlayHead(head);
    entry->setEmpThree(item);
    entry->setSeq(3);
    sql->insert(entry);
    EXPECT_EQ(stored("playHead_uid", "playItem", entry->uid()), Value(head->uid()));

    // A second object with the same uid stands for a caller that knows only the key. Refresh loads
    // the row into the instance already mapped and returns that one, not the object passed in.
    auto fresh = std::make_shared<PlaylistEntry>();
    fresh->setUid(entry->uid());
    EXPECT_EQ(sql->refresh(fresh), entry) << "the instance already in the identity map";
    EXPECT_EQ(entry->playHead(), head);

    // Unknown to the identity map: a new attached entity holding only the uid.
    const std::string itemUid = item->uid();
    // Takes the item out of the identity map while its row stays. Refreshing the entry then finds
    // a uid without an instance and makes a placeholder, whose name is still empty because the
    // item's own row is not read.
    em.remove(item);
    sql->refresh(entry);
    ASSERT_TRUE(entry->empThree());
    EXPECT_NE(entry->empThree(), item);
    EXPECT_EQ(entry->empThree()->uid(), itemUid);
    EXPECT_EQ(entry->empThree()->name(), "");
    EXPECT_EQ(entry->empThree()->meta().entityManager, &em);
}

TEST_F(SQLManagerTest, BooleansAreStoredAsTextsAndReadInEveryAcceptedForm) {
    auto item = newItem("S", 1);
    item->setHasFile(true);
    sql->insert(item);
    EXPECT_EQ(stored("hasFile", "empThree", item->uid()), Value("TRUE"));
    EXPECT_TRUE(item->hasFile());

    struct Case {
        Value stored;
        bool reads;
    };
    // Words count in upper, lower or mixed case, but are not trimmed, so "true " reads as false,
    // and so does any number here other than 1. A BOOLEAN column has numeric affinity in SQLite,
    // so the text "1" is stored as the integer 1.
    const Case cases[] = {{1, true},     {"1", true},    {"y", true},      {"ON", true},     {"Yes", true},
                          {"t", true},   {"TRUE", true}, {0, false},       {"FALSE", false}, {Value(), false},
                          {"no", false}, {"", false},    {"true ", false}, {2, false}};
    for (const auto& c : cases) {
        // Raw SQL sets the form under test, since saving through the entity would write TRUE or
        // FALSE. The missing WHERE is fine with a single row in the table.
        run("UPDATE empThree SET hasFile = :v", {{":v", c.stored}});
        sql->refresh(item);
        EXPECT_EQ(item->hasFile(), c.reads) << "stored " << c.stored.toString();
    }
}

// Text in the database is local time, while msecs counts from the UTC epoch. Berlin is one hour
// ahead in March, so an error in either direction of the conversion would show as 3600000
// milliseconds.
TEST_F(SQLManagerTest, DatesSurviveToTheMillisecondInLocalTime) {
    TimeZone tz("Europe/Berlin");
    auto when = SQLManager::parseISODate("2014-03-09 07:05:01.040");
    ASSERT_TRUE(when);
    EXPECT_EQ(SQLManager::toISODateString(*when), "2014-03-09 07:05:01.040");
    EXPECT_EQ(when->msecs, 1394345101040) << "07:05 in Berlin is 06:05 UTC";

    auto note = std::make_shared<Note>();
    // 40 plus 123 milliseconds gives the .163 expected in the stored text.
    note->setWhen(DateTime{1394345101040 + 123});
    sql->insert(note);
    EXPECT_EQ(stored("whenAt", "note", note->uid()), Value("2014-03-09 07:05:01.163"));
    // Clearing the property first proves that the value afterwards comes from the row. Refresh
    // overwrites the unsaved change.
    note->setWhen(std::nullopt);
    sql->refresh(note);
    ASSERT_TRUE(note->when());
    EXPECT_EQ(note->when()->msecs, 1394345101163);

    // Text that cannot be parsed reads as none and raises no error, so one bad value does not
    // block the whole row.
    run("UPDATE note SET whenAt = 'not a date'");
    sql->refresh(note);
    EXPECT_FALSE(note->when());
}

TEST(SQLConversions, ParseISODate) {
    TimeZone tz("UTC");
    struct Case {
        const char* text;
        std::optional<std::int64_t> msecs;
    };
    // The fraction is padded on the right to three digits: .5 is 500, .05 is 50 and .005 is 5,
    // while a fourth digit is refused. One space, tab or T separates date and time. Seconds and a
    // four-digit year are required, and a zone suffix makes the text invalid.
    const Case cases[] = {
        {"1970-01-01 00:00:00", 0},
        {"1970-01-01T00:00:01", 1000},
        {"1970-01-01\t00:00:00.5", 500},
        {"1970-01-01 00:00:00.05", 50},
        {"1970-01-01 00:00:00.005", 5},
        {"2000-02-29 23:59:59.999", 951868799999},
        {"1970-01-01 00:00:00.1234", std::nullopt},
        {"1970-01-01  00:00:00", std::nullopt},
        {"1970-01-01 00:00", std::nullopt},
        {"70-01-01 00:00:00", std::nullopt},
        {"1970-01-01 00:00:00Z", std::nullopt},
        {"1970-13-01 00:00:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = SQLManager::parseISODate(c.text);
        // Comparing optionals keeps a refused text apart from the valid time 0, which is the first
        // case.
        EXPECT_EQ(parsed ? std::optional(parsed->msecs) : std::nullopt, c.msecs) << '"' << c.text << '"';
    }
    // Times before 1970 must round down: -1 is second -1 plus 999 milliseconds. Plain division
    // would give second 0 and a remainder of -1.
    EXPECT_EQ(SQLManager::toISODateString(DateTime{-1}), "1969-12-31 23:59:59.999");
}

TEST_F(SQLManagerTest, ListsAreStoredJoinedByCommasAndEmptyReadsAsNone) {
    auto note = std::make_shared<Note>();
    note->setTags({"red", "blue"});
    note->setText("x");
    note->setScore(2.5);
    sql->insert(note);
    EXPECT_EQ(stored("tags", "note", note->uid()), Value("red,blue"));
    // Emptied in memory so that the two tags can only come from the stored "red,blue".
    note->setTags({});
    sql->refresh(note);
    EXPECT_EQ(note->tags(), (std::vector<std::string>{"red", "blue"}));
    EXPECT_EQ(note->score(), 2.5);

    run("UPDATE note SET tags = '', text = NULL");
    sql->refresh(note);
    EXPECT_TRUE(note->tags().empty());
    EXPECT_FALSE(note->text()) << "a stored NULL reads as none";
}

// Checks the two conversions without a database. The property description steers reading, by its
// type name or, for a reference, its entity class; writing looks at the value alone.
TEST(SQLConversions, ReadAndWriteConversionTables) {
    PropertyInfo date{nullptr, "d", "TEXT", "d", "Date"};
    PropertyInfo boolean{nullptr, "b", "BOOLEAN", "b", "Boolean"};
    PropertyInfo array{nullptr, "a", "TEXT", "a", "Array"};
    PropertyInfo ref{nullptr, "r_uid", "TEXT", "r", "testfix.Playlist", &Playlist::entityClass()};
    PropertyInfo text{nullptr, "t", "TEXT", "t", "String"};
    PropertyInfo bytes{nullptr, "f", "BLOB", "f", "ByteArray"};
    Blob blob(std::string("abc"));
    struct Case {
        const char* name;
        const PropertyInfo& property;
        Value stored;
        Value expected;
    };
    // A date stored as a number is not parsed and gives none, and a boolean without a value gives
    // false. Splitting keeps empty parts, so "," becomes two empty strings. Other types pass
    // unchanged, even the number 42 in a text property.
    const Case cases[] = {
        {"date none", date, Value(), Value()},       {"date number", date, 5, Value()},
        {"bool none", boolean, Value(), false},      {"array one", array, "a", List{"a"}},
        {"array empties", array, ",", List{"", ""}}, {"array none", array, Value(), Value()},
        {"ref none", ref, Value(), Value()},         {"text kept", text, 42, 42},
        {"bytes kept", bytes, blob, blob},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SQLManager::convertSQLValue(c.stored, c.property), c.expected) << c.name;
    // A stored reference holds nothing but the uid, so it is read as a record with that one field.
    Value r = SQLManager::convertSQLValue("U1", ref);
    ASSERT_TRUE(r.is(Value::Kind::Record));
    EXPECT_EQ(*r.asRecord(), (Record{{"uid", "U1"}}));

    auto head = std::make_shared<Playlist>();
    head->setUid("H");
    // List items are turned into text and joined, so the number 1 becomes part of "a,1,b" and its
    // type is lost. An entity is stored as its uid.
    EXPECT_EQ(SQLManager::toStoredValue(true), Value("TRUE"));
    EXPECT_EQ(SQLManager::toStoredValue(false), Value("FALSE"));
    EXPECT_EQ(SQLManager::toStoredValue(List{"a", 1, "b"}), Value("a,1,b"));
    EXPECT_EQ(SQLManager::toStoredValue(EntityPtr(head)), Value("H"));
    EXPECT_EQ(SQLManager::toStoredValue(7), Value(7));
    EXPECT_TRUE(SQLManager::toStoredValue(Value()).isNone());
}

TEST_F(SQLManagerTest, BlobsAreWrittenAndReadBackByteForByte) {
    std::string bytes(1 << 20, '\0');
    // 7 is odd, so the pattern 3, 10, 17 and so on passes through all 256 byte values before
    // repeating. Zero bytes are among them, which would expose any handling of the block as
    // terminated text.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    Blob blob(bytes);
    auto detail = std::make_shared<Detail>();
    detail->setEtId("E1");
    detail->setFile(blob);
    detail->setPosition(99.5);
    sql->insert(detail);
    EXPECT_FALSE(detail->file().sameBlock(blob)) << "the re-read holds the stored bytes";
    EXPECT_TRUE(detail->file().contentEquals(blob));

    // A plain byte-block property holds no recording as an empty block, stored as NULL; an empty
    // block bound explicitly stays a zero-length BLOB.
    auto none = std::make_shared<Detail>();
    none->setEtId("E3");
    sql->insert(none);
    // typeof is asked because the entity shows an empty block both for NULL and for a zero-length
    // BLOB; the column alone tells them apart.
    EXPECT_EQ(stored("typeof(file)", "empDetail", none->uid()), Value("null"));
    EXPECT_TRUE(none->file().empty());
    run("UPDATE empDetail SET file = :f WHERE uid = :uid",
        {{":f", Blob(std::string())}, {":uid", none->uid()}});
    EXPECT_EQ(stored("typeof(file)", "empDetail", none->uid()), Value("blob"));
    sql->refresh(none);
    EXPECT_TRUE(none->file().empty());
}

// Unlike insert, which reads the block back, update leaves the entity's own block in place. With
// recordings of a megabyte or more, a read-back would double the memory held.
TEST_F(SQLManagerTest, UpdateOfARowHoldingARecordingKeepsTheWrittenBytesInsteadOfReadingThemBack) {
    auto detail = std::make_shared<Detail>();
    detail->setEtId("E1");
    sql->insert(detail);
    const Blob recording(std::string(1 << 20, 'r'));

    detail->setFile(recording);
    ASSERT_EQ(sql->update(detail), detail);
    EXPECT_TRUE(detail->file().sameBlock(recording)) << "a read-back would hold a second copy";
    EXPECT_EQ(detail->version(), 2) << "the other columns are still read back";
    EXPECT_FALSE(em.isDirty(*detail));
    // Since the entity was not read back, the row has to be fetched separately to prove that the
    // bytes arrived.
    EXPECT_TRUE(stored("file", "empDetail", detail->uid()).asBlob().contentEquals(recording));

    // The play screen's resume position beside a stored recording.
    detail->setPosition(42000);
    sql->update(detail);
    EXPECT_TRUE(detail->file().sameBlock(recording));
    EXPECT_EQ(detail->version(), 3);
    EXPECT_EQ(stored("position", "empDetail", detail->uid()), Value(42000.0));
    EXPECT_TRUE(stored("file", "empDetail", detail->uid()).asBlob().contentEquals(recording));

    // Emptied: stored as none, and the entity holds no bytes either.
    detail->setFile(Blob());
    sql->update(detail);
    EXPECT_TRUE(detail->file().empty());
    EXPECT_TRUE(stored("file", "empDetail", detail->uid()).isNone());

    run("DELETE FROM empDetail");
    // The missing row must still be noticed although the update skips reading the recording.
    detail->setPosition(1);
    EXPECT_EQ(sql->update(detail), nullptr) << "the row is gone";
}

TEST_F(SQLManagerTest, EngineFailuresArriveWithTheirIdsAndMessages) {
    struct Case {
        const char* name;
        std::function<void()> action;
        int errorId;
        const char* details;
    };
    // The first insert succeeds and its row stays for the rest of the test; the second breaks the
    // unique name.
    auto duplicate = [&] {
        auto a = std::make_shared<Playlist>();
        a->setName("Same");
        sql->insert(a);
        auto b = std::make_shared<Playlist>();
        b->setName("Same");
        sql->insert(b);
    };
    // A playlist without a name is sent as NULL, so the column's NOT NULL rule refuses it.
    auto noName = [&] { sql->insert(std::make_shared<Playlist>()); };
    const Case cases[] = {
        {"syntax", [&] { run("SELEC 1"); }, DbError::SYNTAX, "near \"SELEC\": syntax error"},
        {"missing table", [&] { run("SELECT * FROM nowhere"); }, DbError::NO_SUCH_TABLE,
         "no such table: nowhere"},
        {"unique", duplicate, DbError::COLUMN_NOT_UNIQUE, "UNIQUE constraint failed: playHead.name"},
        {"not null", noName, 3019, "NOT NULL constraint failed: playHead.name"},
        {"unknown parameter",
         [&] {
             run("SELECT 1", {{":p", 1}});
         },
         3025, "No parameter :p in the statement"},
    };
    for (const auto& c : cases) {
        // The id check runs the action and fills lastDetails, so it has to come before the details
        // check.
        EXPECT_EQ(dbErrorId(c.action), c.errorId) << c.name;
        EXPECT_EQ(lastDetails, c.details) << c.name;
    }

    // The class statements stay usable after a failure.
    auto ok = std::make_shared<Playlist>();
    // The name must differ from "Same", still in the table. Playlist's insert has failed twice by
    // now, so success shows that it was reset properly.
    ok->setName("Other");
    EXPECT_EQ(sql->insert(ok), ok);
}

// The class is still registered, so the write passes the class check and the engine's error comes
// through.
TEST_F(SQLManagerTest, MissingTableReachesEntityWrites) {
    run("DROP TABLE note");
    EXPECT_EQ(dbErrorId([&] { sql->insert(std::make_shared<Note>()); }), DbError::NO_SUCH_TABLE);
    EXPECT_EQ(lastDetails, "no such table: note");
}

TEST(DbError, UniqueColumn) {
    struct Case {
        int id;
        const char* details;
        std::optional<std::string> column;
    };
    // A name is given for id 2206 when the text lists table.column pairs, and the first pair wins:
    // playItem.playHead_uid, playItem.seq gives playHead_uid. Under id 2003 the same kind of text
    // gives none.
    const Case cases[] = {
        {2206, "UNIQUE constraint failed: playHead.name", "name"},
        {2206, "UNIQUE constraint failed: playItem.playHead_uid, playItem.seq", "playHead_uid"},
        {2206, "column name is not unique", std::nullopt},
        {2003, "UNIQUE constraint failed: playHead.name", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DbError(c.id, c.details).uniqueColumn(), c.column) << c.details;
}

TEST_F(SQLManagerTest, UnregisteredClassIsRefused) {
    auto person = std::make_shared<Person>();
    // Each lambda has its own type, so they are wrapped in std::function to share one list.
    for (auto op : {std::function<void()>([&] { sql->insert(person); }),
                    std::function<void()>([&] { sql->remove(person); }),
                    std::function<void()>([&] { sql->refresh(person); })}) {
        try {
            op();
            ADD_FAILURE() << "accepted";
        } catch (const FrameworkError& e) {
            EXPECT_STREQ(e.what(), "Unmanaged Entity class: testfix.Person");
        }
    }
    EXPECT_EQ(sql->update(person), person) << "a clean entity of any class is returned unchecked";
    // Attaching makes the entity manager track changes, so the new name marks the person dirty and
    // update goes on to the class check it skipped before.
    em.attach(person);
    person->setName("changed");
    EXPECT_THROW(sql->update(person), FrameworkError);
}

TEST_F(SQLManagerTest, RawQueriesReportRowsOrTheEngineError) {
    run("INSERT INTO playHead (uid, name) VALUES ('A', 'One'), ('B', 'Two')");
    Value result;
    std::optional<Fault> fault;
    // Success and failure both arrive through the responder, along with the token given here. The
    // callbacks write to locals of the test, which outlive each call.
    Responder r{[&](const Value& v, const Value& token) {
                    result = v;
                    EXPECT_EQ(token, Value("tok"));
                },
                [&](const Fault& f, const Value&) { fault = f; }, "tok"};
    QueryDefinition def;
    def.SQL = "SELECT name AS n, uid FROM playHead ORDER BY uid";
    def.maxResults = 1;
    sql->queryFunction(def, &r);
    ASSERT_TRUE(result.is(Value::Kind::List));
    ASSERT_EQ(result.asList().size(), 2u) << "paging has no effect on raw text";
    EXPECT_EQ(*result.asList()[1].asRecord(), (Record{{"n", "Two"}, {"uid", "B"}}));

    // The result still holds two rows from the query before, so an empty list proves that the
    // callback ran again.
    def.SQL = "SELECT * FROM playHead WHERE 0";
    sql->queryFunction(def, &r);
    EXPECT_TRUE(result.asList().empty());

    def.SQL = "SELECT * FROM nowhere";
    sql->queryFunction(def, &r);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->errorId(), DbError::NO_SUCH_TABLE);
    EXPECT_EQ(fault->details(), "no such table: nowhere");
    // Without a responder there is nobody to tell, and the failing query must pass quietly: an
    // exception here would fail the test.
    sql->queryFunction(def, nullptr);
}
