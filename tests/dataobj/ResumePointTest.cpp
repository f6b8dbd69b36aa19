/*
 * Exercises the saved playback position from end to end against a real database: a checkpoint is
 * saved, loaded, then applied into the item's detail row and a last-played setting, after which it
 * is gone. The fixture's helpers build item and detail pairs through the data manager and read
 * positions back with plain SQL, so the checks don't rest on the entity code alone. Several tests
 * restart between saving and applying, so the checkpoint must come from the file. The remaining
 * tests cover a file of schema 1 and stored numbers that are out of range or not numeric.
 */
#include "dataobj/ResumePoint.h"

#include "ADMTestSupport.h"
#include "data/SchemaVersion.h"
#include "data/StoredNumber.h"
#include "dataobj/entities/CatalogueClasses.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <limits>

using namespace varelta;
using namespace varelta::testing;
using data::Value;

namespace {

class ResumePointTest : public ADMTest {
protected:
    // The callback sets a local flag and the responder lives on the stack, so the helper relies on
    // the result arriving before insert returns. A failed assertion leaves only this helper; the
    // calling test runs on, marked as failed.
    static void insert(const data::EntityPtr& e) {
        bool ok = false;
        data::Responder r;
        r.result = [&](const Value&, const Value&) { ok = true; };
        ADM::DMan().insert(e, &r);
        ASSERT_TRUE(ok);
    }
    // An item with a detail row at `position`; `downloaded` marks it as having its recording.
    std::shared_ptr<EmpThree> item(bool downloaded, double position = 0) {
        auto e = std::make_shared<EmpThree>();
        e->setType("S");
        // Type and part are the same for each item, so the counter gives items of one test
        // distinct keys: S-1-1, then S-2-1.
        e->setSeq(++_seq);
        e->setPart(1);
        e->setHasFile(downloaded);
        insert(e);
        auto d = std::make_shared<EmpDetail>();
        // The detail row refers to its item by uid, which is why the item goes in first.
        d->setEtId(e->uid());
        d->setPosition(position);
        insert(d);
        return e;
    }
    static double storedPosition(const std::string& uid) {
        auto row = ADM::DMan()
                       .executeSQL("SELECT position FROM empDetail WHERE et_id = :u", std::vector<std::string>{":u"},
                                   {Value(uid)})
                       .resultObject();
        // A missing row and a value that is no number both give -1. Bounded positions start at 0,
        // so -1 can't pass for an expected one.
        return row ? row->get("position").toNumber().value_or(-1) : -1;
    }
    int _seq = 0;
};

TEST_F(ResumePointTest, OneCheckpointIsKeptAndReplaced) {
    startEmpty();
    EXPECT_FALSE(ResumePoint::load());
    ASSERT_TRUE(ResumePoint::save({.empThreeUid = "a", .playItemUid = "", .position = 1200.7}));
    ASSERT_TRUE(ResumePoint::save({.empThreeUid = "b", .playItemUid = "p", .position = 64000}));
    const auto point = ResumePoint::load();
    ASSERT_TRUE(point);
    EXPECT_EQ(point->empThreeUid, "b");
    EXPECT_EQ(point->playItemUid, "p");
    EXPECT_EQ(point->position, 64000);
    EXPECT_EQ(ADM::DMan().executeSQL("SELECT COUNT(*) FROM resumePoint").count(), 1);
    EXPECT_TRUE(ResumePoint::clear());
    EXPECT_FALSE(ResumePoint::load());
    EXPECT_FALSE(ResumePoint::save({.empThreeUid = "", .playItemUid = "", .position = 1})) << "no item, no checkpoint";
}

TEST_F(ResumePointTest, PendingCheckpointGoesIntoTheDetailRowAndTheMatchingSettingOnce) {
    startEmpty();
    auto plain = item(true, 500);
    auto listed = item(true, 0);
    auto entry = std::make_shared<PlayItem>();
    auto list = std::make_shared<PlayHead>();
    list->setName("Morning");
    insert(list);
    entry->setPlayHead(list);
    entry->setEmpThree(listed);
    entry->setSeq(1);
    insert(entry);

    // The item's row starts at 500, so reading 42000 afterwards proves that the checkpoint
    // overwrote it.
    ResumePoint::save({.empThreeUid = plain->uid(), .playItemUid = "", .position = 42000});
    restart();
    EXPECT_TRUE(ResumePoint::applyPending());
    EXPECT_EQ(storedPosition(plain->uid()), 42000);
    EXPECT_EQ(ADM::instance().getParamValue(ADM::LAST_PLAYED_EMPTHREE_UID), plain->uid());
    EXPECT_FALSE(ResumePoint::load()) << "applied once, then gone";
    EXPECT_FALSE(ResumePoint::applyPending());

    // With a playlist entry named, the entry's setting is written and the item's setting still
    // holds the uid from the first round.
    ResumePoint::save({.empThreeUid = listed->uid(), .playItemUid = entry->uid(), .position = 9000});
    restart();
    EXPECT_TRUE(ResumePoint::applyPending());
    EXPECT_EQ(storedPosition(listed->uid()), 9000);
    EXPECT_EQ(ADM::instance().getParamValue(ADM::LAST_PLAYED_PLAYITEM_UID), entry->uid());
    EXPECT_EQ(ADM::instance().getParamValue(ADM::LAST_PLAYED_EMPTHREE_UID), plain->uid()) << "left alone";
}

TEST_F(ResumePointTest, CheckpointOfAnItemNoLongerDownloadedOrGoneIsDropped) {
    startEmpty();
    auto reset = item(false, 700);
    // Two ways to lose the target: the item exists without its recording, or no row has that uid.
    // Either way the checkpoint must go, or it would be tried again at each start.
    for (const std::string& uid : {reset->uid(), std::string("no-such-item")}) {
        SCOPED_TRACE(uid);
        ResumePoint::save({.empThreeUid = uid, .playItemUid = "", .position = 30000});
        EXPECT_FALSE(ResumePoint::applyPending());
        EXPECT_FALSE(ResumePoint::load());
        EXPECT_FALSE(ADM::instance().getParamValue(ADM::LAST_PLAYED_EMPTHREE_UID));
    }
    EXPECT_EQ(storedPosition(reset->uid()), 700);
}

TEST_F(ResumePointTest, AFileOfTheFirstSchemaGetsTheTableAndKeepsItsRows) {
    startEmpty();
    auto kept = item(true, 1234);
    // The program's own connection is given up before the file is altered by hand; the next call
    // to instance() then opens it as a fresh start would and has to bring the schema up to date.
    ADM::releaseInstance();
    {
        SQLite::Database db(workingFile().toStdString(), SQLite::OPEN_READWRITE);
        db.exec("DROP TABLE resumePoint");
        db.exec("PRAGMA user_version = 1");
    }
    ADM& adm = ADM::instance();
    ASSERT_TRUE(adm.startupError().isEmpty()) << adm.startupError().toStdString();
    EXPECT_EQ(data::SchemaVersion::read(ADM::SMan()), CATALOGUE_SCHEMA_VERSION);
    EXPECT_TRUE(ResumePoint::save({.empThreeUid = kept->uid(), .playItemUid = "", .position = 5}));
    // The checkpoint at 5 is only saved, not applied, so the detail row must still hold its 1234.
    EXPECT_EQ(storedPosition(kept->uid()), 1234);
}

// What a damaged or hostile file may hold where a position is kept, and what is made of it: never a
// number outside the range, and never a conversion of one to an integer (UBSan watches that).
TEST_F(ResumePointTest, HostileStoredPositionsAreBoundedBeforeUse) {
    const double max = data::MAX_STORED_MS;
    struct Case {
        const char* what;
        const char* sql; // the stored value, as SQL
        double position;
    };
    // Finite values are clamped to the range, so 1e300 becomes the maximum and -5 becomes 0.
    // Infinities and text count as no number and become 0, not the maximum. SQLite reads the
    // literal 9e999 as infinity because it overflows a double, and 9.3e18 lies just above the
    // largest 64-bit integer, about 9.22e18.
    const Case cases[] = {
        {"a plain position", "42000", 42000},
        {"text that reads as no number", "'NaN'", 0},
        {"text", "'soon'", 0},
        {"infinity", "9e999", 0},
        {"minus infinity", "-9e999", 0},
        {"1e300", "1e300", max},
        {"-1e300", "-1e300", 0},
        {"past the integer range", "9.3e18", max},
        {"the largest integer", "9223372036854775807", max},
        {"negative", "-5", 0},
    };
    startEmpty();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = item(true, 100);
        ASSERT_TRUE(ResumePoint::save({.empThreeUid = e->uid(), .playItemUid = "", .position = 1}));
        // The raw value is planted with SQL because save() bounds what it is given. No WHERE is
        // needed, as the table holds a single row.
        ASSERT_FALSE(ADM::DMan().executeSQL(std::string("UPDATE resumePoint SET position = ") + c.sql).hadError);
        const auto point = ResumePoint::load();
        ASSERT_TRUE(point);
        EXPECT_EQ(point->position, c.position);
        restart();
        ASSERT_TRUE(ResumePoint::applyPending());
        EXPECT_EQ(storedPosition(e->uid()), c.position);

        // The detail row itself, read back as an entity.
        ASSERT_FALSE(ADM::DMan()
                         .executeSQL(std::string("UPDATE empDetail SET position = ") + c.sql + " WHERE et_id = :e",
                                     std::vector<std::string>{":e"}, {Value(e->uid())})
                         .hadError);
        // The UPDATE above went round the entities, so the restart makes sure the detail is read
        // from the file again.
        restart();
        const auto detail = ADM::instance().getEmpDetail(e->uid());
        ASSERT_TRUE(detail);
        EXPECT_EQ(detail->position(), c.position);
    }
    // A position handed in from outside is bounded on the way in too.
    for (const double hostile : {1e300, -1e300, 9.3e18, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(hostile);
        auto e = item(true, 0);
        ASSERT_TRUE(ResumePoint::save({.empThreeUid = e->uid(), .playItemUid = "", .position = hostile}));
        const auto point = ResumePoint::load();
        ASSERT_TRUE(point);
        // NaN compares false with everything, so it would fail both of these checks if it got
        // through.
        EXPECT_GE(point->position, 0);
        EXPECT_LE(point->position, max);
        EmpDetail detail;
        detail.setPosition(hostile);
        EXPECT_GE(detail.position(), 0);
        EXPECT_LE(detail.position(), max);
    }
}

} // namespace
