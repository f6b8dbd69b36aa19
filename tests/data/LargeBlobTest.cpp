/*
 * Sends byte blocks around the LARGE_BLOB_BYTES threshold through insert, update, refresh and a
 * criteria query against a real SQLite file. The tests write through the manager and then check
 * the stored row with plain SQL. Some force a failure by indexing the block column, and look at
 * what is left of the row and of an enclosing transaction.
 */
#include "TempFolder.h"
#include "TestEntities.h"

#include "data/EntityManager.h"
#include "data/QueryTranslator.h"
#include "data/Responder.h"
#include "data/SQLManager.h"

#include <gtest/gtest.h>

using namespace varelta::data;
using namespace varelta::data::testfix;

namespace {

constexpr std::size_t LARGE = SQLStatement::LARGE_BLOB_BYTES;

// Bytes that differ from one offset to the next and between seeds, so a piece written at the wrong
// place or a block of another row shows.
Blob pattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // With seed 1 the byte at offset 0 is 7 and at offset 1 it is 38. The first term repeats every
    // 256 bytes, so the shift adds one per 8192 bytes: offset 8192 gives 8, not 7.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed * 7 + (i >> 13)) & 0xff);
    return Blob(std::move(bytes));
}

class LargeBlobTest : public ::testing::Test {
protected:
    void SetUp() override {
        sql = std::make_unique<SQLManager>("unused.db", tmp.file("blobs.db"), false,
                                           std::vector<const EntityClass*>{&Detail::entityClass()});
        sql->setEntityManager(&em);
        sql->createTable(Detail::entityClass());
    }

    StatementResult run(const std::string& text, std::vector<std::pair<std::string, Value>> params = {}) {
        SQLStatement s = sql->createStatement(text);
        for (auto& [name, value] : params)
            s.setParameter(name, value);
        return s.execute();
    }

    // The stored bytes through a plain select, which shares no code with the large-block path.
    Blob storedFile(const std::string& uid) {
        auto rows = run("SELECT file FROM empDetail WHERE uid = :uid", {{":uid", uid}}).rows;
        // An empty result stands for a missing row, a NULL or another value that is not a blob, so
        // a comparison with real bytes fails instead of indexing an empty list.
        if (rows.empty() || !rows[0]->get("file").is(Value::Kind::Blob))
            return Blob();
        return rows[0]->get("file").asBlob();
    }
    Value storedVersion(const std::string& uid) {
        auto rows = run("SELECT version FROM empDetail WHERE uid = :uid", {{":uid", uid}}).rows;
        return rows.empty() ? Value("<no row>") : rows[0]->get("version");
    }

    std::shared_ptr<Detail> newDetail(const std::string& etId, Blob file) {
        auto detail = std::make_shared<Detail>();
        detail->setEtId(etId);
        detail->setFile(std::move(file));
        return detail;
    }

    List queryAll() {
        QueryDefinition def;
        def.entity = Detail::QUALIFIED_NAME;
        List out;
        int faults = 0;
        // The callbacks write to locals by reference, so they must have run by the time execute
        // returns; a fault alone leaves the list empty.
        Responder r{[&](const Value& v, const Value&) { out = v.asList(); },
                    [&](const Fault&, const Value&) { ++faults; }};
        QueryTranslator(*sql).execute(def, &r);
        EXPECT_EQ(faults, 0);
        return out;
    }

    // Members are destroyed in reverse order, so sql goes first, while the entity manager it was
    // given and the folder holding its file still exist.
    TempFolder tmp;
    EntityManager em;
    std::unique_ptr<SQLManager> sql;
};

} // namespace

TEST_F(LargeBlobTest, BlocksOfEverySizeRoundTripByteForByteThroughEveryPath) {
    // Either side of the threshold, a size that is no multiple of the write pieces, and several pieces.
    const std::size_t sizes[] = {LARGE - 1, LARGE, LARGE + 12345, 3 * LARGE + 7};
    unsigned seed = 1;
    for (std::size_t size : sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        const Blob inserted = pattern(size, seed++);
        // A neighbour row, so a read or write of the wrong row shows.
        auto neighbour = newDetail("N" + std::to_string(size), pattern(size, 100 + seed));
        ASSERT_TRUE(sql->insert(neighbour));

        auto detail = newDetail("E" + std::to_string(size), inserted);
        ASSERT_EQ(sql->insert(detail), detail);
        EXPECT_TRUE(detail->file().contentEquals(inserted)) << "insert re-reads the stored bytes";
        EXPECT_TRUE(storedFile(detail->uid()).contentEquals(inserted));

        // Three bytes more takes the LARGE - 1 case over the threshold, so an update also has to
        // turn a small block into a large one.
        const Blob updated = pattern(size + 3, seed++);
        detail->setFile(updated);
        detail->setPosition(1234);
        ASSERT_EQ(sql->update(detail), detail);
        EXPECT_TRUE(storedFile(detail->uid()).contentEquals(updated));
        EXPECT_EQ(storedVersion(detail->uid()), Value(std::int64_t{2}));

        // Changed behind the entity's back: refresh reads the new bytes.
        const Blob outside = pattern(size - 5, seed++);
        // Five bytes fewer takes the LARGE case below the threshold. The statement leaves version
        // alone, so refresh has to pick up the bytes without a new version number.
        run("UPDATE empDetail SET file = :f WHERE uid = :uid", {{":f", outside}, {":uid", detail->uid()}});
        ASSERT_EQ(sql->refresh(detail), detail);
        EXPECT_TRUE(detail->file().contentEquals(outside));

        // A criteria query merges into the same instances, with each row's own bytes.
        bool seen = false;
        // Rows of the earlier sizes are still in the table, so the loop picks out the two it knows
        // by uid.
        for (const Value& v : queryAll()) {
            const EntityPtr& e = v.asEntity();
            if (e->uid() == detail->uid()) {
                seen = true;
                EXPECT_EQ(e.get(), detail.get()) << "the identity map gives the same instance";
            }
            if (e->uid() == neighbour->uid()) {
                EXPECT_TRUE(std::static_pointer_cast<Detail>(e)->file().contentEquals(neighbour->file()));
            }
        }
        EXPECT_TRUE(seen);
        EXPECT_TRUE(detail->file().contentEquals(outside));
        EXPECT_TRUE(storedFile(neighbour->uid()).contentEquals(neighbour->file()));
    }
}

TEST_F(LargeBlobTest, EmptyAndMissingBlocksKeepTheirStoredForms) {
    auto detail = newDetail("E1", pattern(LARGE, 1));
    sql->insert(detail);
    detail->setFile(Blob());
    sql->update(detail);
    // An empty block is stored as NULL, not as a zero-length blob, and is read back as an empty
    // one.
    EXPECT_EQ(run("SELECT typeof(file) AS t FROM empDetail").rows[0]->get("t"), Value("null"));
    sql->refresh(detail);
    EXPECT_TRUE(detail->file().empty());
}

TEST_F(LargeBlobTest, AFailedBlockWriteLeavesTheRowAsItWas) {
    const Blob original = pattern(LARGE + 100, 1);
    auto detail = newDetail("E1", original);
    sql->insert(detail);
    // The engine refuses to write a block piecewise into an indexed column: a real failure that
    // comes after the statement itself has run.
    run("CREATE INDEX detail_file ON empDetail (file)");

    detail->setFile(pattern(2 * LARGE, 2));
    detail->setPosition(77);
    EXPECT_THROW(sql->update(detail), DbError);
    // The failure comes after the row was changed, so bytes, version and position must all be
    // back; position is 0 because newDetail does not set it.
    EXPECT_TRUE(storedFile(detail->uid()).contentEquals(original));
    EXPECT_EQ(storedVersion(detail->uid()), Value(std::int64_t{1}));
    EXPECT_EQ(run("SELECT position FROM empDetail").rows[0]->get("position"), Value(std::int64_t{0}));

    EXPECT_THROW(sql->insert(newDetail("E2", pattern(LARGE, 3))), DbError);
    EXPECT_EQ(run("SELECT COUNT(*) AS n FROM empDetail").rows[0]->get("n"), Value(std::int64_t{1}));

    // The connection is usable afterwards, and a small block still takes the plain path.
    const Blob small = pattern(LARGE - 1, 4);
    auto other = newDetail("E3", small);
    ASSERT_TRUE(sql->insert(other));
    EXPECT_TRUE(storedFile(other->uid()).contentEquals(small));
}

TEST_F(LargeBlobTest, InsideAnOpenTransactionTheWriteJoinsItAndAFailureUndoesOnlyItself) {
    run("CREATE INDEX detail_file ON empDetail (file)");
    run("BEGIN");
    const Blob small = pattern(100, 1);
    auto kept = newDetail("E1", small);
    ASSERT_TRUE(sql->insert(kept));
    EXPECT_THROW(sql->insert(newDetail("E2", pattern(LARGE, 2))), DbError);
    // Commit works only if the failed insert left the transaction open; had it rolled everything
    // back, SQLite would refuse a commit with none active.
    run("COMMIT");
    EXPECT_EQ(run("SELECT COUNT(*) AS n FROM empDetail").rows[0]->get("n"), Value(std::int64_t{1}))
        << "the enclosing transaction's own change survives";
    EXPECT_TRUE(storedFile(kept->uid()).contentEquals(small));

    // Without the index the large write succeeds, so the rollback is what removes it; a write that
    // committed by itself would leave a count of 2.
    run("DROP INDEX detail_file");
    run("BEGIN");
    ASSERT_TRUE(sql->insert(newDetail("E3", pattern(LARGE, 3))));
    run("ROLLBACK");
    EXPECT_EQ(run("SELECT COUNT(*) AS n FROM empDetail").rows[0]->get("n"), Value(std::int64_t{1}))
        << "a large write is undone with the transaction it joined";
}

TEST_F(LargeBlobTest, AnIntegerInAByteBlockColumnIsNotTakenForARowOfLargeBytes) {
    auto big = newDetail("E1", pattern(LARGE, 1));
    sql->insert(big);
    // The inner select runs before the insert, while E1 is the only row, so the integer stored as
    // the file of U2 is the rowid of E1. Taking it for a reference to a large block would return
    // E1's bytes.
    run("INSERT INTO empDetail (uid, version, et_id, file) VALUES ('U2', 1, 'E2', :rowid)",
        {{":rowid", run("SELECT rowid AS r FROM empDetail").rows[0]->get("r")}});
    SQLStatement s = sql->createStatement(
        "SELECT " + SQLStatement::byteBlockColumn("empDetail", "empDetail", "file", "f") +
        " FROM empDetail WHERE uid = 'U2'");
    auto rows = s.execute().rows;
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0]->find("f"));
    EXPECT_FALSE(rows[0]->get("f").is(Value::Kind::Blob));
}
