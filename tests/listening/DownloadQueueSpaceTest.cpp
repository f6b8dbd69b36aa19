#include "listening/DownloadQueue.h"

#include "platform/FileSystem.h"
#include "support/RecordingHost.h"
#include "support/StoredRecordings.h"
#include "support/TempCatalogue.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

// The queue after the volume ran short: it goes on by itself once there is room again, with the
// item that found too little room, and leaves alone what failed for another reason.

using namespace varelta;
using recordings::LoggedRequest;
using recordings::RecordingServer;
using recordings::ServerFaults;
using Status = DownloadQueue::Status;

namespace {

constexpr qint64 MB = 1 << 20;
// Short, so a test need not wait for the real interval; each test says where it takes another.
constexpr int LOOK_MS = 50;

class DownloadQueueSpaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = varelta::testing::startRecordingServer(150'000);
        ADM::instance().setParamValue(ADM::DOWNLOAD_HOST, server->address().toStdString());
    }
    void TearDown() override { FileSystem::setSpaceProbe({}); }

    std::vector<std::string> items(const QStringList& ids) {
        std::vector<std::string> uids;
        for (const QString& id : ids) {
            auto e = varelta::testing::TempCatalogue::item("S", ++seq, id.toStdString());
            e->setDownload(id.toStdString());
            ADM::DMan().update(e);
            uids.push_back(e->uid());
        }
        return uids;
    }
    // The GET requests of each recording (an unknown id under ""), in order.
    std::map<QString, QList<LoggedRequest>> gets() const {
        std::map<QString, QList<LoggedRequest>> byId;
        for (const LoggedRequest& r : server->requests())
            if (r.method == "GET")
                byId[r.id] << r;
        return byId;
    }
    int getsOf(const QString& id) const {
        const auto all = gets();
        return all.count(id) ? int(all.at(id).size()) : 0;
    }
    static bool idle(const DownloadQueue& queue) {
        for (const auto& e : queue.entries())
            if (e.status != Status::Failed)
                return false;
        return true;
    }
    // What the data folder's volume has free, as every space check of the program reads it.
    static void setFree(qint64 bytes) {
        FileSystem::setSpaceProbe([bytes](const QString&) -> std::optional<FileSystem::Space> {
            return FileSystem::Space{qint64(1) << 40, bytes};
        });
    }
    static bool storedAsServed(const std::string& uid, const recordings::Recording* recording) {
        return ADM::instance().getEmpThree(uid)->hasFile() &&
               varelta::testing::storedRecording(uid) == recording->bytes();
    }

    varelta::testing::TempCatalogue catalogue;
    std::unique_ptr<RecordingServer> server;
    int seq = 0;
};

} // namespace

// The item at the head finds too little room, and the volume is full behind it: the queue pauses.
// Once room comes back nobody resumes or tries anything again by hand, and still every item ends
// stored, the one that hit the wall too; the one the server does not have stays failed, asked once.
TEST_F(DownloadQueueSpaceTest, AFullVolumeFreedWhilePausedFinishesByItselfWithTheItemThatHitTheWall) {
    struct Case {
        const char* name;
        ServerFaults wall; // the first request of the item that hits the wall
        int wallRequests;  // of that item, the one refused included
    };
    const std::vector<Case> cases = {
        {"a length larger than the room", {.lengthDelta = 70 * MB, .times = 1}, 2},
        // Stored up to the room, then refused, and its pieces dropped.
        {"a body without a length that outgrows the room", {.times = 1, .endlessBytes = 60 * MB}, 2},
    };
    const QStringList ids = server->library().ids().mid(0, 3);
    ASSERT_EQ(ids.size(), 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->clearLog();
        setFree(50 * MB); // just enough for an item to start
        const QString missing = QStringLiteral("no-such-recording");
        const std::vector<std::string> uids = items({missing, ids[0], ids[1], ids[2]});
        const std::string wall = uids[1];
        DownloadQueue queue;
        queue.setRoomCheckInterval(LOOK_MS);
        queue.setRetryDelays(10, 20);
        QSignalSpy paused(&queue, &DownloadQueue::pausedChanged);
        QObject::connect(&queue, &DownloadQueue::failed, [&](const QString& uid) {
            // What the refused item took is gone, and so is the rest of the room meanwhile.
            if (uid.toStdString() == wall)
                setFree(10 * MB);
        });
        // Faults counted from here: the missing item's 404 takes no turn.
        server->setFaults(c.wall);
        queue.enqueue(uids);

        ASSERT_TRUE(QTest::qWaitFor([&] { return queue.isPaused(); }, 60000)) << "the volume ran full";
        EXPECT_EQ(queue.pauseReason(), "Not enough storage space.");
        EXPECT_EQ(queue.status(uids[0]), Status::Failed);
        EXPECT_EQ(queue.status(wall), Status::Failed);
        EXPECT_TRUE(queue.entry(wall).failure.startsWith("Not enough storage space: the recording "))
            << queue.entry(wall).failure.toStdString();
        EXPECT_EQ(queue.status(uids[2]), Status::Queued);
        EXPECT_EQ(queue.status(uids[3]), Status::Queued);
        // Several looks at the free space, which is still short.
        QTest::qWait(8 * LOOK_MS);
        EXPECT_TRUE(queue.isPaused());
        EXPECT_EQ(queue.status(wall), Status::Failed) << "not tried again without room";
        EXPECT_EQ(getsOf(ids[0]), 1);
        EXPECT_EQ(getsOf(ids[1]), 0);

        setFree(1000 * MB); // the listener made room, elsewhere on the volume
        ASSERT_TRUE(QTest::qWaitFor([&] { return idle(queue); }, 60000)) << "the queue did not go on by itself";
        EXPECT_FALSE(queue.isPaused());
        EXPECT_EQ(paused.size(), 2);
        for (int i = 1; i < 4; ++i) {
            SCOPED_TRACE(ids[i - 1].toStdString());
            EXPECT_EQ(queue.status(uids[i]), Status::None);
            EXPECT_TRUE(storedAsServed(uids[i], server->library().find(ids[i - 1]))) << "byte for byte";
        }
        EXPECT_EQ(getsOf(ids[0]), c.wallRequests);
        EXPECT_EQ(queue.entry(uids[0]).failure, "This recording is not on the server.");
        EXPECT_EQ(getsOf(QString()), 1) << "a failure of another kind is not tried again";
        EXPECT_EQ(ADM::instance().downloadQueue(),
                  (std::vector<DownloadQueueStore::Item>{{uids[0], "This recording is not on the server."}}));
    }
}

// The room comes from a removal in the program: its room is back once the vacuum is done, and the
// queue hears of it then, though its next look at the free space would be an hour away.
TEST_F(DownloadQueueSpaceTest, ARemovalWhoseRoomIsGivenBackResumesTheQueueAtOnce) {
    auto ballast = varelta::testing::TempCatalogue::item("S", ++seq, "ballast");
    varelta::testing::storeRecording(ballast, data::Blob(std::string(40 * MB, 'b')));
    ASSERT_TRUE(ADM::SMan().checkpointNow());
    // The volume's free space goes up and down with the database file, as on a full card.
    const QString path = catalogue.databasePath();
    const qint64 room = QFileInfo(path).size() + 20 * MB;
    FileSystem::setSpaceProbe([path, room](const QString&) -> std::optional<FileSystem::Space> {
        return FileSystem::Space{qint64(1) << 40, room - QFileInfo(path).size()};
    });
    const QStringList ids = server->library().ids().mid(0, 2);
    const std::vector<std::string> uids = items(ids);
    DownloadQueue queue;
    queue.setRoomCheckInterval(3'600'000);
    queue.enqueue(uids);
    ASSERT_TRUE(queue.isPaused());
    QTest::qWait(100);
    EXPECT_TRUE(queue.isPaused());

    ASSERT_TRUE(ADM::instance().removeRecordings({ballast->uid()}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(queue); }, 30000)) << "the removal's room went unnoticed";
    EXPECT_FALSE(queue.isPaused());
    for (std::size_t i = 0; i < uids.size(); ++i)
        EXPECT_TRUE(storedAsServed(uids[i], server->library().find(ids[int(i)])));
}

// The one test on the real interval: with no removal to hear of, a look at the free space finds the
// room within ROOM_CHECK_MS.
TEST_F(DownloadQueueSpaceTest, OnTheRealIntervalThePausedQueueFindsTheRoomByItself) {
    setFree(10 * MB);
    const QString id = server->library().ids().front();
    const std::vector<std::string> uids = items({id});
    DownloadQueue queue;
    queue.enqueue(uids);
    ASSERT_TRUE(queue.isPaused());
    setFree(1000 * MB);
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(queue); }, 2 * DownloadQueue::ROOM_CHECK_MS + 10000));
    EXPECT_FALSE(queue.isPaused());
    EXPECT_TRUE(storedAsServed(uids[0], server->library().find(id)));
}

// A failure stored by an earlier run is known by its words: one for want of room is tried again
// once there is room, and no other is.
TEST_F(DownloadQueueSpaceTest, AfterARestartWhatFailedForWantOfRoomIsTriedAgainOnceThereIsRoom) {
    struct Row {
        QString failure;
        bool triedAgain;
    };
    const std::vector<Row> rows = {
        {"Not enough storage space: the recording needs 12 MB more.", true},
        {"Not enough storage space: the recording is larger than the 3 MB that are free.", true},
        {"The recording could not be stored: the storage is full. It needs 1 MB more.", true},
        {"This recording is not on the server.", false},
        {"This recording is too large to be stored.", false},
        {"The recording could not be stored.", false},
        {"The server did not send a recording.", false},
        {"The server sends this recording round in circles.", false},
    };
    const QStringList ids = server->library().ids().mid(0, int(rows.size()));
    ASSERT_EQ(ids.size(), qsizetype(rows.size()));
    const std::vector<std::string> uids = items(ids);
    std::vector<DownloadQueueStore::Item> kept;
    for (std::size_t i = 0; i < rows.size(); ++i)
        kept.push_back({uids[i], rows[i].failure.toStdString()});
    ASSERT_TRUE(ADM::instance().storeDownloadQueue(kept));

    setFree(10 * MB);
    DownloadQueue queue;
    queue.setRoomCheckInterval(LOOK_MS);
    queue.restore();
    QTest::qWait(8 * LOOK_MS);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(queue.entry(uids[i]).failure, rows[i].failure) << "no room yet";
    EXPECT_TRUE(server->requests().isEmpty());

    setFree(1000 * MB);
    const auto staying = std::count_if(rows.begin(), rows.end(), [](const Row& r) { return !r.triedAgain; });
    // The ones tried again leave the queue once stored.
    ASSERT_TRUE(QTest::qWaitFor([&] { return qsizetype(queue.entries().size()) == staying; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(queue); }, 30000));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].failure.toStdString());
        if (rows[i].triedAgain) {
            EXPECT_EQ(queue.status(uids[i]), Status::None);
            EXPECT_TRUE(storedAsServed(uids[i], server->library().find(ids[int(i)])));
        } else {
            EXPECT_EQ(queue.entry(uids[i]).failure, rows[i].failure);
            EXPECT_EQ(getsOf(ids[int(i)]), 0);
        }
    }
}
