/*
 * Runs batches of table loads and row changes against a test database, then checks the stored
 * rows, the events a responder heard and the logged lines. A batch is one transaction: an error
 * after it has begun restores the earlier rows, returns false and ends in a fault, while a failure
 * to begin is thrown to the caller. Small helpers build the batches as nested records whose values
 * are mostly text. The bulk code converts that text by property type, which is tested both
 * directly and through stored rows.
 */
#include "QueryTestDb.h"

#include "data/BulkOperation.h"
#include "data/Diagnostics.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace varelta::data;
using namespace varelta::data::testfix;

namespace {

// Collects the diagnostic lines written while it lives.
class LogCapture {
public:
    // The sink holds a pointer to this object, so the capture must stay in place while it is
    // installed. The old sink is kept and put back by the destructor, which means that nested
    // captures have to end in reverse order.
    LogCapture() {
        _previous = Diagnostics::setSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() { Diagnostics::setSink(_previous); }
    std::vector<std::string> lines;

private:
    Diagnostics::Sink _previous;
};

// Everything a bulk responder heard, in order: progress texts, "COMPLETE", "FAULT:<message>".
struct Heard {
    std::vector<std::string> events;
    std::vector<double> pcents;
    std::function<void(const Record&)> onProgress;

    // The callbacks write into this object through this, so it must outlive the bulk call and must
    // not be moved.
    Responder responder() {
        Responder r;
        r.result = [this](const Value& v, const Value&) {
            // The pointer is used without a check, so a result that is not a record would crash
            // the test. The same holds for a progress record without a numeric pcent.
            const Record& rec = *v.asRecord();
            if (rec.get("type") == Value("PROGRESS")) {
                events.push_back(rec.get("text").asText());
                pcents.push_back(*rec.get("pcent").toNumber());
                // Called after the event is stored, so the text is in the list even if the
                // callback throws.
                if (onProgress)
                    onProgress(rec);
            } else {
                events.push_back(rec.get("type").asText());
            }
        };
        r.fault = [this](const Fault& f, const Value&) { events.push_back("FAULT:" + f.message()); };
        return r;
    }
};

RecordPtr rec(std::initializer_list<Record::Field> fields) {
    return Record::make(fields);
}

// One row change: the values record holds the columns by name, and for UPDATE and DELETE its uid
// also picks the row.
Value change(const char* table, const char* type, RecordPtr values) {
    return rec({{"tableName", table}, {"type", type}, {"values", values}});
}
Value updates(List changes) {
    return rec({{"type", "UPDATES"}, {"data", std::move(changes)}});
}
// A load names its table and carries the full new set of rows, wrapped in a list because one LOAD
// may hold several tables.
Value load(const char* table, List records) {
    return rec(
        {{"type", "LOAD"}, {"data", List{rec({{"tableName", table}, {"records", std::move(records)}})}}});
}
RecordPtr headRow(const char* uid, const char* name, const char* version = "1") {
    return rec({{"uid", uid}, {"version", version}, {"name", name}, {"description", "d"}});
}

// Puts the table into one string ordered by uid, such as "H1/1/Kept;", so that a single comparison
// covers the number of rows and their contents. An empty table gives an empty string.
std::string heads(QueryDb& db) {
    std::string out;
    for (const auto& row : db.exec("SELECT uid, version, name FROM playHead ORDER BY uid").rows)
        out += row->get("uid").toString() + "/" + row->get("version").toString() + "/" +
               row->get("name").toString() + ";";
    return out;
}

} // namespace

TEST(BulkOperation, EmptyBatchCommitsAndCompletes) {
    QueryDb db;
    Heard heard;
    Responder r = heard.responder();
    EXPECT_TRUE(db.sql.bulkOperation({}, &r));
    EXPECT_EQ(heard.events, (std::vector<std::string>{"COMPLETE"}));
    // SQLite refuses a BEGIN inside an open transaction, so success here proves that the batch
    // closed its own. The ROLLBACK then ends this probe.
    EXPECT_NO_THROW(db.exec("BEGIN IMMEDIATE")) << "no transaction was left open";
    db.exec("ROLLBACK");
    EXPECT_TRUE(db.sql.bulkOperation({}, nullptr)) << "no responder is needed";
}

TEST(BulkOperation, ChangesWithProgressAndSkippedTables) {
    QueryDb db;
    db.addHead("H1", "Old");
    db.addHead("H2", "Gone");
    Heard heard;
    Responder r = heard.responder();
    // The unknown table is passed over without an event but keeps its place in the count, so the
    // texts jump from 1 to 3 of 5. MERGE is reported as 5 of 5 and changes nothing. The entry of
    // type OTHER is neither run nor counted, which is why H1 survives its DELETE.
    List batch{updates({
                   change("playHead", "INSERT", headRow("H3", "New", "7")),
                   change("noSuchTable", "INSERT", headRow("X", "x")),
                   change("playHead", "UPDATE", rec({{"uid", "H1"}, {"name", "Renamed"}})),
                   change("playHead", "DELETE", rec({{"uid", "H2"}})),
                   change("playHead", "MERGE", headRow("H9", "ignored")),
               }),
               rec({{"type", "OTHER"}, {"data", List{change("playHead", "DELETE", rec({{"uid", "H1"}}))}}})};
    EXPECT_TRUE(db.sql.bulkOperation(batch, &r));
    EXPECT_EQ(heard.events, (std::vector<std::string>{"Update 1 of 5", "Update 3 of 5", "Update 4 of 5",
                                                      "Update 5 of 5", "COMPLETE"}));
    // Percentages follow the position in the batch: 1 of 5 is 20 and 5 of 5 is 100.
    EXPECT_DOUBLE_EQ(heard.pcents[0], 20.0);
    EXPECT_DOUBLE_EQ(heard.pcents[3], 100.0);
    // H3 was sent with version 7 but is stored with 1, so an INSERT does not take the version from
    // the record.
    EXPECT_EQ(heads(db), "H1/2/Renamed;H3/1/New;")
        << "insert gets version 1; update raises it; delete removes";
    auto desc = db.exec("SELECT description FROM playHead WHERE uid = 'H1'").rows;
    EXPECT_EQ(desc[0]->get("description"), Value("d")) << "an update changes only the columns it holds";
}

TEST(BulkOperation, FailingInsertUndoesEveryEarlierChange) {
    QueryDb db;
    db.addHead("H1", "Kept");
    LogCapture log;
    Heard heard;
    Responder r = heard.responder();
    // The load replaces H1 with L1, then H2 goes in, and the last record fails for lack of a uid.
    // H1 must come back although the load had already removed it.
    List batch{load("playHead", List{headRow("L1", "Loaded")}),
               updates({change("playHead", "INSERT", headRow("H2", "Second")),
                        change("playHead", "INSERT", rec({{"version", "1"}, {"name", "No uid"}}))})};
    EXPECT_FALSE(db.sql.bulkOperation(batch, &r));
    EXPECT_EQ(heads(db), "H1/1/Kept;") << "the load and the first insert are rolled back";
    ASSERT_FALSE(heard.events.empty());
    // Progress texts of the steps that worked may come first, so just the last event is checked.
    EXPECT_EQ(heard.events.back(), "FAULT:Error performing bulk database operations");
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0], "Error performing bulk database operations");
    EXPECT_NO_THROW(db.exec("BEGIN IMMEDIATE")) << "the transaction is closed after the rollback";
    db.exec("ROLLBACK");
}

TEST(BulkOperation, LoadReplacesAllRowsOfATable) {
    QueryDb db;
    db.addHead("H1", "Old one");
    db.addHead("H2", "Old two");
    Heard heard;
    Responder r = heard.responder();
    // Both the loads and their rows are given here as records instead of lists; the values count
    // and the keys a, b, x and y do not show up in the result. The load for the unknown table is
    // first of two, so the one for playHead reports 2 of 2, or 100 percent.
    RecordPtr asRecord = rec(
        {{"a", rec({{"tableName", "nowhere"}, {"records", List{}}})},
         {"b", rec({{"tableName", "playHead"},
                    {"records", rec({{"x", headRow("N1", "New", "4")}, {"y", headRow("N2", "Two")}})}})}});
    EXPECT_TRUE(db.sql.bulkOperation({rec({{"type", "LOAD"}, {"data", asRecord}})}, &r));
    EXPECT_EQ(heard.events, (std::vector<std::string>{"Updating table playHead", "COMPLETE"}));
    EXPECT_DOUBLE_EQ(heard.pcents[0], 100.0) << "the skipped load still counts";
    EXPECT_EQ(heads(db), "N1/4/New;N2/1/Two;") << "the version comes from the record";

    Heard failed;
    Responder f = failed.responder();
    // Whatever the load removed must return when its insert fails, so both have to happen within
    // the same transaction.
    EXPECT_FALSE(
        db.sql.bulkOperation({load("playHead", List{rec({{"uid", "V"}, {"name", "No version"}})})}, &f));
    EXPECT_EQ(heads(db), "N1/4/New;N2/1/Two;")
        << "a row without version fails on NOT NULL and nothing changes";
}

TEST(BulkOperation, FailingProgressCallbackRollsBack) {
    QueryDb db;
    Heard heard;
    // The error comes from the listener and not from the database, yet it must be handled in the
    // same way: both inserts are undone, the call returns false and a fault is sent.
    heard.onProgress = [](const Record& r) {
        if (r.get("text") == Value("Update 2 of 2"))
            throw std::runtime_error("listener gave up");
    };
    Responder r = heard.responder();
    List batch{updates({change("playHead", "INSERT", headRow("H1", "One")),
                        change("playHead", "INSERT", headRow("H2", "Two"))})};
    LogCapture log;
    EXPECT_FALSE(db.sql.bulkOperation(batch, &r));
    EXPECT_EQ(heads(db), "");
    EXPECT_EQ(heard.events.back(), "FAULT:Error performing bulk database operations");
}

TEST(BulkOperation, TheLockKeepsOtherWritersOutWhileTheBatchRuns) {
    QueryDb db;
    std::string otherWriter;
    Heard heard;
    // Progress is reported while the transaction is still open, so a second connection to the same
    // file tries to write at just that moment. Its error is caught here, because letting it out of
    // the callback would roll back the batch under test.
    heard.onProgress = [&](const Record&) {
        SQLite::Database other(db.folder.file("q.db"), SQLite::OPEN_READWRITE);
        try {
            other.exec("INSERT INTO playHead (uid, version, name) VALUES ('O', 1, 'Other')");
            otherWriter = "wrote";
        } catch (const SQLite::Exception& e) {
            otherWriter = e.getErrorCode() == SQLITE_BUSY ? "busy" : e.what();
        }
    };
    Responder r = heard.responder();
    EXPECT_TRUE(db.sql.bulkOperation({updates({change("playHead", "INSERT", headRow("H1", "One"))})}, &r));
    EXPECT_EQ(otherWriter, "busy");
}

TEST(BulkOperation, TextConversionByPropertyType) {
    QueryDb db;
    const EntityInfo& item = db.info(CatalogueItem::entityClass());
    const EntityInfo& entry = db.info(PlaylistEntry::entityClass());
    // These three descriptions are filled in by hand to reach the ByteArray, Date and Number
    // conversions; the ones further down come from the entities' own field data.
    PropertyInfo blob{.entity = &item,
                      .fieldName = "file",
                      .fieldType = "BLOB",
                      .property = "file",
                      .propertyTypeName = "ByteArray"};
    PropertyInfo date{.entity = &item,
                      .fieldName = "at",
                      .fieldType = "TEXT",
                      .property = "at",
                      .propertyTypeName = "Date"};
    PropertyInfo real{.entity = &item,
                      .fieldName = "pos",
                      .fieldType = "NUMERIC",
                      .property = "pos",
                      .propertyTypeName = "Number"};
    const PropertyInfo& boolean = *item.field("hasFile");
    const PropertyInfo& integer = *item.field("seq");
    const PropertyInfo& text = *item.field("name");
    const PropertyInfo& reference = *entry.field("empThree_uid");

    struct Case {
        const char* name;
        const PropertyInfo& prop;
        Value in;
        Value out;
    };
    // Integers drop their fraction towards zero, so -12.9 gives -12, and keep the low 32 bits, so
    // 4294967297, which is 2^32 + 1, gives 1. Trailing letters make the whole text 0 and not 12.
    // Empty text becomes 0 or FALSE, but an unreadable date becomes none.
    const Case cases[] = {
        {"none stays none", integer, Value(), Value()},
        {"text unchanged", text, " a,b ", " a,b "},
        {"yes", boolean, "yes", "TRUE"},
        {"True", boolean, "True", "TRUE"},
        {"1", boolean, "1", "TRUE"},
        {"0", boolean, "0", "FALSE"},
        {"on is not true here", boolean, "on", "FALSE"},
        {"empty boolean", boolean, "", "FALSE"},
        {"integer", integer, "42", 42},
        {"integer truncated", integer, "-12.9", -12},
        {"integer wraps to 32 bits", integer, "4294967297", 1},
        {"integer not a number", integer, "12abc", 0},
        {"empty integer", integer, "", 0},
        {"real", real, "2.5", 2.5},
        {"empty real", real, "", 0.0},
        {"reference uid unchanged", reference, "ABC", "ABC"},
        {"date", date, "2014-03-09 07:05:01.040", Value(*parseISODate("2014-03-09 07:05:01.040"))},
        {"bad date", date, "yesterday", Value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value got = string2db(c.prop, c.in);
        // The kind is checked as well, so that an integer and a real of equal value cannot be
        // mistaken for one another.
        EXPECT_EQ(got.kind(), c.out.kind());
        EXPECT_EQ(got, c.out);
    }

    LogCapture log;
    // A type without a conversion gives none and two log lines instead of an exception.
    EXPECT_TRUE(string2db(blob, "abc").isNone());
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"Table: empThree, field: file, property: file",
                                        "\tDon't know how to convert properties of type ByteArray"}));
}

TEST(BulkOperation, BooleanTextsAreStoredInTheirBoundForm) {
    QueryDb db;
    List batch{updates(
        {change("empThree", "INSERT",
                rec({{"uid", "E1"}, {"type", "S"}, {"seq", "3"}, {"part", "0"}, {"hasFile", "yes"}})),
         change("empThree", "INSERT",
                rec({{"uid", "E2"}, {"type", "S"}, {"seq", "4"}, {"part", "0"}, {"hasFile", "0"}}))})};
    ASSERT_TRUE(db.sql.bulkOperation(batch, nullptr));
    auto rows = db.exec("SELECT hasFile, seq, version FROM empThree ORDER BY uid").rows;
    ASSERT_EQ(rows.size(), 2u);
    // Booleans are stored as the texts TRUE and FALSE, so SQL that tests this column has to
    // compare with those texts.
    EXPECT_EQ(rows[0]->get("hasFile"), Value("TRUE"));
    EXPECT_EQ(rows[1]->get("hasFile"), Value("FALSE"));
    EXPECT_EQ(rows[0]->get("seq"), Value(3));
    // The record held no version; the insert supplied it.
    EXPECT_EQ(rows[0]->get("version"), Value(1));
}

TEST(BulkOperation, AFailingBeginIsRaisedToTheCaller) {
    QueryDb db;
    db.exec("BEGIN"); // a transaction cannot begin inside another
    Heard heard;
    Responder r = heard.responder();
    // Nothing has been started when BEGIN fails, so there is no rollback and no fault: the
    // exception is the one sign the caller gets.
    EXPECT_THROW(db.sql.bulkOperation({updates({change("playHead", "INSERT", headRow("H1", "One"))})}, &r),
                 DbError);
    EXPECT_TRUE(heard.events.empty());
    // The outer transaction belongs to the test and is still open after the exception.
    db.exec("ROLLBACK");
    EXPECT_EQ(heads(db), "");
}
