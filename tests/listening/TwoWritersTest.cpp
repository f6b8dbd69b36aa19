#include "listening/Downloader.h"

#include "support/RecordingHost.h"
#include "support/StoredPieces.h"
#include "support/TempCatalogue.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace varelta;

namespace {

// One download of the item, restarting after each interruption as the play screen does.
struct OneDownload {
    std::unique_ptr<Downloader> downloader;
    bool complete = false;
    QString failure;
    int interruptions = 0;
    bool ended() const { return complete || !failure.isEmpty(); }
};

} // namespace

// Two downloads of one recording at once, as two copies of the program on one library would run
// them: each has a writer and a connection of its own on the same file. Whatever order their pieces
// reach the file in, it never holds both bodies one after the other or in turns: a piece lands only
// where its writer expects the stored bytes to end, so the other's fails and that download goes on
// from what is stored. At the end the recording is the served body, once, marked complete.
TEST(TwoWriters, TwoDownloadsOfOneRecordingStoreItOnceWholeOrNotAsComplete) {
    struct Case {
        const char* name;
        qint64 secondAfter; // bytes the first has stored when the second starts
    };
    const std::vector<Case> cases = {
        {"both at once", 0},
        {"the second once the first has a piece stored", 1'000'000},
        {"the second once the first has most of it", 2'500'000},
    };
    auto server = varelta::testing::startRecordingServer(3'000'000);
    // Slow enough that the two bodies arrive side by side.
    server->setFaults({.bytesPerSecond = 2'000'000});
    const recordings::Recording* recording = server->library().find("S-1-1");
    ASSERT_NE(recording, nullptr);
    const QByteArray served = recording->bytes();
    varelta::testing::TempCatalogue catalogue;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto item = varelta::testing::TempCatalogue::item("S", ++n, "S-1-1");
        std::array<OneDownload, 2> runs;
        for (OneDownload& run : runs) {
            run.downloader = std::make_unique<Downloader>(server->urlFor("S-1-1"), server->address());
            Downloader* d = run.downloader.get();
            d->setRetryDelays(10, 40);
            d->setItem(item);
            QObject::connect(d, &Downloader::downloadInterrupted, [d, &run] {
                ++run.interruptions;
                d->load();
            });
            QObject::connect(d, &Downloader::downloadComplete, [&run] { run.complete = true; });
            QObject::connect(d, &Downloader::downloadFailed, [&run](const QString& text) { run.failure = text; });
        }
        runs[0].downloader->load();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ADM::instance().recordingState(item->uid()).stored >= c.secondAfter; },
                                    20000));
        runs[1].downloader->load();
        ASSERT_TRUE(QTest::qWaitFor([&] { return runs[0].ended() && runs[1].ended(); }, 60000))
            << "stored " << ADM::instance().recordingState(item->uid()).stored;
        // Both are let go before the file is read: every piece either gave is written or failed.
        runs = {};

        SQLite::Database db(catalogue.databasePath().toStdString(), SQLite::OPEN_READONLY);
        const varelta::testing::StoredItem stored = varelta::testing::readStoredItem(db, item->uid());
        SQLite::Statement head(db, "SELECT complete, expected FROM recording WHERE et_id = ?");
        head.bind(1, item->uid());
        ASSERT_TRUE(head.executeStep());
        const bool complete = head.getColumn(0).getInt() == 1;
        EXPECT_LE(stored.bytes.size(), served.size()) << "more than one body stored";
        EXPECT_TRUE(served.startsWith(stored.bytes)) << "the served bytes, once and in order";
        if (complete || stored.hasFile) {
            EXPECT_TRUE(complete && stored.hasFile);
            EXPECT_EQ(head.getColumn(1).getInt64(), served.size());
            EXPECT_TRUE(stored.bytes == served) << "marked complete without the whole body";
        }
        // Both went on until the recording was stored; neither gave up.
        EXPECT_TRUE(complete);
        EXPECT_TRUE(stored.bytes == served);
    }
}
