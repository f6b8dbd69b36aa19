#include "listening/DownloadQueue.h"

#include "listening/Downloader.h"
#include "platform/FileSystem.h"
#include "support/RecordingHost.h"
#include "support/StoredRecordings.h"
#include "support/TempCatalogue.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <map>

using namespace varelta;
using recordings::LoggedRequest;
using recordings::RecordingServer;
using Status = DownloadQueue::Status;

namespace {

// Holds back the closing checks, which run on the global thread pool: while it is shut, the pool's
// only thread waits in it.
class CheckGate {
public:
    // The old limit is read in the initializer because the body lowers it to 1. The semaphore
    // begins without permits, so the task blocks at once and tasks started after it wait in the
    // pool's queue.
    CheckGate() : _threads(QThreadPool::globalInstance()->maxThreadCount()) {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QThreadPool::globalInstance()->start([this] { _open.acquire(); });
    }
    // Also opens when a failed ASSERT leaves the test early; otherwise the pool would keep a
    // blocked thread and a limit of 1 for the tests that follow.
    ~CheckGate() { open(); }
    void open() {
        // The destructor calls this again after a test has opened the gate by hand; the flag lets
        // the release and the restored limit happen once.
        if (_opened)
            return;
        _opened = true;
        _open.release();
        QThreadPool::globalInstance()->setMaxThreadCount(_threads);
    }

private:
    // The pool's limit before the gate was shut, put back by open().
    int _threads;
    QSemaphore _open;
    bool _opened = false;
};

// GoogleTest builds a new fixture for each test, so catalogue, server and numbering start afresh.
// Members go in reverse order: the server is destroyed before the catalogue.
class DownloadQueueTest : public ::testing::Test {
protected:
    // The tests hand the queue nothing but uids, so the address comes from the DOWNLOAD_HOST
    // setting. It has to name this test's server before anything is enqueued.
    void SetUp() override {
        server = varelta::testing::startRecordingServer(150'000);
        ADM::instance().setParamValue(ADM::DOWNLOAD_HOST, server->address().toStdString());
    }
    // A probe is static and would outlive the test that set it, and its invented free space would
    // pause or fail later downloads.
    void TearDown() override { FileSystem::setSpaceProbe({}); }

    // A catalogue item whose recording the server has under `id` (or, for an unknown id, not).
    std::shared_ptr<EmpThree> item(const QString& id) {
        // The running number makes each call a new item, even for a server id used before.
        // update() writes the download id to the catalogue, where the queue can find it by uid.
        auto e = varelta::testing::TempCatalogue::item("S", ++seq, id.toStdString());
        e->setDownload(id.toStdString());
        ADM::DMan().update(e);
        return e;
    }
    // The uids come back in the order of the ids, so uids[i] belongs to ids[i] throughout the
    // tests.
    std::vector<std::string> items(const QStringList& ids) {
        std::vector<std::string> uids;
        for (const QString& id : ids)
            uids.push_back(item(id)->uid());
        return uids;
    }
    // The GET requests of each recording, in order.
    std::map<QString, QList<LoggedRequest>> gets() const {
        // A recording that was not asked for gets no key: count() gives 0 for it and at() throws.
        // Requests with another method are left out.
        std::map<QString, QList<LoggedRequest>> byId;
        for (const LoggedRequest& r : server->requests())
            if (r.method == "GET")
                byId[r.id] << r;
        return byId;
    }
    // Items whose body is being fetched, not those in their closing check.
    static int fetching(const DownloadQueue& queue) {
        int n = 0;
        // An entry keeps the status Downloading during its check, so counting by status alone
        // would give two while a check overlaps the next item's body.
        for (const auto& e : queue.entries())
            n += e.status == Status::Downloading && !e.checking;
        return n;
    }
    // True for an empty queue as well: stored and cancelled items leave it, failed ones stay.
    // Items held back by a pause are still Queued, so a paused queue with work left is not idle.
    static bool idle(const DownloadQueue& queue) {
        for (const auto& e : queue.entries())
            if (e.status != Status::Failed)
                return false;
        return true;
    }
    static void setFreeMegabytes(double mb) {
        // Megabytes are 1024 * 1024 bytes and fractions of a byte are cut off: 49.9 gives
        // 52,323,942 bytes and 50 gives 52,428,800. The path is ignored, so each folder reports
        // the same space.
        FileSystem::setSpaceProbe([mb](const QString&) -> std::optional<FileSystem::Space> {
            return FileSystem::Space{qint64(1) << 40, static_cast<qint64>(mb * 1048576.0)};
        });
    }
    // Read through ADM and not from the queue object: this is the list that restore() starts from
    // in a new queue.
    static std::vector<DownloadQueueStore::Item> storedQueue() { return ADM::instance().downloadQueue(); }

    varelta::testing::TempCatalogue catalogue;
    std::unique_ptr<RecordingServer> server;
    int seq = 0;
};

} // namespace

TEST_F(DownloadQueueTest, TwentyItemsDroppedTwiceAndOneMissingEndStoredOrFailedWithSpacedRetries) {
    const QStringList ids = server->library().ids().mid(0, 19);
    ASSERT_EQ(ids.size(), 19);
    qint64 shortest = std::numeric_limits<qint64>::max(), longest = 0;
    for (const QString& id : ids) {
        shortest = qMin(shortest, server->library().find(id)->length);
        longest = qMax(longest, server->library().find(id)->length);
    }
    // Every body is cut twice and the third attempt gets the rest. A resume asks again for the
    // last 64 KB stored; the second brings fewer new bytes than that, so the third asks for 32 KB.
    const qint64 drop = (longest + 65536 + 32768) / 3 + 1;
    ASSERT_LT(drop, 2 * 65536);
    ASSERT_GT(shortest, 2 * drop - 65536);
    server->setFaults({.dropAfter = drop});
    constexpr int FIRST_RETRY_MS = 100;

    QStringList all = ids;
    all.insert(7, QStringLiteral("no-such-recording"));
    const std::vector<std::string> uids = items(all);
    DownloadQueue queue;
    queue.setRetryDelays(FIRST_RETRY_MS, 400);
    QSignalSpy stored(&queue, &DownloadQueue::stored);
    QSignalSpy failed(&queue, &DownloadQueue::failed);
    int mostRunning = 0;
    QObject::connect(&queue, &DownloadQueue::entryChanged, [&] {
        // An item in its closing check takes no place.
        mostRunning = qMax(mostRunning, fetching(queue));
    });
    queue.enqueue(uids);
    EXPECT_EQ(queue.entries().size(), 20u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(queue); }, 120000)) << "the queue never ran dry";

    EXPECT_EQ(mostRunning, 1) << "one download at a time";
    EXPECT_EQ(stored.size(), 19);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.front().at(0).toString().toStdString(), uids[7]);
    EXPECT_EQ(failed.front().at(1).toString(), "This recording is not on the server.");
    const DownloadQueue::Entry missing = queue.entry(uids[7]);
    EXPECT_EQ(missing.status, Status::Failed);
    EXPECT_EQ(missing.failure, "This recording is not on the server.");
    EXPECT_EQ(storedQueue(), (std::vector<DownloadQueueStore::Item>{{uids[7], "This recording is not on the server."}}))
        << "only the failed item stays queued";

    for (int i = 0; i < all.size(); ++i) {
        if (i == 7)
            continue;
        SCOPED_TRACE(all[i].toStdString());
        EXPECT_EQ(queue.status(uids[i]), Status::None);
        EXPECT_TRUE(ADM::instance().getEmpThree(uids[i])->hasFile());
        EXPECT_TRUE(varelta::testing::storedRecording(uids[i]) == server->library().find(all[i])->bytes())
            << "byte for byte";
    }
    const auto requests = gets();
    // The server logs a request for a recording it does not have without an id.
    ASSERT_EQ(requests.count(QString()), 1u);
    EXPECT_EQ(requests.at(QString()).size(), 1) << "a final answer is not asked again";
    for (const QString& id : ids) {
        SCOPED_TRACE(id.toStdString());
        const QList<LoggedRequest>& list = requests.at(id);
        ASSERT_EQ(list.size(), 3);
        EXPECT_EQ(list[1].range, "bytes=" + QByteArray::number(drop - 65536) + "-");
        EXPECT_EQ(list[2].range, "bytes=" + QByteArray::number(2 * drop - 65536 - 32768) + "-");
        // The server's clock: no attempt follows the one cut before it without the spacing.
        for (int n = 1; n < list.size(); ++n)
            EXPECT_GE(list[n].arrivedMs - list[n - 1].arrivedMs, FIRST_RETRY_MS - 5) << "attempt " << n;
    }
    // In queue order: each item is done before the next one is asked for.
    qint64 lastArrival = -1;
    for (int i = 0; i < all.size(); ++i) {
        const QList<LoggedRequest>& list = requests.at(i == 7 ? QString() : all[i]);
        EXPECT_GT(list.front().arrivedMs, lastArrival) << all[i].toStdString();
        lastArrival = list.back().arrivedMs;
    }
}

// The first item's server redirects it round in circles: it fails once its redirects pass the
// bound, with no attempt after that, and the items queued behind it go on.
TEST_F(DownloadQueueTest, ARedirectLoopFailsItsItemAndTheQueueGoesOn) {
    const QStringList ids = server->library().ids().mid(0, 3);
    ASSERT_EQ(ids.size(), 3);
    const std::vector<std::string> uids = items(ids);
    server->setFaults({.redirectToSelf = true});
    DownloadQueue queue;
    queue.setRetryDelays(20, 40);
    QSignalSpy stored(&queue, &DownloadQueue::stored);
    QSignalSpy failed(&queue, &DownloadQueue::failed);
    // The loop is the first item's alone: the server answers the next requests as it should.
    QObject::connect(&queue, &DownloadQueue::failed, server.get(), [this] { server->setFaults({}); });
    queue.enqueue(uids);
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(queue); }, 30000)) << "the queue never ran dry";
    QTest::qWait(100); // time for an attempt that should not come

    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.front().at(0).toString().toStdString(), uids[0]);
    EXPECT_EQ(failed.front().at(1).toString(), "The server sends this recording round in circles.");
    EXPECT_EQ(queue.entry(uids[0]).failure, "The server sends this recording round in circles.");
    EXPECT_EQ(stored.size(), 2);
    EXPECT_EQ(queue.status(uids[1]), Status::None) << "stored, and out of the queue";
    EXPECT_EQ(queue.status(uids[2]), Status::None);
    const auto byId = gets();
    ASSERT_EQ(byId.count(ids[0]), 1u);
    EXPECT_EQ(byId.at(ids[0]).size(), 21) << "the first request and the twenty redirects it followed, once";
}

TEST_F(DownloadQueueTest, TheSettingDecidesHowManyRunAtOnce) {
    struct Case {
        const char* setting;
        int expected;
    };
    // The case without a setting has to come first, since the cases share one ADM and a written
    // value stays. Of these values just "2" gives two at once: "3" is not cut down to 2 but falls
    // back to 1, as text does.
    const std::vector<Case> cases = {{nullptr, 1}, {"1", 1}, {"2", 2}, {"3", 1}, {"two", 1}};
    // Bodies are sent slowly enough for downloads that may run side by side to overlap.
    server->setFaults({.bytesPerSecond = 600'000});
    const QStringList ids = server->library().ids().mid(0, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "no setting");
        if (c.setting)
            ADM::instance().setParamValue(DownloadQueue::DOWNLOADS_AT_ONCE, c.setting);
        // New items in each round: those of the round before are stored, and a stored item is not
        // queued again.
        const std::vector<std::string> uids = items(ids);
        DownloadQueue queue;
        int mostRunning = 0;
        QObject::connect(&queue, &DownloadQueue::entryChanged, [&] {
            mostRunning = qMax(mostRunning, fetching(queue));
        });
        queue.enqueue(uids);
        ASSERT_TRUE(QTest::qWaitFor([&] { return idle(queue); }, 30000));
        EXPECT_EQ(mostRunning, c.expected);
        for (const std::string& uid : uids)
            EXPECT_TRUE(ADM::instance().getEmpThree(uid)->hasFile());
    }
}

TEST_F(DownloadQueueTest, RestoreGoesOnFromTheStoredBytesKeepsFailuresAndDropsStoredItems) {
    const QStringList ids = server->library().ids().mid(0, 3);
    const std::vector<std::string> uids = items(ids);
    const QByteArray partly = server->library().find(ids[0])->bytes();
    const qint64 half = partly.size() / 2;
    ADM& adm = ADM::instance();
    ASSERT_TRUE(adm.restartRecording(uids[0], partly.size(), server->library().find(ids[0])->etag.toStdString()));
    ASSERT_TRUE(adm.appendRecording(uids[0], data::Blob::copyOf(partly.constData(), std::size_t(half))));
    varelta::testing::storeRecording(adm.getEmpThree(uids[2]), server->library().find(ids[2])->bytes());
    ASSERT_TRUE(adm.storeDownloadQueue({{uids[2], ""}, {uids[1], "This recording is not on the server."}, {uids[0], ""}}));

    DownloadQueue queue;
    QSignalSpy stored(&queue, &DownloadQueue::stored);
    queue.restore();
    EXPECT_EQ(queue.status(uids[2]), Status::None) << "stored already";
    EXPECT_EQ(queue.status(uids[1]), Status::Failed);
    EXPECT_EQ(queue.entry(uids[1]).failure, "This recording is not on the server.");
    EXPECT_EQ(queue.status(uids[0]), Status::Downloading);
    ASSERT_TRUE(stored.wait(10000));
    EXPECT_EQ(stored.front().front().toString().toStdString(), uids[0]);
    EXPECT_TRUE(varelta::testing::storedRecording(uids[0]) == partly);
    const auto requests = gets();
    ASSERT_EQ(requests.size(), 1u) << "the failed and the stored item are not asked for";
    ASSERT_EQ(requests.at(ids[0]).size(), 1);
    // From the last 64 KB stored, asked again to be compared.
    EXPECT_EQ(requests.at(ids[0]).front().range, "bytes=" + QByteArray::number(qMax<qint64>(0, half - 65536)) + "-");
    EXPECT_EQ(storedQueue(), (std::vector<DownloadQueueStore::Item>{{uids[1], "This recording is not on the server."}}));
}

TEST_F(DownloadQueueTest, ShortSpacePausesBeforeAnItemStartsUntilResumed) {
    struct Case {
        const char* name;
        double freeMb;
        bool pauses;
    };
    // The limit itself is enough: 50 MB goes ahead, and 49.9 MB pauses.
    const std::vector<Case> cases = {
        {"49.9 MB", 49.9, true}, {"exactly 50 MB", 50, false}, {"plenty", 1000, false}};
    const QStringList ids = server->library().ids().mid(0, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server is shared by the rounds; requests of an earlier one would be counted in
        // gets().
        server->clearLog();
        setFreeMegabytes(c.freeMb);
        const std::vector<std::string> uids = items(ids);
        DownloadQueue queue;
        QSignalSpy paused(&queue, &DownloadQueue::pausedChanged);
        queue.enqueue(uids);
        // Read before the event loop runs again: enqueue() measures the space and pauses within
        // the call.
        EXPECT_EQ(queue.isPaused(), c.pauses);
        if (c.pauses) {
            EXPECT_EQ(queue.pauseReason(), "Not enough storage space.");
            ASSERT_EQ(paused.size(), 1);
            // Time for a request sent in spite of the pause to reach the server's log.
            QTest::qWait(100);
            EXPECT_TRUE(gets().empty()) << "nothing is asked for while paused";
            EXPECT_EQ(queue.status(uids[0]), Status::Queued);
            // resume() measures again and does not simply lift the pause, so the first call
            // changes nothing and the second one, with 500 MB free, starts the queue.
            queue.resume();
            EXPECT_TRUE(queue.isPaused()) << "still short";
            setFreeMegabytes(500);
            queue.resume();
        }
        EXPECT_FALSE(queue.isPaused());
        EXPECT_TRUE(queue.pauseReason().isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return idle(queue); }, 20000));
        for (const std::string& uid : uids)
            EXPECT_TRUE(ADM::instance().getEmpThree(uid)->hasFile());
    }
}

TEST_F(DownloadQueueTest, DownloadFirstTakesTheRunningPlaceAndTheOtherWaitsBehindIt) {
    // Slow enough for the first item to be still under way when another is put before it.
    server->setFaults({.bytesPerSecond = 500'000});
    const QStringList ids = server->library().ids().mid(0, 3);
    const std::vector<std::string> uids = items(ids);
    DownloadQueue queue;
    QStringList order;
    QObject::connect(&queue, &DownloadQueue::stored, [&](const QString& uid) { order << uid; });
    queue.enqueue({uids[0], uids[1]});
    ASSERT_EQ(queue.status(uids[0]), Status::Downloading);
    // Without stored bytes the overtaken item would have nothing to go on from, and its second
    // request would carry no Range.
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.entry(uids[0]).stored > 0; }, 5000));
    queue.downloadFirst(uids[2]);
    // Both states change within the call. There is one place, so the running download has to give
    // it up before the new one can take it.
    EXPECT_EQ(queue.status(uids[2]), Status::Downloading);
    EXPECT_EQ(queue.status(uids[0]), Status::Queued) << "it waits again";
    EXPECT_GT(queue.entry(uids[0]).stored, 0) << "what arrived stays";
    std::vector<std::string> listed;
    for (const auto& e : queue.entries())
        listed.push_back(e.uid);
    // The overtaken item goes directly behind the new one and stays ahead of uids[1], which had
    // not started.
    EXPECT_EQ(listed, (std::vector<std::string>{uids[2], uids[0], uids[1]}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(queue); }, 20000));
    EXPECT_EQ(order, (QStringList{QString::fromStdString(uids[2]), QString::fromStdString(uids[0]),
                                  QString::fromStdString(uids[1])}));
    EXPECT_TRUE(varelta::testing::storedRecording(uids[0]) == server->library().find(ids[0])->bytes());
    // gets() returns a temporary map, so the list is copied; a reference into it would dangle
    // after this statement.
    const QList<LoggedRequest> first = gets().at(ids[0]);
    ASSERT_EQ(first.size(), 2);
    EXPECT_FALSE(first[1].range.isEmpty()) << "it went on from what it had";
}

TEST_F(DownloadQueueTest, CancelRetryAndMoveToHeadChangeTheQueueAndItsStoredForm) {
    // The fault is used up by one request, so it hits whichever item is asked for first: uids[2],
    // once moveToHead() has put it there.
    server->setFaults({.status = 410, .times = 1});
    const QStringList ids = server->library().ids().mid(0, 3);
    const std::vector<std::string> uids = items(ids);
    DownloadQueue queue;
    QSignalSpy failed(&queue, &DownloadQueue::failed);
    QSignalSpy stored(&queue, &DownloadQueue::stored);
    queue.setRetryDelays(10, 20);
    setFreeMegabytes(10); // paused: the order can be looked at before anything runs
    queue.enqueue(uids);
    queue.enqueue({uids[1]});
    EXPECT_EQ(queue.entries().size(), 3u) << "queued once";
    queue.moveToHead(uids[2]);
    // The others keep their order behind the moved item, 0 1 2 becoming 2 0 1, and the stored form
    // already follows while the queue is paused.
    EXPECT_EQ(storedQueue(), (std::vector<DownloadQueueStore::Item>{{uids[2], ""}, {uids[0], ""}, {uids[1], ""}}));
    queue.cancel(uids[0]);
    EXPECT_EQ(queue.status(uids[0]), Status::None);
    EXPECT_EQ(storedQueue(), (std::vector<DownloadQueueStore::Item>{{uids[2], ""}, {uids[1], ""}}));

    setFreeMegabytes(1000);
    queue.resume();
    // The first request is answered 410: that item fails, the next goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(queue); }, 20000));
    ASSERT_EQ(failed.size(), 1);
    // A 410 gives the user the same text as an id the server does not know.
    EXPECT_EQ(failed.front().at(1).toString(), "This recording is not on the server.");
    EXPECT_EQ(queue.status(uids[2]), Status::Failed);
    EXPECT_TRUE(ADM::instance().getEmpThree(uids[1])->hasFile());
    EXPECT_FALSE(ADM::instance().getEmpThree(uids[0])->hasFile()) << "cancelled before it ran";
    EXPECT_EQ(gets().count(ids[0]), 0u);

    queue.retry(uids[2]);
    // The spy already holds the signal for uids[1]; wait() returns true for a further one only,
    // which is that of the retried item.
    ASSERT_TRUE(stored.wait(10000));
    EXPECT_TRUE(ADM::instance().getEmpThree(uids[2])->hasFile()) << "tried again by hand";
    EXPECT_TRUE(queue.entries().empty());
    EXPECT_TRUE(storedQueue().empty());

    queue.enqueue({uids[1]});
    EXPECT_TRUE(queue.entries().empty()) << "a stored item is not queued";
}

TEST_F(DownloadQueueTest, CancelStopsTheRunningDownloadAndKeepsWhatArrived) {
    server->setFaults({.bytesPerSecond = 300'000});
    const QStringList ids = server->library().ids().mid(0, 2);
    const std::vector<std::string> uids = items(ids);
    DownloadQueue queue;
    queue.enqueue(uids);
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.entry(uids[0]).stored > 0; }, 5000));
    // A QPointer turns null when its object is deleted, so the check below holds whether the queue
    // has deleted the cancelled Downloader or merely stopped it.
    QPointer<Downloader> running = queue.downloader(uids[0]);
    ASSERT_TRUE(running);
    queue.cancelAll();
    EXPECT_TRUE(queue.entries().empty());
    EXPECT_TRUE(storedQueue().empty());
    EXPECT_TRUE(running.isNull() || !running->isDownloading());
    // Counted after the cancel and over all methods. If the second item moved up into the free
    // place, its request would raise the number.
    const qsizetype requests = server->requests().size();
    QTest::qWait(300);
    EXPECT_EQ(server->requests().size(), requests) << "nothing more is asked for";
    const QByteArray kept = varelta::testing::storedRecording(uids[0]);
    EXPECT_FALSE(kept.isEmpty());
    // startsWith() is true for an empty array too, which is why the kept bytes are first checked
    // to be there.
    EXPECT_TRUE(server->library().find(ids[0])->bytes().startsWith(kept));
    // Part of a recording in store does not count as a file; the item can still be queued and
    // completed.
    EXPECT_FALSE(ADM::instance().getEmpThree(uids[0])->hasFile());
}

TEST_F(DownloadQueueTest, TheNextItemStartsWhileTheBodyBeforeItIsCheckedAndTheCheckStillDecides) {
    struct Case {
        const char* name;
        recordings::ServerFaults firstFaults; // the first request only
        QString firstFailure;                 // empty: the first item ends stored
        // Number of GETs for the first item: 2 when its check finds the end missing and sends it
        // back for the rest.
        int firstRequests;
    };
    const std::vector<Case> cases = {
        {"a recording", {}, {}, 1},
        {"a web page instead of the recording", {.times = 1, .htmlPage = true}, "The server did not send a recording.", 1},
        // Without a length the cut is taken for the end, until the check finds the last frame short.
        {"a body without a length cut inside a frame", {.dropAfter = 100'001, .noLength = true, .times = 1}, {}, 2},
    };
    const QStringList ids = server->library().ids().mid(0, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->clearLog();
        server->setFaults(c.firstFaults);
        const std::vector<std::string> uids = items(ids);
        // Shut before the queue starts anything, so no check can end before the test opens it.
        CheckGate gate;
        DownloadQueue queue;
        queue.setRetryDelays(10, 20);
        QStringList outcomes; // in order: "stored <uid>" or "failed <uid>"
        QObject::connect(&queue, &DownloadQueue::stored, [&](const QString& uid) { outcomes << "stored " + uid; });
        QObject::connect(&queue, &DownloadQueue::failed, [&](const QString& uid) { outcomes << "failed " + uid; });
        int mostFetching = 0;
        QObject::connect(&queue, &DownloadQueue::entryChanged, [&] { mostFetching = qMax(mostFetching, fetching(queue)); });
        queue.enqueue(uids);

        // With one place, a request for the second item proves that the first gave up its place
        // when its body was in, not when its check ended.
        ASSERT_TRUE(QTest::qWaitFor([&] { return gets().count(ids[1]) > 0; }, 10000))
            << "the next item is asked for while the first one's check waits";
        EXPECT_TRUE(outcomes.isEmpty());
        const DownloadQueue::Entry first = queue.entry(uids[0]);
        EXPECT_EQ(first.status, Status::Downloading) << "shown as downloading until its check ends";
        EXPECT_TRUE(first.checking);
        // Without an announced length there is no total to work out a percentage from.
        if (!c.firstFaults.noLength) {
            EXPECT_EQ(first.percent, 100);
        }
        EXPECT_EQ(queue.status(uids[1]), Status::Downloading);
        EXPECT_FALSE(ADM::instance().getEmpThree(uids[0])->hasFile());
        // Both bodies in before either check ends, so a first item that must fetch again meets no other.
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue.entry(uids[1]).checking; }, 10000));

        gate.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return idle(queue); }, 20000));
        EXPECT_EQ(mostFetching, 1) << "one body is fetched at a time";
        const QString key0 = QString::fromStdString(uids[0]), key1 = QString::fromStdString(uids[1]);
        // The order is left open: in the last case the first item has to fetch again and may well
        // end after the second.
        EXPECT_TRUE(outcomes.contains((c.firstFailure.isEmpty() ? "stored " : "failed ") + key0)) << outcomes.join(", ").toStdString();
        EXPECT_TRUE(outcomes.contains("stored " + key1)) << outcomes.join(", ").toStdString();
        // Together with the two checks above, this rules out a second outcome for the same item.
        EXPECT_EQ(outcomes.size(), 2);
        // An item that was stored has left the queue, and its entry then reads as one without a
        // failure.
        EXPECT_EQ(queue.entry(uids[0]).failure, c.firstFailure);
        EXPECT_EQ(queue.status(uids[0]), c.firstFailure.isEmpty() ? Status::None : Status::Failed);
        EXPECT_EQ(ADM::instance().getEmpThree(uids[0])->hasFile(), c.firstFailure.isEmpty());
        if (c.firstFailure.isEmpty()) {
            EXPECT_TRUE(varelta::testing::storedRecording(uids[0]) == server->library().find(ids[0])->bytes());
        }
        EXPECT_TRUE(ADM::instance().getEmpThree(uids[1])->hasFile());
        EXPECT_TRUE(varelta::testing::storedRecording(uids[1]) == server->library().find(ids[1])->bytes())
            << "the next item is not disturbed";
        EXPECT_EQ(gets().at(ids[0]).size(), c.firstRequests);
        EXPECT_EQ(gets().at(ids[1]).size(), 1);
    }
}
