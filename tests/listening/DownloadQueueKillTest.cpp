#include "listening/DownloadQueue.h"

#include "dataobj/ADM.h"
#include "support/ChildProcess.h"
#include "support/ForwardMoments.h"
#include "support/KillSchedule.h"
#include "support/StoredPieces.h"
#include "support/RecordingHost.h"
#include "support/TempCatalogue.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <set>

using namespace varelta;
using varelta::testing::ForwardMoments;
using varelta::testing::KillSchedule;
using varelta::testing::ProgressLine;
using varelta::testing::ProgressPipe;

namespace {

// An upper limit: the loop ends sooner if the queue is empty or a child finishes before its kill.
constexpr int KILLS = 24;
constexpr int ITEMS = 8;

// The moments of a queue's run: each piece committed, each closing check begun, its answer taken
// and the item's mark committed, and each side of every store of the queue.
const std::vector<std::string> PHASES = {"piece-committed", "check-started", "recording-checked",
                                         "recording-marked", "queue-storing", "queue-stored"};

// Failed entries stay in the list but are not waited for, so this is true for an empty queue and
// for one holding only failures. Callers tell the two apart by entries().empty().
bool nothingWaits(const DownloadQueue& queue) {
    for (const auto& e : queue.entries())
        if (e.status != DownloadQueue::Status::Failed)
            return false;
    return true;
}

// The child: the program's queue, taken from the database as the shell takes it at a start, run
// until nothing waits in it.
int runQueue() {
    const QString db = qEnvironmentVariable("VARELTA_KILL_DB");
    // The shipped file's path is meant not to exist, so the child works on the database prepared
    // by the parent.
    ADM& adm = ADM::instance({.shippedFile = QStringLiteral("/nonexistent/catalogue.db"), .workingFile = db});
    if (!adm.startupError().isEmpty())
        return 3;
    DownloadQueue queue;
    queue.setRetryDelays(20, 100);
    QObject::connect(&queue, &DownloadQueue::listChanged, [&] {
        if (nothingWaits(queue))
            QCoreApplication::exit(queue.entries().empty() ? 0 : 5);
    });
    queue.restore();
    // Needed besides the handler above: exit() has no effect before exec() runs, so a queue with
    // nothing waiting after restore() would leave the child in its event loop for good.
    if (nothingWaits(queue))
        return queue.entries().empty() ? 0 : 5;
    return QCoreApplication::exec();
}
// The name given here is the one startChild is called with below.
const varelta::testing::ChildEntry child("runQueue", &runQueue);

using Stored = varelta::testing::StoredItem;

struct Snapshot {
    std::vector<Stored> items;
    std::vector<std::string> queue;
    int pieces = 0; // of every item
    int marked() const {
        return int(std::count_if(items.begin(), items.end(), [](const Stored& s) { return s.hasFile; }));
    }
    qsizetype bytes() const {
        qsizetype all = 0;
        for (const Stored& s : items)
            all += s.bytes.size();
        return all;
    }
};

Snapshot readAll(const QString& path, const std::vector<std::string>& uids) {
    Snapshot snap;
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
    for (const std::string& uid : uids) {
        Stored stored = varelta::testing::readStoredItem(db, uid);
        snap.items.push_back(std::move(stored));
    }
    SQLite::Statement queue(db, "SELECT et_id FROM downloadQueue ORDER BY seq");
    while (queue.executeStep())
        snap.queue.push_back(queue.getColumn(0).getString());
    snap.pieces = db.execAndGet("SELECT COUNT(*) FROM recordingPiece").getInt();
    return snap;
}

// A run's ordinals count from its own start: of the whole queue's marks of `phase`, a start that
// goes on from `snap` has passed about these already (the queue is stored as each item starts and
// as it ends).
long long passedOf(const std::string& phase, const Snapshot& snap) {
    if (phase == "piece-committed")
        return snap.pieces;
    if (phase == "queue-storing" || phase == "queue-stored")
        return 2LL * snap.marked();
    return snap.marked();
}

} // namespace

// Killed at moments chosen from its own progress while it works through a queue over a throttled
// loopback link: each next start goes on with the queue where the killed run left it, and at the
// end every item is stored once and whole, and the queue is empty. The moments are those of one
// whole queue; once the stored queue is past the next moment, it is run to its end and the next
// one starts from the full queue again.
TEST(DownloadQueueKillTest, EachStartAfterAKillContinuesTheQueueAndEveryItemEndsStoredOnce) {
    auto server = varelta::testing::startRecordingServer(3'000'000);
    server->setFaults({.bytesPerSecond = 6'000'000});
    const QStringList ids = server->library().ids().mid(0, ITEMS);
    ASSERT_EQ(ids.size(), ITEMS);

    QTemporaryDir data, referenceData;
    const QString path = data.filePath(QStringLiteral("com.orbekin.vr.db"));
    const QString referencePath = referenceData.filePath(QStringLiteral("com.orbekin.vr.db"));
    const QString pristine = referenceData.filePath(QStringLiteral("pristine.db"));
    std::vector<std::string> uids;
    {
        varelta::testing::TempCatalogue catalogue;
        int seq = 0;
        for (const QString& id : ids) {
            auto item = varelta::testing::TempCatalogue::item("S", ++seq, id.toStdString());
            item->setDownload(id.toStdString());
            ADM::DMan().update(item);
            uids.push_back(item->uid());
        }
        ADM::instance().setParamValue(ADM::DOWNLOAD_HOST, server->address().toStdString());
        std::vector<DownloadQueueStore::Item> queued;
        for (const std::string& uid : uids)
            queued.push_back({uid, ""});
        ASSERT_TRUE(ADM::instance().storeDownloadQueue(queued));
        const QString made = catalogue.databasePath();
        ADM::releaseInstance();
        ASSERT_TRUE(QFile::copy(made, pristine));
    }
    auto reset = [&](const QString& file) {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(file + QLatin1String(suffix));
        ASSERT_TRUE(QFile::copy(pristine, file));
    };
    auto environment = [&](const QString& file) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("VARELTA_KILL_DB"), file);
        return env;
    };
    auto expectAllStored = [&](const QString& file, const char* what) {
        const Snapshot end = readAll(file, uids);
        EXPECT_TRUE(end.queue.empty()) << what;
        for (int i = 0; i < ITEMS; ++i) {
            SCOPED_TRACE(ids[i].toStdString());
            EXPECT_TRUE(end.items[i].hasFile) << what;
            EXPECT_TRUE(end.items[i].bytes == server->library().find(ids[i])->bytes()) << what << ": stored once and whole";
        }
    };
    auto runToTheEnd = [&](const QString& file) {
        QProcess last;
        varelta::testing::startChild(last, QStringLiteral("runQueue"), environment(file));
        ASSERT_TRUE(last.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return last.state() == QProcess::NotRunning; }, 90000)) << "a run never ended";
        EXPECT_EQ(last.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(last.exitCode(), 0);
    };

    // A whole queue, whose reported marks the kills are chosen from.
    reset(referencePath);
    std::vector<ProgressLine> reference = varelta::testing::marksOfAWholeRun(
        QStringLiteral("runQueue"), environment(referencePath), varelta::testing::serve);
    ASSERT_FALSE(::testing::Test::HasFailure());
    expectAllStored(referencePath, "the whole queue");
    // Only this path's moments: a start's own marks are other tests' business.
    std::erase_if(reference, [](const ProgressLine& mark) {
        return std::find(PHASES.begin(), PHASES.end(), mark.phase) == PHASES.end();
    });
    KillSchedule schedule(reference, 20270114);
    for (const std::string& phase : PHASES)
        ASSERT_GT(std::count(schedule.phases().begin(), schedule.phases().end(), phase), 0) << phase;
    ASSERT_EQ(schedule.marksOf("recording-marked"), ITEMS);
    // About one round of the phases per queue.
    ForwardMoments moments(schedule, reference, schedule.phases().size());

    auto idOf = [&](const std::string& uid) { return ids[int(std::find(uids.begin(), uids.end(), uid) - uids.begin())]; };
    reset(path);
    Snapshot before = readAll(path, uids);
    int continued = 0;
    int queues = 1;
    int attempt = 0;
    for (; schedule.landed() < KILLS && attempt < 2 * KILLS; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const KillSchedule::Moment moment = moments.next();
        KillSchedule::Moment own = ForwardMoments::from(moment, passedOf(moment.phase, before));
        if (own.ordinal < 1 || before.queue.empty()) {
            // The stored queue is past this moment: it ends here, and the next one starts.
            runToTheEnd(path);
            expectAllStored(path, "a queue cut by kills");
            reset(path);
            before = readAll(path, uids);
            own = moment;
            ++queues;
        }
        SCOPED_TRACE(moment.phase + " " + std::to_string(own.ordinal) + (moment.held ? " held" : " timed"));

        const qsizetype logged = server->requests().size();
        ProgressPipe pipe;
        QProcessEnvironment reporting = environment(path);
        reporting.insert(varelta::testing::progressEnvironment(pipe.write, KillSchedule::holdValue(own)));
        QProcess process;
        varelta::testing::startChild(process, QStringLiteral("runQueue"), reporting);
        ASSERT_TRUE(process.waitForStarted(5000));
        pipe.closeWrite();
        std::vector<ProgressLine> seen;
        const bool reached = schedule.awaitMoment(pipe.read, static_cast<pid_t>(process.processId()), own,
                                                  &seen, 60000, varelta::testing::serve);
        ASSERT_TRUE(process.waitForFinished(10000));
        varelta::testing::settle(*server);
        const bool landed = reached && process.exitStatus() == QProcess::CrashExit;
        schedule.record(moment, landed);

        const Snapshot after = readAll(path, uids);
        std::set<std::string> queuedAfter(after.queue.begin(), after.queue.end());
        for (int i = 0; i < ITEMS; ++i) {
            SCOPED_TRACE(ids[i].toStdString());
            const QByteArray served = server->library().find(ids[i])->bytes();
            EXPECT_TRUE(served.startsWith(after.items[i].bytes)) << "only the served bytes, in order";
            if (after.items[i].hasFile) {
                EXPECT_TRUE(after.items[i].bytes == served) << "marked without its whole recording";
            }
            // The stored queue holds what is not yet stored; a kill between the mark and the
            // queue's own store leaves the item in it for the next start to drop.
            if (!after.items[i].hasFile) {
                EXPECT_TRUE(queuedAfter.count(uids[i])) << "lost from the queue";
            }
        }
        // What the run reported committed is there after the kill (each item's writer counts its own).
        long long committed = 0;
        for (const ProgressLine& mark : seen)
            if (mark.phase == "piece-committed")
                committed = std::max(committed, mark.count);
        EXPECT_GE(after.bytes(), before.bytes() + committed) << "a piece reported committed was lost";
        if (!landed) {
            // Its pieces fell otherwise than the reference's, and it ended before the moment.
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "the child died on its own";
            EXPECT_EQ(process.exitCode(), 0) << "the child failed on its own";
            EXPECT_TRUE(after.queue.empty()) << "it ended with items waiting";
        } else if (moment.held && moment.phase == "recording-checked") {
            EXPECT_EQ(after.marked(), before.marked() + own.ordinal - 1) << "marked before its check was answered";
        } else if (moment.held && moment.phase == "recording-marked") {
            EXPECT_EQ(after.marked(), before.marked() + own.ordinal) << "a committed mark was lost";
        } else if (moment.held && moment.phase == "queue-stored") {
            EXPECT_EQ(qint64(after.queue.size()), seen.back().count) << "the committed queue was lost";
        } else if (moment.held && moment.phase == "queue-storing") {
            // The queue as the run's last store left it, or as the run found it.
            qint64 stored = qint64(before.queue.size());
            for (const ProgressLine& mark : seen)
                if (mark.phase == "queue-stored")
                    stored = mark.count;
            EXPECT_EQ(qint64(after.queue.size()), stored) << "a queue was stored before its commit";
        }
        // The run asked first for the head of the queue it was given, from the bytes stored of it.
        for (qsizetype i = logged; i < server->requests().size(); ++i) {
            const auto& request = server->requests().at(i);
            if (request.method != "GET")
                continue;
            std::string head;
            for (const std::string& uid : before.queue)
                if (!before.items[std::find(uids.begin(), uids.end(), uid) - uids.begin()].hasFile) {
                    head = uid;
                    break;
                }
            ASSERT_FALSE(head.empty());
            EXPECT_EQ(request.id, idOf(head));
            const qsizetype had = before.items[std::find(uids.begin(), uids.end(), head) - uids.begin()].bytes.size();
            // The last 64 KB stored are asked for again, to be compared.
            EXPECT_EQ(request.range, had > 0 ? "bytes=" + QByteArray::number(qMax<qsizetype>(0, had - 65536)) + "-" : QByteArray());
            continued += had > 0;
            break;
        }
        // A stored item is never asked for again.
        for (qsizetype i = logged; i < server->requests().size(); ++i)
            for (int n = 0; n < ITEMS; ++n)
                if (before.items[n].hasFile) {
                    EXPECT_NE(server->requests().at(i).id, ids[n]) << "asked for again once stored";
                }
        if (::testing::Test::HasFailure())
            return;
        before = after;
    }
    std::cout << schedule.report() << "; in " << attempt << " attempts over " << queues << " queues" << std::endl;
    EXPECT_GE(schedule.landed(), KILLS);
    // The kills fell in every phase, so on both sides of each commit of a piece, a mark and the queue.
    for (const std::string& phase : schedule.phases())
        EXPECT_GT(schedule.landedIn(phase), 0) << phase;
    EXPECT_GE(continued, KILLS / 3) << "few runs went on from stored pieces";

    // The last queue goes on to its end.
    runToTheEnd(path);
    expectAllStored(path, "the last queue");
}
