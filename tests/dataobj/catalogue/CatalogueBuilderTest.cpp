#include "CatalogueBuilder.h"

#include "data/SQLManager.h"
#include "dataobj/entities/EmpDetail.h"
#include "dataobj/entities/EmpThree.h"
#include "dataobj/entities/PlayHead.h"
#include "dataobj/entities/PlayItem.h"
#include "dataobj/entities/SysParam.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace varelta;
using namespace varelta::catalogue;
namespace fs = std::filesystem;

namespace {

// The title is derived from the name, so a test can work out the expected title from the name
// alone: "Letter 3" gives "title of Letter 3".
CatalogueItem item(std::string type, int seq, int part, std::string name, std::string download = {}) {
    CatalogueItem i;
    i.type = std::move(type);
    i.seq = seq;
    i.part = part;
    i.name = std::move(name);
    i.title = "title of " + i.name;
    i.download = std::move(download);
    return i;
}

// The folder carries the running test's name, so the tests of this fixture do not share one. It is
// removed before use as well as afterwards, because a run that was cut off never reaches TearDown.
class CatalogueBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) /
              ("varelta-builder-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // SetUp creates dir but not the folder "out" in it, so a build succeeds here only if the
        // parent folder is made along the way.
        output = dir / "out" / "com.orbekin.vr.db";
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    fs::path output;
};

} // namespace

TEST_F(CatalogueBuilderTest, WritesItemsWithOneDetailRowEachAndStoresSamples) {
    const std::vector<CatalogueItem> items = {item("S", 1, 1, "Sermon 1"),
                                              item("S", 1, 2, "Sermon 1 - part 2", "id-7"),
                                              item("L", 3, 1, "Letter 3"), item("Y", 40, 1, "Saying 40")};
    // The length is given because the fourth byte is NUL: 4 bytes plus the 13 of " sample bytes"
    // make 17. Without it the string would end after three bytes.
    const std::string sample("\xFF\xFB\x90\x00 sample bytes", 17);
    // The sample's key is type, seq and part joined by hyphens, so "L-3-1" belongs to the third
    // item, "Letter 3".
    const auto summary = buildCatalogue(items, {{"L-3-1", sample}}, output);
    EXPECT_EQ(summary.items, 4u);
    EXPECT_EQ(summary.samples, 1u);
    EXPECT_FALSE(fs::exists(fs::path(output).concat(".part")));

    SQLite::Database db(output.string());
    // The subselects give NULL when they find no row, so an item without a complete recording
    // still appears, with column 9 null.
    SQLite::Statement q(db,
                        "SELECT t.type, t.seq, t.part, t.name, t.title, t.download, t.hasFile, t.version, "
                        "(SELECT COUNT(*) FROM empDetail d WHERE d.et_id = t.uid), "
                        "(SELECT p.bytes FROM recordingPiece p JOIN recording r ON r.et_id = p.et_id "
                        "WHERE p.et_id = t.uid AND r.complete = 1), "
                        "(SELECT d.file FROM empDetail d WHERE d.et_id = t.uid) "
                        "FROM empThree t ORDER BY t.type, t.seq, t.part");
    struct Row {
        std::string type;
        int seq, part;
        std::string name, download;
        bool hasFile;
    };
    // The rows stand in the query's order, not the order of building: L sorts before S and Y.
    const std::vector<Row> expected = {{"L", 3, 1, "Letter 3", "", true},
                                       {"S", 1, 1, "Sermon 1", "", false},
                                       {"S", 1, 2, "Sermon 1 - part 2", "id-7", false},
                                       {"Y", 40, 1, "Saying 40", "", false}};
    for (const auto& row : expected) {
        ASSERT_TRUE(q.executeStep()) << row.name;
        EXPECT_EQ(q.getColumn(0).getString(), row.type);
        EXPECT_EQ(q.getColumn(1).getInt(), row.seq);
        EXPECT_EQ(q.getColumn(2).getInt(), row.part);
        EXPECT_EQ(q.getColumn(3).getString(), row.name);
        EXPECT_EQ(q.getColumn(4).getString(), "title of " + row.name);
        EXPECT_EQ(q.getColumn(5).getString(), row.download);
        // The column is read as text: the stored value is the word TRUE or FALSE, not 1 or 0.
        EXPECT_EQ(q.getColumn(6).getString(), row.hasFile ? "TRUE" : "FALSE") << row.name;
        EXPECT_EQ(q.getColumn(7).getInt(), 1);
        EXPECT_EQ(q.getColumn(8).getInt(), 1) << row.name << " has exactly one detail row";
        if (row.hasFile)
            EXPECT_EQ(
                std::string(static_cast<const char*>(q.getColumn(9).getBlob()), q.getColumn(9).getBytes()),
                sample);
        else
            EXPECT_TRUE(q.getColumn(9).isNull()) << row.name;
        EXPECT_TRUE(q.getColumn(10).isNull()) << row.name << ": the detail row holds no recording";
    }
    EXPECT_FALSE(q.executeStep());
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM empDetail").getInt(), 4);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM playHead").getInt(), 0);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM playItem").getInt(), 0);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM sysParam").getInt(), 0);
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
}

TEST_F(CatalogueBuilderTest, TheSchemaIsTheOneTheProgramCreates) {
    buildCatalogue({item("S", 1, 1, "Sermon 1")}, {}, output);
    SQLite::Database db(output.string());
    for (const data::EntityClass* cls :
         {&EmpThree::entityClass(), &EmpDetail::entityClass(), &SysParam::entityClass(),
          &PlayHead::entityClass(), &PlayItem::entityClass()}) {
        SQLite::Statement q(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = :name");
        q.bind(":name", cls->TABLE_NAME);
        ASSERT_TRUE(q.executeStep()) << cls->TABLE_NAME;
        EXPECT_EQ(q.getColumn(0).getString(), data::SQLManager::createTableSQL(*cls));
    }
    // The five, the resume checkpoint's (empty), the two of the recordings, the download queue's, the
    // one of what the catalogue knows of the recordings and the bookmarks'.
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'").getInt(), 11);
    EXPECT_EQ(db.execAndGet("PRAGMA auto_vacuum").getInt(), 2) << "removed recordings give their room back";
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM resumePoint").getInt(), 0);
}

TEST_F(CatalogueBuilderTest, AFailedBuildLeavesTheEarlierFileAndNoPartialOne) {
    buildCatalogue({item("S", 1, 1, "Sermon 1")}, {}, output);
    const auto before = fs::file_size(output);
    // Two items with one natural key: the database refuses the second.
    EXPECT_ANY_THROW(buildCatalogue({item("S", 2, 1, "a"), item("S", 2, 1, "b")}, {}, output));
    EXPECT_EQ(fs::file_size(output), before);
    EXPECT_FALSE(fs::exists(fs::path(output).concat(".part")));
    SQLite::Database db(output.string());
    EXPECT_EQ(db.execAndGet("SELECT name FROM empThree").getString(), "Sermon 1");

    // A rebuild replaces the earlier file.
    buildCatalogue({item("L", 1, 1, "Letter 1"), item("L", 2, 1, "Letter 2")}, {}, output);
    // A new connection is opened after the rebuild, because db was opened on the file that has
    // just been replaced.
    SQLite::Database rebuilt(output.string());
    EXPECT_EQ(rebuilt.execAndGet("SELECT COUNT(*) FROM empThree WHERE type = 'L'").getInt(), 2);
    EXPECT_EQ(rebuilt.execAndGet("SELECT COUNT(*) FROM empThree").getInt(), 2);
}
