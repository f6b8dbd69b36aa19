#include "listening/Downloader.h"

#include "platform/FileSystem.h"
#include "support/RecordingHost.h"
#include "support/StoredRecordings.h"
#include "support/TempCatalogue.h"

#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

// A download that ends without a recording drops what it stored of it: the room of those pieces goes
// back to the volume at once, not at the next start's vacuum.

using namespace varelta;
using recordings::ServerFaults;

namespace {

constexpr qint64 MB = 1 << 20;

std::int64_t freePages() {
    const auto row = ADM::DMan().executeSQL("PRAGMA freelist_count").resultObject();
    return row ? row->get("freelist_count").toInteger().value_or(-1) : -1;
}

} // namespace

TEST(DownloaderRoom, WhatARefusedOrFailedBodyStoredGivesItsRoomBackWithoutARestart) {
    struct Case {
        const char* name;
        ServerFaults faults;
        qint64 storedBefore; // bytes an earlier attempt left, whose next request asks for the rest
        qint64 freeBytes;    // the volume's free space; -1: as it is
        QString failure;
    };
    const std::vector<Case> cases = {
        {"a body without a length that outgrows the room", {.endlessBytes = 40 * MB}, 0, 20 * MB,
         "Not enough storage space: the recording is larger than the 20 MB that are free."},
        {"the server no longer has a recording stored in part", {.status = 410}, 15 * MB, -1,
         "This recording is not on the server."},
        {"a web page in place of the rest of a recording", {.htmlPage = true}, 15 * MB, -1,
         "The server did not send a recording."},
    };
    const auto server = varelta::testing::startRecordingServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file of its own: no case finds the room another left.
        varelta::testing::TempCatalogue catalogue;
        const QString path = catalogue.databasePath();
        server->setFaults(c.faults);
        const auto item = varelta::testing::TempCatalogue::item("S", 1, "S-1-1");
        ADM& adm = ADM::instance();
        ASSERT_TRUE(adm.vacuum().wait(20000));
        ASSERT_TRUE(ADM::SMan().checkpointNow());
        const qint64 before = QFileInfo(path).size();
        if (c.storedBefore > 0) {
            ASSERT_TRUE(adm.restartRecording(item->uid(), c.storedBefore + MB, "\"an earlier version\""));
            for (qint64 at = 0; at < c.storedBefore; at += MB)
                ASSERT_TRUE(adm.appendRecording(item->uid(), data::Blob(std::string(MB, 'p'))));
        }
        if (c.freeBytes >= 0)
            FileSystem::setSpaceProbe([free = c.freeBytes](const QString&) -> std::optional<FileSystem::Space> {
                return FileSystem::Space{qint64(1) << 40, free};
            });
        Downloader downloader(server->urlFor("S-1-1"), server->address());
        downloader.setItem(item);
        downloader.setRetryDelays(10, 40);
        QStringList failures;
        QObject::connect(&downloader, &Downloader::downloadFailed, [&](const QString& text) { failures << text; });
        QObject::connect(&downloader, &Downloader::downloadInterrupted, [&] { downloader.load(); });
        downloader.load();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 30000));
        FileSystem::setSpaceProbe({});
        EXPECT_EQ(failures, QStringList{c.failure});
        EXPECT_TRUE(varelta::testing::storedRecording(item->uid()).isEmpty()) << "nothing of it is kept";

        // Without a restart: what the program runs by itself meanwhile is all there is.
        ASSERT_TRUE(adm.vacuum().wait(20000));
        EXPECT_EQ(freePages(), 0) << "the dropped pieces' pages are still in the file";
        ASSERT_TRUE(ADM::SMan().checkpointNow());
        EXPECT_LT(QFileInfo(path).size() - before, 2 * MB) << before << " -> " << QFileInfo(path).size();
    }
}
