#include "ADMTestSupport.h"

#include "data/SQLManager.h"
#include "dataobj/entities/RecordingStore.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

using namespace varelta;
using varelta::testing::ADMTest;

namespace {

// A connection of its own on the library's file, as a second writer (another copy of the program,
// or a second download in this one) has.
std::unique_ptr<data::SQLManager> connection() {
    return std::make_unique<data::SQLManager>("recording", ADM::instance().databasePath().toStdString(), false,
                                              std::vector<const data::EntityClass*>{}, data::OpenMode::ExistingOnly);
}

data::Blob bytes(std::size_t size, char fill) {
    return data::Blob(std::string(size, fill));
}

std::string storedBytes(const RecordingStore& store, const std::string& uid) {
    const data::ByteSource source = store.source(uid);
    if (!source)
        return {};
    auto reader = source();
    std::string all(reader->size(), '\0');
    all.resize(reader->readAt(0, reinterpret_cast<std::byte*>(all.data()), all.size()));
    return all;
}

class RecordingStoreWriter : public ADMTest {
protected:
    void SetUp() override {
        ADMTest::SetUp();
        startEmpty();
        sql = connection();
        ASSERT_TRUE(sql->isOpen());
    }
    std::unique_ptr<data::SQLManager> sql;
};

} // namespace

// Only a recording whose stored length is the length announced for the whole body is complete;
// one that has more (two writers' pieces, a body that grew) or less is not, and the item stays not
// downloaded. An unknown length takes the stored one.
TEST_F(RecordingStoreWriter, ARecordingIsCompleteOnlyWhenItsStoredLengthIsTheAnnouncedOne) {
    struct Case {
        const char* name;
        std::int64_t expected;
        std::vector<std::size_t> pieces;
        bool complete;
    };
    const std::vector<Case> cases = {
        {"as announced", 3000, {1000, 2000}, true},
        {"one piece as announced", 1000, {1000}, true},
        {"twice the announced length", 3000, {1000, 2000, 1000, 2000}, false},
        {"one byte more", 3000, {1000, 2001}, false},
        {"one byte less", 3000, {1000, 1999}, false},
        {"nothing stored", 3000, {}, false},
        {"no length announced", 0, {1000, 2000}, true},
        {"nothing stored, no length announced", 0, {}, false},
    };
    RecordingStore store(*sql);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string uid = c.name;
        store.restart(uid, c.expected, "\"v\"");
        std::int64_t total = 0;
        for (std::size_t size : c.pieces) {
            store.append(uid, bytes(size, 'a'));
            total += std::int64_t(size);
        }
        sql->createStatement("BEGIN IMMEDIATE").execute();
        bool threw = false;
        try {
            store.complete(uid, {});
        } catch (const std::exception&) {
            threw = true;
        }
        sql->createStatement(threw ? "ROLLBACK" : "COMMIT").execute();
        EXPECT_EQ(!threw, c.complete);
        const RecordingStore::State state = store.state(uid);
        EXPECT_EQ(state.complete, c.complete);
        EXPECT_EQ(state.stored, total);
        EXPECT_EQ(state.expected, c.complete ? total : c.expected) << "the announced length stays";
    }
}

// Two writers on one file, each with a connection of its own: a piece lands only where its writer
// expects the stored pieces to end. The second of two at one offset fails, so the recording never
// holds the body twice or in turns, and what is stored is always one writer's bytes in order.
TEST_F(RecordingStoreWriter, APieceLandsOnlyWhereItsWriterExpectsTheStoredPiecesToEnd) {
    struct Step {
        int writer;          // 0 or 1
        std::int64_t offset; // -1: the writer starts the recording again, of 3000 bytes
        std::size_t size = 0;
        char fill = 'a';
        bool lands = true;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string stored;
        bool complete;
    };
    const std::vector<Case> cases = {
        {"both from the start",
         {{0, -1}, {0, 0, 1000}, {1, 0, 1000, 'a', false}, {0, 1000, 2000}, {1, 1000, 2000, 'a', false}},
         std::string(3000, 'a'), true},
        {"the second goes on where the first ended, the first then fails",
         {{0, -1}, {0, 0, 1000}, {1, 1000, 1000}, {0, 1000, 1000, 'a', false}, {1, 2000, 1000}},
         std::string(3000, 'a'), true},
        {"the second starts it again: the first's next piece fails",
         {{0, -1}, {0, 0, 1000}, {1, -1}, {0, 1000, 1000, 'a', false}, {1, 0, 3000, 'b'}, {0, 2000, 1000, 'a', false}},
         std::string(3000, 'b'), true},
        {"a piece past the end", {{0, -1}, {0, 0, 1000}, {1, 2000, 1000, 'a', false}}, std::string(1000, 'a'), false},
        {"a piece inside the stored bytes",
         {{0, -1}, {0, 0, 1000}, {0, 1000, 1000}, {1, 500, 1000, 'b', false}, {1, 1000, 1000, 'b', false}},
         std::string(2000, 'a'), false},
        {"a first piece not at the start", {{1, -1}, {1, 1000, 1000, 'a', false}}, "", false},
    };
    auto other = connection();
    std::array<RecordingStore, 2> writers{RecordingStore(*sql), RecordingStore(*other)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string uid = c.name;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            RecordingStore& store = writers[std::size_t(step.writer)];
            if (step.offset < 0) {
                store.restart(uid, 3000, "\"v\"");
                continue;
            }
            bool landed = true;
            try {
                store.appendAt(uid, step.offset, bytes(step.size, step.fill));
            } catch (const RecordingStore::Conflict&) {
                landed = false;
            }
            EXPECT_EQ(landed, step.lands);
        }
        const std::string stored = storedBytes(writers[1], uid);
        EXPECT_EQ(stored.size(), c.stored.size()) << "read through the other connection";
        EXPECT_TRUE(stored == c.stored) << "one writer's bytes, in order";
        EXPECT_EQ(writers[0].state(uid).stored, std::int64_t(c.stored.size())) << "no piece beside the others";
        sql->createStatement("BEGIN IMMEDIATE").execute();
        bool completed = true;
        try {
            writers[0].complete(uid, {});
        } catch (const RecordingStore::Conflict&) {
            completed = false;
        }
        sql->createStatement(completed ? "COMMIT" : "ROLLBACK").execute();
        EXPECT_EQ(completed, c.complete);
        EXPECT_EQ(writers[1].state(uid).complete, c.complete);
    }
}
