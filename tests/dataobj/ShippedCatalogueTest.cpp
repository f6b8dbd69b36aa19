// The catalogue database as it ships: the file embedded in the program.
#include "CatalogueSource.h"
#include "data/SQLManager.h"
#include "dataobj/entities/CatalogueClasses.h"
#include "dataobj/entities/EmpDetail.h"
#include "dataobj/entities/EmpThree.h"
#include "dataobj/entities/PlayHead.h"
#include "dataobj/entities/PlayItem.h"
#include "dataobj/entities/RecordingSources.h"
#include "dataobj/entities/SysParam.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <mpg123.h>

#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <set>

using namespace varelta;

namespace {

// Decodes an MP3 held in memory; the number of PCM bytes it gave (0 when it is no MP3 at all).
std::size_t decodedBytes(const void* data, std::size_t size) {
    // The whole buffer is fed at once and then drained. Only the amount of decoded output matters
    // to the callers, so the samples themselves are overwritten on each pass.
    mpg123_init();
    int err = MPG123_OK;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    if (!h)
        return 0;
    std::size_t total = 0;
    if (mpg123_open_feed(h) == MPG123_OK &&
        mpg123_feed(h, static_cast<const unsigned char*>(data), size) == MPG123_OK) {
        unsigned char buf[16384];
        for (;;) {
            std::size_t got = 0;
            int rc = mpg123_read(h, buf, sizeof buf, &got);
            // Added before the return code is looked at, so output delivered together with a final
            // status still counts.
            total += got;
            // The decoder reports a new format before the first samples, often with no bytes, so
            // that code must not end the loop. MPG123_OK with nothing decoded does end it, which
            // keeps the loop from spinning.
            if (rc == MPG123_NEW_FORMAT || (rc == MPG123_OK && got > 0))
                continue;
            break; // MPG123_NEED_MORE at the end of the bytes, or an error
        }
    }
    mpg123_delete(h);
    return total;
}

// SQLite can't open a path inside Qt's resources, so the embedded file is written once to a
// temporary folder and shared by the tests of this suite. The members are static because the
// suite's set-up runs before any test object exists.
class ShippedCatalogueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        QFile resource(QStringLiteral(":/com/orbekin/vr/dataobj/com.orbekin.vr.db"));
        ASSERT_TRUE(resource.open(QIODevice::ReadOnly)) << "the catalogue is not embedded";
        dir = new QTemporaryDir;
        path = dir->filePath("shipped.db").toStdString();
        QFile copy(QString::fromStdString(path));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        // The copy is flushed and closed when the QFile goes out of scope here, before a test
        // opens it.
        copy.write(resource.readAll());
    }
    static void TearDownTestSuite() {
        // Deleting the QTemporaryDir also removes the folder and the copy in it.
        delete dir;
        dir = nullptr;
    }
    static QTemporaryDir* dir;
    static std::string path;
};
QTemporaryDir* ShippedCatalogueTest::dir = nullptr;
std::string ShippedCatalogueTest::path;

} // namespace

TEST_F(ShippedCatalogueTest, PassesTheIntegrityCheckAndHasTheProgramsSchema) {
    SQLite::Database db(path);
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
    // Read where nothing can be written (a package's folder): a write-ahead log would need files
    // beside it. The program turns the log on in its own copy.
    EXPECT_EQ(db.execAndGet("PRAGMA journal_mode").getString(), "delete");
    EXPECT_EQ(db.execAndGet("PRAGMA page_size").getInt(), PAGE_BYTES);
    // The five, the resume checkpoint's (empty), the two of the recordings, the download queue's, the
    // one of what the catalogue knows of the recordings and the bookmarks'.
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'").getInt(), 11);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM resumePoint").getInt(), 0);
    for (const data::EntityClass* cls :
         {&EmpThree::entityClass(), &EmpDetail::entityClass(), &SysParam::entityClass(),
          &PlayHead::entityClass(), &PlayItem::entityClass()}) {
        SQLite::Statement q(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = :name");
        q.bind(":name", cls->TABLE_NAME);
        ASSERT_TRUE(q.executeStep()) << cls->TABLE_NAME;
        EXPECT_EQ(q.getColumn(0).getString(), data::SQLManager::createTableSQL(*cls));
    }
}

TEST_F(ShippedCatalogueTest, HoldsEveryItemOfTheSourceWithExactlyOneDetailRow) {
    const auto items = catalogue::readCatalogueFile(VARELTA_CATALOGUE_CSV);
    SQLite::Database db(path);
    SQLite::Statement q(db, "SELECT t.type, t.seq, t.part, t.name, t.title, t.download, "
                            "(SELECT COUNT(*) FROM empDetail d WHERE d.et_id = t.uid) FROM empThree t");
    std::map<std::string, std::vector<std::string>> stored;
    while (q.executeStep()) {
        // Builds the same form as the source item's key(), for example S-1-2 for type S, seq 1,
        // part 2.
        const std::string key =
            q.getColumn(0).getString() + "-" + q.getColumn(1).getString() + "-" + q.getColumn(2).getString();
        stored[key] = {q.getColumn(3).getString(), q.getColumn(4).getString(), q.getColumn(5).getString()};
        EXPECT_EQ(q.getColumn(6).getInt(), 1) << key;
    }
    // Equal counts together with the lookup of each source item below rule out extra items as well
    // as lacking ones.
    EXPECT_EQ(stored.size(), items.size());
    for (const auto& item : items) {
        auto it = stored.find(item.key());
        ASSERT_NE(it, stored.end()) << item.key();
        EXPECT_EQ(it->second, (std::vector<std::string>{item.name, item.title, item.download})) << item.key();
    }
    // Catches what the map hides. If 10 items were stored with one key twice, the map would still
    // hold 10 entries, but with one detail row per item there would be 11 details.
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM empDetail").getInt(), static_cast<int>(items.size()));
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM empDetail WHERE et_id NOT IN (SELECT uid FROM empThree)")
                  .getInt(),
              0);
}

// What the source knows of each recording reaches the shipped file, and the table an older library
// is brought up to date from, value for value.
TEST_F(ShippedCatalogueTest, KnowsTheLengthAndSha256OfEveryRecordingTheSourceKnows) {
    const auto items = catalogue::readCatalogueFile(VARELTA_CATALOGUE_CSV);
    std::map<std::string, std::pair<std::int64_t, std::string>> inSource, inFile, inTable;
    for (const auto& item : items)
        if (item.length > 0)
            inSource[item.key()] = {item.length, item.sha256};
    EXPECT_GE(inSource.size(), 700u) << "the source knows the served recordings";
    SQLite::Database db(path);
    SQLite::Statement q(db, "SELECT t.type || '-' || t.seq || '-' || t.part, s.length, s.sha256 "
                            "FROM recordingSource s JOIN empThree t ON t.uid = s.et_id");
    while (q.executeStep())
        inFile[q.getColumn(0).getString()] = {q.getColumn(1).getInt64(), q.getColumn(2).getString()};
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM recordingSource").getInt(), static_cast<int>(inFile.size()))
        << "no row without its item";
    EXPECT_TRUE(inFile == inSource);
    for (const auto& known : RecordingSources::known())
        inTable[std::string(known.type) + "-" + std::to_string(known.seq) + "-" +
                std::to_string(known.part)] = {known.length, known.sha256};
    EXPECT_TRUE(inTable == inSource);
}

TEST_F(ShippedCatalogueTest, EveryItemHasItsOwnDownloadId) {
    SQLite::Database db(path);
    // Needed beside the distinct count: COUNT(DISTINCT) skips NULL but takes an empty string as a
    // value, so a single empty id would pass the comparison below.
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM empThree WHERE download IS NULL OR download = ''").getInt(), 0);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(DISTINCT download) FROM empThree").getInt(),
              db.execAndGet("SELECT COUNT(*) FROM empThree").getInt());
}

TEST_F(ShippedCatalogueTest, HasFileIsTrueExactlyForItemsWhoseRecordingDecodes) {
    SQLite::Database db(path);
    SQLite::Statement q(db, "SELECT t.type || '-' || t.seq || '-' || t.part, t.hasFile, t.uid "
                            "FROM empThree t JOIN empDetail d ON d.et_id = t.uid");
    std::set<std::string> kindsWithSample;
    int withFile = 0;
    while (q.executeStep()) {
        const std::string key = q.getColumn(0).getString();
        const bool hasFile = SysParam::isParamValTrue(q.getColumn(1).getString());
        // The recording as the program reads it: its pieces in order, complete.
        std::string file;
        // An incomplete recording yields no rows, so its bytes stay empty and the item must then
        // be marked as having no file.
        SQLite::Statement pieces(db, "SELECT p.bytes FROM recordingPiece p JOIN recording r ON r.et_id = p.et_id "
                                     "WHERE p.et_id = ? AND r.complete = 1 ORDER BY p.offset");
        pieces.bind(1, q.getColumn(2).getString());
        while (pieces.executeStep())
            file.append(static_cast<const char*>(pieces.getColumn(0).getBlob()),
                        static_cast<std::size_t>(pieces.getColumn(0).getBytes()));
        const std::size_t pcm = file.empty() ? 0 : decodedBytes(file.data(), file.size());
        // Checked both ways: a mark without a decodable recording fails, and so does a decodable
        // recording without the mark.
        EXPECT_EQ(hasFile, pcm > 0) << key << ": hasFile " << hasFile << ", " << file.size()
                                    << " bytes stored, " << pcm << " decoded";
        if (hasFile) {
            ++withFile;
            // The key's first character is the item's type, so S-1-1 adds S to the set.
            kindsWithSample.insert(key.substr(0, 1));
            EXPECT_LT(file.size(), 100u * 1024) << key;
        }
    }
    // Without these two checks a catalogue with no recordings and no marks would pass the loop
    // above.
    EXPECT_GE(withFile, 3);
    EXPECT_EQ(kindsWithSample, (std::set<std::string>{"L", "S", "Y"}));
}

TEST(ShippedCatalogueDecoder, RejectsBytesThatAreNoRecording) {
    // The check above is only as good as this: garbage must not count as a recording.
    const std::string garbage(4096, 'x');
    EXPECT_EQ(decodedBytes(garbage.data(), garbage.size()), 0u);
    QFile sample(QString(VARELTA_SAMPLES_DIR) + "/S-1-1.mp3");
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray bytes = sample.readAll();
    // The other half of the proof: a real sample must give plenty of output, or a decoder that
    // returned 0 for everything would pass the garbage check.
    EXPECT_GT(decodedBytes(bytes.constData(), bytes.size()), 100000u);
}
