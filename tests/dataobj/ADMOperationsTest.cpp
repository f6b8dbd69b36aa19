/*
 * Runs ADM's operations against a database that starts empty for each test: settings, lookups,
 * recordings, playlist order, sorted lists, raw SQL and download addresses. The helpers insert
 * items, playlists and entries through ADM::DMan(); a test then calls `adm` and checks the
 * entities it gets or the rows read by SQL. The two views are kept apart on purpose, because an
 * entity held in memory can differ from its row, as after swapSequences. Responders are called
 * before the operation returns, so results can be collected in local variables and checked on the
 * next line. Work on the file's size runs in the background and has to be waited for.
 */
#include "ADMTestSupport.h"
#include "support/StoredRecordings.h"
#include <QFileInfo>
#include <SQLiteCpp/Database.h>
#include <QUrl>
#include <QUrlQuery>

using namespace varelta;
using varelta::testing::ADMTest;

namespace {

// A test sees just the rows that it inserts itself, which is why exact counts can be expected.
class ADMOperations : public ADMTest {
protected:
    void SetUp() override {
        ADMTest::SetUp();
        adm = &startEmpty();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no operation is tried
        // on a database that did not open.
        ASSERT_TRUE(adm->startupError().isEmpty());
    }

    // Catches the fault's message by reference, which works because the responder is called before
    // insert returns. On a failure the assertion leaves this helper only, and its caller still
    // returns the object.
    static void insert(const data::EntityPtr& e) {
        std::string fault;
        data::Responder r{.result = {},
                          .fault = [&](const data::Fault& f, const data::Value&) { fault = f.message(); }};
        ADM::DMan().insert(e, &r);
        ASSERT_EQ(fault, "") << "fixture insert failed";
    }
    // Returns the very object that was inserted, so tests can use its uid for lookups and watch
    // whether it follows later changes.
    static std::shared_ptr<EmpThree> item(const std::string& type, int seq, const std::string& name,
                                          int part = 1) {
        auto e = std::make_shared<EmpThree>();
        e->setType(type);
        e->setSeq(seq);
        e->setPart(part);
        e->setName(name);
        insert(e);
        return e;
    }
    static std::shared_ptr<PlayHead> playlist(const std::string& name) {
        auto p = std::make_shared<PlayHead>();
        p->setName(name);
        insert(p);
        return p;
    }
    // The playlist and the item must have been inserted before. A place (`seq`) can be held by one
    // entry of a playlist at a time, while other playlists may use the same number.
    static std::shared_ptr<PlayItem> entry(const std::shared_ptr<PlayHead>& list,
                                           const std::shared_ptr<EmpThree>& e, int seq) {
        auto i = std::make_shared<PlayItem>();
        i->setPlayHead(list);
        i->setEmpThree(e);
        i->setSeq(seq);
        insert(i);
        return i;
    }

    // getList's result, or the fault's message as the only element of `fault`.
    std::vector<data::EntityPtr> list(const data::EntityClass& cls, const std::string& sort,
                                      const std::vector<data::EntityPtr>& parents = {}) {
        std::vector<data::EntityPtr> out;
        bool answered = false;
        // A fault fails the test right here, so an empty list without a failure means that nothing
        // matched. `answered` is set on both paths and shows that one of them was taken.
        data::Responder r{.result =
                              [&](const data::Value& v, const data::Value&) {
                                  answered = true;
                                  for (const auto& e : v.asList())
                                      out.push_back(e.asEntity());
                              },
                          .fault =
                              [&](const data::Fault& f, const data::Value&) {
                                  answered = true;
                                  ADD_FAILURE() << "getList fault: " << f.message();
                              }};
        adm->getList(cls, sort, r, parents);
        EXPECT_TRUE(answered) << "the responder was not called before getList returned";
        return out;
    }

    // Reads the stored places by SQL, not from entities in memory. The map is keyed by item name,
    // so names within a playlist have to differ or entries would overwrite one another.
    static std::map<std::string, int> seqsOf(const std::shared_ptr<PlayHead>& list) {
        std::map<std::string, int> seqs;
        auto r = ADM::DMan().executeSQL(
            "SELECT e.name, i.seq FROM playItem i JOIN empThree e ON e.uid = i.empThree_uid "
            "WHERE i.playHead_uid = :p",
            std::vector<std::string>{":p"}, {list->uid()});
        // A place that is NULL or no number becomes -99, which no test expects, so it shows up in
        // the comparison.
        for (const auto& row : r.sqlResult->rows)
            seqs[row->get("name").toString()] = static_cast<int>(row->get("seq").toInteger().value_or(-99));
        return seqs;
    }

    // Refers to the current ADM instance. A test that releases the instance has to set this again
    // before its next use.
    ADM* adm = nullptr;
};

// Keeps the order of the entities, so the result can be compared to check a sort.
std::vector<std::string> namesOf(const std::vector<data::EntityPtr>& entities) {
    std::vector<std::string> names;
    for (const auto& e : entities)
        names.push_back(e->get("name").toString());
    return names;
}

} // namespace

TEST_F(ADMOperations, SetParamValueInsertsThenChangesOnlyTheValue) {
    EXPECT_EQ(adm->getParamValue("VOLUME"), std::nullopt);
    EXPECT_EQ(adm->getParam("VOLUME"), nullptr);
    adm->setParamValue("VOLUME", "0.7");
    // Read by SQL, because getParamValue gives the value alone and would not show the type or the
    // version.
    auto row = ADM::DMan().executeSQL("SELECT * FROM sysParam WHERE id = 'VOLUME'").resultObject();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->get("type").toString(), "STRING");
    EXPECT_EQ(row->get("paramvalue").toString(), "0.7");
    EXPECT_EQ(row->get("version").toInteger(), 1);

    adm->setParamValue("KIND", "x", "NUMBER");
    // The type argument counts only when the row is first inserted. This second call changes the
    // value and raises the version from 1 to 2.
    adm->setParamValue("KIND", "y", "OTHER");
    row = ADM::DMan().executeSQL("SELECT * FROM sysParam WHERE id = 'KIND'").resultObject();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->get("type").toString(), "NUMBER") << "the stored type does not change";
    EXPECT_EQ(row->get("paramvalue").toString(), "y");
    EXPECT_EQ(row->get("version").toInteger(), 2);
    // Four calls for two ids leave two rows: a repeated id updates its row.
    EXPECT_EQ(ADM::DMan().executeSQL("SELECT COUNT(*) FROM sysParam").count(), 2);

    auto param = adm->getParam("KIND");
    ASSERT_TRUE(param);
    EXPECT_EQ(param->id(), "KIND");
    EXPECT_EQ(param->paramvalue(), "y");
    EXPECT_EQ(param->meta().entityManager, &ADM::DMan().EntMan()) << "lookups give attached entities";
}

TEST_F(ADMOperations, BoolSettingsReadTheTrueWords) {
    EXPECT_FALSE(adm->getBoolParamValue(ADM::CONTINUOUS_PLAY)) << "never written";
    // The values go into one setting in turn: the first write inserts the row and the later ones
    // overwrite it. An empty text reads as false, just like a setting that was never written.
    for (const auto& [value, expected] : std::vector<std::pair<std::string, bool>>{
             {"TRUE", true}, {"FALSE", false}, {"on", true}, {"no", false}, {"1", true}, {"", false}}) {
        adm->setParamValue(ADM::CONTINUOUS_PLAY, value);
        EXPECT_EQ(adm->getBoolParamValue(ADM::CONTINUOUS_PLAY), expected) << value;
    }
    // A NULL value in the row reads as none.
    ADM::DMan().executeSQL("UPDATE sysParam SET paramvalue = NULL");
    EXPECT_EQ(adm->getParamValue(ADM::CONTINUOUS_PLAY), std::nullopt);
    EXPECT_FALSE(adm->getBoolParamValue(ADM::CONTINUOUS_PLAY));
}

TEST_F(ADMOperations, LookupsBindTheirValueAndFindOnlyThatRow) {
    auto sermon = item("S", 12, "Sermon 12");
    // item() stores no detail row, so one is added here. It has a uid of its own besides the
    // item's uid in et_id, and the two lookups below tell them apart.
    auto detail = std::make_shared<EmpDetail>();
    detail->setEtId(sermon->uid());
    insert(detail);
    auto list = playlist("Morning");
    auto e = entry(list, sermon, 1);

    // A fresh instance from the row, not the one that was inserted.
    ADM::DMan().EntMan().remove(sermon);
    auto found = adm->getEmpThree(sermon->uid());
    ASSERT_TRUE(found);
    EXPECT_NE(found, sermon);
    EXPECT_EQ(found->name(), "Sermon 12");
    EXPECT_EQ(found->seq(), 12);
    EXPECT_EQ(adm->getEmpDetail(sermon->uid())->uid(), detail->uid()) << "looked up by the item's uid";
    EXPECT_EQ(adm->getEmpDetail(detail->uid()), nullptr) << "not by its own uid";
    EXPECT_EQ(adm->getPlayItem(e->uid())->seq(), 1);

    // These texts would matter if they were joined into the SQL or used as a pattern: the first
    // would make a condition true for every row, and % matches anything under LIKE. As bound
    // values they are compared literally and equal no key.
    for (const std::string& odd : {std::string("' OR '1'='1"), std::string("x\"; DROP TABLE empThree; --"),
                                   std::string(), std::string("%")}) {
        EXPECT_EQ(adm->getEmpThree(odd), nullptr) << odd;
        EXPECT_EQ(adm->getParam(odd), nullptr) << odd;
        EXPECT_EQ(adm->getPlayItem(odd), nullptr) << odd;
        EXPECT_EQ(adm->getEmpDetail(odd), nullptr) << odd;
    }
    // Quotes must survive in the id as well as in the value.
    adm->setParamValue("it's", "a \"quoted\" value; --");
    EXPECT_EQ(adm->getParamValue("it's"), "a \"quoted\" value; --");
    // One row left shows that the table still exists and that the lookups added nothing to it.
    EXPECT_EQ(ADM::DMan().executeSQL("SELECT COUNT(*) FROM empThree").count(), 1);
}

TEST_F(ADMOperations, PopulateEntityKeepsWholeMillisecondsAndAttaches) {
    // A record made by hand in the shape of a query row, with the column names as keys, such as
    // et_id for etId().
    data::Record row{{"uid", "D1"},
                     {"version", 4},
                     {"et_id", "E1"},
                     {"fname", "f.mp3"},
                     {"detail", "d"},
                     {"position", 99.9},
                     {"file", data::Blob(std::string("abc"))}};
    auto d = std::static_pointer_cast<EmpDetail>(
        adm->populateEntity(std::make_shared<EmpDetail>(), EmpDetail::entityClass().FIELD_INFO, row));
    EXPECT_EQ(d->uid(), "D1");
    EXPECT_EQ(d->etId(), "E1");
    EXPECT_EQ(d->fname(), "f.mp3");
    // Cut, not rounded: 99.9 gives 99.
    EXPECT_EQ(d->position(), 99);
    EXPECT_EQ(d->file().view(), "abc");
    EXPECT_EQ(d->meta().entityManager, &ADM::DMan().EntMan());
    EXPECT_FALSE(ADM::DMan().EntMan().isDirty(*d)) << "populated values are no changes";

    // A playlist entry's row holds its references under the column names: they stay empty.
    data::Record entryRow{{"uid", "I1"}, {"playHead_uid", "P"}, {"empThree_uid", "E"}, {"seq", 3}};
    auto i = std::static_pointer_cast<PlayItem>(
        adm->populateEntity(std::make_shared<PlayItem>(), PlayItem::entityClass().FIELD_INFO, entryRow));
    EXPECT_EQ(i->seq(), 3);
    // The row has just the uids, and populateEntity does not look up the objects behind them. A
    // caller that needs the references must get the entry in another way, for example through
    // getList.
    EXPECT_EQ(i->playHead(), nullptr);
    EXPECT_EQ(i->empThree(), nullptr);
}

TEST_F(ADMOperations, AnAttachedLookupWritesItsChangeBack) {
    auto sermon = item("S", 1, "Sermon 1");
    auto detail = std::make_shared<EmpDetail>();
    detail->setEtId(sermon->uid());
    insert(detail);
    auto found = adm->getEmpDetail(sermon->uid());
    ASSERT_TRUE(found);
    found->setPosition(1500.6);
    // `found` came from a lookup and is attached, so update can write its change back: 1500.6 is
    // stored as 1500, and the version goes from 1 to 2.
    ADM::DMan().update(found);
    auto row = ADM::DMan().executeSQL("SELECT position, version FROM empDetail").resultObject();
    EXPECT_EQ(row->get("position").toNumber(), 1500);
    EXPECT_EQ(row->get("version").toInteger(), 2);
}

TEST_F(ADMOperations, ResetEmpThreeRemovesTheRecordingAndKeepsThePosition) {
    auto sermon = item("S", 3, "Sermon 3");
    auto detail = std::make_shared<EmpDetail>();
    detail->setEtId(sermon->uid());
    detail->setPosition(4200);
    insert(detail);
    // Large enough to be spread over several pieces, so the reset has more than one row to remove.
    varelta::testing::storeRecording(sermon, data::Blob(std::string(2'500'000, 'r')));
    auto other = item("S", 4, "Sermon 4");
    varelta::testing::storeRecording(other, data::Blob(std::string("other recording")));
    // "other recording" has 15 bytes, so the sum is 2,500,015.
    EXPECT_EQ(adm->recordingsSize(), 2'500'000 + 15);

    EXPECT_TRUE(adm->resetEmpThree(sermon));
    // One stored form for every write of the flag.
    EXPECT_EQ(
        ADM::DMan().executeSQL("SELECT hasFile FROM empThree WHERE seq = 3").resultObject()->get("hasFile"),
        data::Value("FALSE"));
    // Both the object passed in and a newly read one must show the change; a screen that holds the
    // old object would otherwise still offer the recording.
    EXPECT_FALSE(sermon->hasFile());
    EXPECT_FALSE(adm->getEmpThree(sermon->uid())->hasFile());
    EXPECT_EQ(adm->recordingState(sermon->uid()).stored, 0);
    EXPECT_FALSE(adm->recordingSource(sermon->uid())) << "no piece is left";
    EXPECT_EQ(adm->getEmpDetail(sermon->uid())->position(), 4200) << "the resume position stays";
    EXPECT_TRUE(adm->getEmpThree(other->uid())->hasFile()) << "only that item";
    EXPECT_EQ(varelta::testing::storedRecording(other->uid()), QByteArray("other recording"));
    EXPECT_EQ(adm->recordingsSize(), 15);

    // Set explicitly, so that the check after the failed call can tell whether the object was
    // touched.
    other->setHasFile(true);
    // playItem refers to empThree, so it is dropped first.
    ADM::DMan().executeSQL("DROP TABLE playItem");
    ADM::DMan().executeSQL("DROP TABLE empThree");
    // Without empThree the flag cannot be written. The pieces of the recording must then stay as
    // well, since flag and pieces change together or not at all.
    EXPECT_FALSE(adm->resetEmpThree(other)) << "a failed statement";
    EXPECT_TRUE(other->hasFile()) << "a failure changes nothing";
    EXPECT_EQ(varelta::testing::storedRecording(other->uid()), QByteArray("other recording")) << "rolled back";
}

TEST_F(ADMOperations, RemovingA60MegabyteRecordingShrinksTheFileByAsMuch) {
    auto sermon = item("S", 5, "Sermon 5");
    varelta::testing::storeRecording(sermon, data::Blob(std::string(60 * 1024 * 1024, 'x')));
    const QString path = adm->databasePath();
    // The stored bytes reach the file itself once its log is copied back.
    ASSERT_TRUE(ADM::SMan().checkpointNow());
    // Taken after the checkpoint; before it, much of the 60 MiB could still be in the log and the
    // file would look too small.
    const qint64 before = QFileInfo(path).size();
    ASSERT_GT(before, 60 * 1024 * 1024);
    ASSERT_TRUE(adm->resetEmpThree(sermon));
    // The room comes back off this thread; meanwhile the program's own writes go on.
    adm->setParamValue(ADM::CONTINUOUS_PLAY, "TRUE");
    EXPECT_EQ(adm->getParamValue(ADM::CONTINUOUS_PLAY), "TRUE");
    // The size is meaningful only once the background work has ended.
    ASSERT_TRUE(adm->vacuum().wait(10000)) << "the vacuum never ended";
    const qint64 after = QFileInfo(path).size();
    // At least 57 of the 60 MiB must come back. The margin leaves room for pages that stay in use.
    EXPECT_GE(before - after, 57 * 1024 * 1024) << before << " -> " << after;
    // SQLite answers this check with the single row "ok" when it finds no damage.
    EXPECT_EQ(ADM::DMan().executeSQL("PRAGMA integrity_check").resultObject()->get("integrity_check").toString(), "ok");
}

// "Remove all" and "Remove all played": many items in one step, the held entities in step with it.
TEST_F(ADMOperations, RemovingSeveralRecordingsKeepsTheOthersAndThePlayedMark) {
    std::vector<std::shared_ptr<EmpThree>> items;
    for (int seq = 1; seq <= 4; ++seq) {
        items.push_back(item("L", seq, "Letter " + std::to_string(seq)));
        // The lengths run from 1,500,001 to 1,500,004 and the fill letters from b to e, so a sum
        // of sizes tells which recordings are left.
        varelta::testing::storeRecording(items.back(), data::Blob(std::string(1'500'000 + seq, 'a' + seq)));
    }
    adm->setPlayedThrough(items[1]->uid(), true);
    adm->setPlayedThrough(items[3]->uid(), true);
    // Marked and then unmarked again, which leaves items[1] as the one played item.
    adm->setPlayedThrough(items[3]->uid(), false);
    std::vector<std::string> played;
    for (const auto& stored : adm->storedRecordings()) {
        EXPECT_TRUE(stored.complete);
        if (stored.playedThrough)
            played.push_back(stored.uid);
    }
    ASSERT_EQ(played, std::vector<std::string>{items[1]->uid()});

    // One played and one unplayed item go together: the removal follows the uids it is given,
    // whatever the mark says.
    ASSERT_TRUE(adm->removeRecordings({items[0]->uid(), items[1]->uid()}));
    EXPECT_FALSE(items[0]->hasFile()) << "the entity held here follows";
    EXPECT_FALSE(items[1]->hasFile());
    EXPECT_TRUE(items[2]->hasFile());
    const auto left = adm->storedRecordings();
    ASSERT_EQ(left.size(), 2u);
    // The sum, 3,000,007, is compared because the order of storedRecordings is not relied on here.
    EXPECT_EQ(left[0].bytes + left[1].bytes, 1'500'003 + 1'500'004);
    EXPECT_EQ(adm->recordingsSize(), 1'500'003 + 1'500'004);
    // The pieces themselves are deleted in the background, so they are counted after the wait.
    // Each of the two remaining recordings has two pieces, which makes four.
    ASSERT_TRUE(adm->vacuum().wait(10000));
    EXPECT_EQ(ADM::DMan().executeSQL("SELECT COUNT(*) AS n FROM recordingPiece").resultObject()->get("n").toInteger(), 4)
        << "only the pieces of the two removed went";

    ADM::DMan().executeSQL("DROP TABLE empThree");
    EXPECT_FALSE(adm->removeRecordings({items[2]->uid(), items[3]->uid()})) << "a failed statement";
    EXPECT_EQ(adm->storedRecordings().size(), 2u) << "rolled back";
}

// The room of a removal that the program's end cut short is given back at the next start.
TEST_F(ADMOperations, ARemovalCutShortByTheEndGoesOnAtTheNextStart) {
    auto sermon = item("S", 6, "Sermon 6");
    varelta::testing::storeRecording(sermon, data::Blob(std::string(20 * 1024 * 1024, 'y')));
    const QString path = adm->databasePath();
    ASSERT_TRUE(ADM::SMan().checkpointNow());
    const qint64 before = QFileInfo(path).size();
    ASSERT_TRUE(adm->resetEmpThree(sermon));
    // The size counts as zero before the pieces are gone from the file; freeing the room is a
    // separate, later step.
    EXPECT_EQ(adm->recordingsSize(), 0) << "removed at once for the program";
    // The end comes before the background work is done: it stops after its current step.
    ADM::releaseInstance();
    {
        // Opened directly through SQLite, as no ADM instance exists at this point. The block
        // closes the connection before the next start.
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        // A piece whose et_id belongs to no item stands for the leftovers of an interrupted
        // removal. It gives the next start something to clear even if the background work had
        // already finished.
        db.exec("INSERT INTO recordingPiece (et_id, offset, bytes) VALUES ('gone', 0, zeroblob(1000000))");
    }
    // The old pointer became invalid with the release. This start finds the same file again and
    // takes up the pending removal.
    adm = &startEmpty();
    ASSERT_TRUE(adm->vacuum().wait(10000));
    SQLite::Database db(path.toStdString());
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM recordingPiece").getInt(), 0) << "no piece without its recording";
    // 19 of the 20 MiB must be gone compared with the size before the removal, although another
    // 1,000,000 bytes were added in between.
    EXPECT_GE(before - QFileInfo(path).size(), 19 * 1024 * 1024);
}

TEST_F(ADMOperations, SwapSequencesExchangesTwoPlacesInOneStep) {
    auto list = playlist("Mine");
    auto a = entry(list, item("S", 1, "a"), 3);
    auto b = entry(list, item("S", 2, "b"), 4);
    auto c = entry(list, item("S", 3, "c"), 5);
    auto otherList = playlist("Other");
    // Has place 4 like `b`, but in another playlist, so an exchange that went by place alone would
    // move it too.
    entry(otherList, item("S", 4, "d"), 4);

    // a goes from 3 to 4 and b from 4 to 3. Two entries of a playlist cannot share a place even
    // for a moment, so the exchange passes through -1.
    EXPECT_TRUE(adm->swapSequences(*a, *b));
    EXPECT_EQ(seqsOf(list), (std::map<std::string, int>{{"a", 4}, {"b", 3}, {"c", 5}}));
    EXPECT_EQ(seqsOf(otherList), (std::map<std::string, int>{{"d", 4}}));
    // The places are taken from the objects, so they have to be read again before another exchange
    // of the same two entries.
    EXPECT_EQ(a->seq(), 3) << "the objects keep their old places";
    EXPECT_EQ(b->seq(), 4);

    // A stale object whose place is taken by another entry: the second step fails and nothing of the
    // exchange remains, above all no entry left at -1.
    auto stale = std::make_shared<PlayItem>();
    // Never inserted: it names a's row by uid and claims place 5. The exchange below would move b
    // to 5, where c already is.
    stale->setUid(a->uid());
    stale->setSeq(5);
    EXPECT_FALSE(adm->swapSequences(*b, *stale));
    EXPECT_EQ(seqsOf(list), (std::map<std::string, int>{{"a", 4}, {"b", 3}, {"c", 5}}));

    // The exchange left no transaction open: later writes go through.
    adm->setParamValue("AFTER", "1");
    EXPECT_EQ(adm->getParamValue("AFTER"), "1");
}

TEST_F(ADMOperations, TheSameItemTwiceInOnePlaylistIsRefused) {
    auto list = playlist("Mine");
    auto sermon = item("S", 1, "a");
    entry(list, sermon, 1);
    auto again = std::make_shared<PlayItem>();
    again->setPlayHead(list);
    again->setEmpThree(sermon);
    // Place 2 is free, so the refusal can come only from the pair of playlist and item.
    again->setSeq(2);
    int faultId = 0;
    // The insert helper is not used here because it would treat the expected fault as a test
    // failure.
    data::Responder r{.result = {},
                      .fault = [&](const data::Fault& f, const data::Value&) { faultId = f.errorId(); }};
    ADM::DMan().insert(again, &r);
    EXPECT_EQ(faultId, data::DbError::COLUMN_NOT_UNIQUE);
}

TEST_F(ADMOperations, DeletingAPlaylistDeletesItsEntries) {
    auto mine = playlist("Mine");
    auto other = playlist("Other");
    auto sermon = item("S", 1, "a");
    entry(mine, sermon, 1);
    entry(mine, item("S", 2, "b"), 2);
    entry(other, sermon, 1);
    bool removed = false;
    // Without a fault handler a failed removal leaves `removed` false, and the assertion below
    // stops the test.
    data::Responder r{.result = [&](const data::Value& v, const data::Value&) { removed = v.asBool(); }};
    ADM::DMan().remove(mine, &r);
    ASSERT_TRUE(removed);
    // Of three entries the two in "Mine" go. The item they share with "Other" is still in place
    // there.
    EXPECT_EQ(ADM::DMan().executeSQL("SELECT COUNT(*) FROM playItem").count(), 1);
    EXPECT_EQ(seqsOf(other), (std::map<std::string, int>{{"a", 1}}));
}

TEST_F(ADMOperations, GetListSortsBySeqThenNameIgnoringCase) {
    item("S", 2, "b");
    item("S", 1, "B", 2);
    item("S", 1, "a");
    item("S", 1, "C", 3);
    // The rows with number 1 come first, sorted a, B, C by name; b has number 2 and follows,
    // although it was inserted first.
    EXPECT_EQ(namesOf(list(EmpThree::entityClass(), "seq,name")),
              (std::vector<std::string>{"a", "B", "C", "b"}));
    // Case-insensitive: a case-sensitive order would put "B" and "C" before "a".
    EXPECT_EQ(namesOf(list(EmpThree::entityClass(), "name")).front(), "a");
    // An empty sort text is allowed and still gives every row; the order is not checked.
    EXPECT_EQ(list(EmpThree::entityClass(), "").size(), 4u);
}

TEST_F(ADMOperations, GetListSortsNumberPropertiesByValueAndTextIgnoringCase) {
    // Sorted as text, 10, 100 and 101 would come before 2, so this mix shows whether the numbers
    // are compared by value.
    for (int seq : {100, 2, 10, 1, 101, 9, 20})
        item("S", seq, "n" + std::to_string(seq));
    std::vector<int> seqs;
    for (const auto& e : list(EmpThree::entityClass(), "seq"))
        seqs.push_back(std::static_pointer_cast<EmpThree>(e)->seq());
    EXPECT_EQ(seqs, (std::vector<int>{1, 2, 9, 10, 20, 100, 101}));
    // Parts are numbers too: within a number they come 1, 2, 10.
    for (int part : {10, 2})
        item("L", 5, "part " + std::to_string(part), part);
    item("L", 5, "part 1", 1);
    // Type L sorts before S, which puts the three letters at the front. Part 10 was inserted
    // first, so insertion order would not pass.
    const auto byTypeThenPart = namesOf(list(EmpThree::entityClass(), "type,part"));
    ASSERT_GE(byTypeThenPart.size(), 3u);
    // The comparison stops after three, because the remaining items have the same type and part
    // and no fixed order among them.
    EXPECT_EQ(std::vector<std::string>(byTypeThenPart.begin(), byTypeThenPart.begin() + 3),
              (std::vector<std::string>{"part 1", "part 2", "part 10"}));
}

TEST_F(ADMOperations, GetListRestrictsToTheFirstParentOfEachReferencedClass) {
    auto mine = playlist("Mine");
    auto other = playlist("Other");
    auto x = item("S", 1, "x");
    auto y = item("S", 2, "y");
    auto z = item("S", 3, "z");
    // x is in both playlists at place 2, so it can serve later as a parent that matches entries of
    // two lists.
    entry(mine, x, 2);
    entry(mine, y, 1);
    entry(other, z, 1);
    entry(other, x, 2);

    // Gives "playlist:item" for each entry in order of place, so one comparison covers the
    // restriction, the sort and both references.
    auto seqOrder = [&](const std::vector<data::EntityPtr>& parents) {
        std::vector<std::string> out;
        for (const auto& e : list(PlayItem::entityClass(), "seq", parents)) {
            // Here both references must be filled, since they are followed without a check for
            // null.
            auto i = std::static_pointer_cast<PlayItem>(e);
            out.push_back(i->playHead()->name() + ":" + i->empThree()->name());
        }
        return out;
    };
    EXPECT_EQ(seqOrder({mine}), (std::vector<std::string>{"Mine:y", "Mine:x"}));
    EXPECT_EQ(seqOrder({other, mine}), (std::vector<std::string>{"Other:z", "Other:x"}))
        << "only the first counts";
    // PlayItem has no reference to SysParam, so this parent must be skipped, neither restricting
    // the list nor causing a fault.
    auto setting = std::make_shared<SysParam>();
    EXPECT_EQ(seqOrder({setting}).size(), 4u) << "a parent of an unreferenced class adds nothing";
    // The setting ahead of it does not use up the choice: `mine` is still the first PlayHead.
    EXPECT_EQ(seqOrder({setting, mine}), (std::vector<std::string>{"Mine:y", "Mine:x"}));
    // Both references restricted at once.
    EXPECT_EQ(seqOrder({x, other}), (std::vector<std::string>{"Other:x"}));
}

TEST_F(ADMOperations, ExecuteSQLHandsRowsOrTheFault) {
    item("Y", 40, "Saying 40");
    std::string got, fault;
    // Rows arrive as a list of records, read here by column name.
    adm->executeSQL("SELECT name FROM empThree", {.result = [&](const data::Value& v, const data::Value&) {
                        got = v.asList().at(0).asRecord()->get("name").toString();
                    }});
    EXPECT_EQ(got, "Saying 40");
    // An incomplete statement. The id is kept as text, so an empty string would show that no fault
    // was delivered.
    adm->executeSQL("SELECT FROM", {.result = {}, .fault = [&](const data::Fault& f, const data::Value&) {
                                        fault = std::to_string(f.errorId());
                                    }});
    EXPECT_EQ(fault, "2003");
}

TEST_F(ADMOperations, DownloadHostComesFromOptionSettingOrDefault) {
    EXPECT_EQ(adm->downloadHost(), ADM::DEFAULT_DOWNLOAD_HOST);
    EXPECT_EQ(adm->downloadUrl("abc-1_x"),
              QString(ADM::DEFAULT_DOWNLOAD_HOST) + "/uc?export=download&id=abc-1_x");

    struct Case {
        const char* stored;
        QString expected;
    };
    // A trailing slash and outer spaces are dropped, and a host without a scheme gets https.
    // Another scheme, a path or an empty text makes the setting unusable, and the default applies.
    const std::vector<Case> cases = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"https://media.example.org/", "https://media.example.org"},
        {"  media.example.org  ", "https://media.example.org"},
        {"ftp://media.example.org", ADM::DEFAULT_DOWNLOAD_HOST},
        {"https://host/with/path", ADM::DEFAULT_DOWNLOAD_HOST},
        {"", ADM::DEFAULT_DOWNLOAD_HOST},
    };
    for (const auto& c : cases) {
        adm->setParamValue(ADM::DOWNLOAD_HOST, c.stored);
        EXPECT_EQ(adm->downloadHost(), c.expected) << c.stored;
    }

    adm->setParamValue(ADM::DOWNLOAD_HOST, "https://stored.example.org");
    // Set after the table of cases, because the option takes precedence and would hide the stored
    // values tested there.
    LaunchOptions::setDownloadHost("http://127.0.0.1:9");
    EXPECT_EQ(adm->downloadHost(), "http://127.0.0.1:9") << "the launch option wins";
    EXPECT_EQ(adm->downloadUrl("id"), "http://127.0.0.1:9/uc?export=download&id=id");
    EXPECT_EQ(adm->getParamValue(ADM::DOWNLOAD_HOST), "https://stored.example.org") << "and is not stored";
}

TEST_F(ADMOperations, DownloadUrlCarriesTheIdAsOneQueryValue) {
    LaunchOptions::setDownloadHost("http://127.0.0.1:9");
    const QString base = "http://127.0.0.1:9/uc?export=download&id=";
    struct Case {
        std::string id;
        QString expected;
    };
    // Within an id, & or = would start another parameter and # would end the query, so they are
    // percent-encoded. The % itself becomes %25, and the last id, one letter in UTF-8, gives one
    // escape for each of its two bytes.
    const std::vector<Case> cases = {
        {"S-7-2", base + "S-7-2"},
        {"aZ09-_", base + "aZ09-_"},
        {"a&export=view", base + "a%26export%3Dview"},
        {"x#frag", base + "x%23frag"},
        {"@evil.example/", base + "%40evil.example%2F"},
        {"a b%", base + "a%20b%25"},
        {"\xC3\xA9", base + "%C3%A9"},
    };
    for (const auto& c : cases) {
        const QString url = adm->downloadUrl(c.id);
        EXPECT_EQ(url, c.expected) << c.id;
        const QUrl parsed(url);
        EXPECT_EQ(parsed.host(), "127.0.0.1") << c.id;
        // Decoding the parameter must give back the exact id, which shows that nothing spilled
        // into another part of the address.
        EXPECT_EQ(QUrlQuery(parsed).queryItemValue("id", QUrl::FullyDecoded), QString::fromStdString(c.id))
            << c.id;
    }
}

TEST_F(ADMOperations, ProbeAddressIsItsSettingOrTheDownloadHost) {
    // Gives the fallback a value of its own, so it cannot be confused with the default host.
    LaunchOptions::setDownloadHost("http://127.0.0.1:9");
    EXPECT_EQ(adm->probeAddress(), "http://127.0.0.1:9");
    struct Case {
        const char* stored;
        QString expected;
    };
    // Unlike the download host, a probe address may have a path, and it is kept. Outer spaces are
    // dropped; another scheme, text that is no address, or an empty value leads back to the
    // download host.
    const std::vector<Case> cases = {
        {"http://127.0.0.1:7/ping", "http://127.0.0.1:7/ping"},
        {" https://probe.example.org ", "https://probe.example.org"},
        {"ftp://probe.example.org", "http://127.0.0.1:9"},
        {"no address", "http://127.0.0.1:9"},
        {"", "http://127.0.0.1:9"},
    };
    for (const auto& c : cases) {
        adm->setParamValue(ADM::PROBE_ADDRESS, c.stored);
        EXPECT_EQ(adm->probeAddress(), c.expected) << c.stored;
    }
}
