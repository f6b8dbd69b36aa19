/*
 * Runs the download queue in a child process, kills it again and again, and checks the database
 * between the runs. The parent holds the server and the list of requests it received; parent and
 * child share the database file, whose path the child gets through the environment. Each round
 * takes a snapshot, starts and kills a child, takes a second snapshot, and compares both with the
 * served bytes and the requests of that run. A last child is then left to finish, and the final
 * state is checked.
 */
#include "listening/DownloadQueue.h"

#include "dataobj/ADM.h"
#include "support/ChildProcess.h"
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

#include <random>
#include <set>

using namespace varelta;

namespace {

// An upper limit: the loop ends sooner if the queue is empty or a child finishes before its kill.
constexpr int KILLS = 24;
constexpr int ITEMS = 8;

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
};

// The items come back in the order of uids, so one index serves both lists; the queue comes back
// in its stored order.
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
    return snap;
}

} // namespace

// Killed at random moments while it works through a queue over a slow loopback link: each next start
// goes on with the queue where the killed run left it, and at the end every item is stored once and
// whole, and the queue is empty.
TEST(DownloadQueueKillTest, EachStartAfterAKillContinuesTheQueueAndEveryItemEndsStoredOnce) {
    auto server = varelta::testing::startRecordingServer(3'000'000);
    // At this rate a run of 200 to 1500 ms takes in about 1.5 million bytes at most, so kills tend
    // to land in the middle of a recording.
    server->setFaults({.bytesPerSecond = 1'000'000});
    const QStringList ids = server->library().ids().mid(0, ITEMS);
    ASSERT_EQ(ids.size(), ITEMS);

    QTemporaryDir data;
    const QString path = data.filePath(QStringLiteral("com.orbekin.vr.db"));
    std::vector<std::string> uids;
    {
        // The catalogue is only needed to make the database. The block ends its life once the copy
        // exists, and the runs use the copy.
        varelta::testing::TempCatalogue catalogue;
        int seq = 0;
        for (const QString& id : ids) {
            auto item = varelta::testing::TempCatalogue::item("S", ++seq, id.toStdString());
            item->setDownload(id.toStdString());
            ADM::DMan().update(item);
            uids.push_back(item->uid());
        }
        // The child is told only the database path, so the server's address has to be stored in
        // the database as a parameter.
        ADM::instance().setParamValue(ADM::DOWNLOAD_HOST, server->address().toStdString());
        std::vector<DownloadQueueStore::Item> queued;
        for (const std::string& uid : uids)
            queued.push_back({uid, ""});
        ASSERT_TRUE(ADM::instance().storeDownloadQueue(queued));
        const QString made = catalogue.databasePath();
        // The instance is released before the copy, so that this process is done with the database
        // when the file is taken.
        ADM::releaseInstance();
        ASSERT_TRUE(QFile::copy(made, path));
    }
    QProcessEnvironment env;
    env.insert(QStringLiteral("VARELTA_KILL_DB"), path);

    auto idOf = [&](const std::string& uid) { return ids[int(std::find(uids.begin(), uids.end(), uid) - uids.begin())]; };
    // The fixed seed repeats the same waits from run to run, though what the child has reached by
    // then still varies.
    std::mt19937 random(20270114);
    int kills = 0;
    int continued = 0;
    for (; kills < KILLS; ++kills) {
        SCOPED_TRACE("kill " + std::to_string(kills));
        const Snapshot before = readAll(path, uids);
        if (before.queue.empty())
            break;
        // Requests from this index on belong to the child started below.
        const qsizetype logged = server->requests().size();
        QProcess process;
        varelta::testing::startChild(process, QStringLiteral("runQueue"), env);
        ASSERT_TRUE(process.waitForStarted(5000));
        // The wait keeps the event loop running, which the server needs to answer the child; a
        // plain sleep would stall the download.
        QTest::qWait(std::uniform_int_distribution<int>(200, 1500)(random));
        process.kill();
        ASSERT_TRUE(process.waitForFinished(5000));
        // A killed process does not count as a normal exit, so this child ended by itself. Code 0
        // means its queue became empty; 3 and 5 stand for a startup error and for failed entries.
        if (process.exitStatus() == QProcess::NormalExit) {
            EXPECT_EQ(process.exitCode(), 0) << "the child failed on its own";
            break;
        }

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
        // The run asked first for the head of the queue it was given, from the bytes stored of it.
        for (qsizetype i = logged; i < server->requests().size(); ++i) {
            const auto& request = server->requests().at(i);
            if (request.method != "GET")
                continue;
            std::string head;
            // Takes the first queued item that was not yet stored, passing over those already
            // marked, which the run drops without a request.
            for (const std::string& uid : before.queue)
                if (!before.items[std::find(uids.begin(), uids.end(), uid) - uids.begin()].hasFile) {
                    head = uid;
                    break;
                }
            ASSERT_FALSE(head.empty());
            EXPECT_EQ(request.id, idOf(head));
            const qsizetype had = before.items[std::find(uids.begin(), uids.end(), head) - uids.begin()].bytes.size();
            // With 500000 bytes stored the range must be "bytes=500000-"; with none there must be
            // no range.
            EXPECT_EQ(request.range, had > 0 ? "bytes=" + QByteArray::number(had) + "-" : QByteArray());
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
    }
    EXPECT_GE(kills, 20) << "the queue ended too soon to be killed often";
    // After all 24 kills, at least 8 runs must have begun from a partly stored item; otherwise the
    // checks on ranges would have shown little.
    EXPECT_GE(continued, kills / 3) << "few runs went on from stored pieces";

    QProcess last;
    varelta::testing::startChild(last, QStringLiteral("runQueue"), env);
    // waitForFinished would block this thread, and with it the server that the child is waiting
    // for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return last.state() == QProcess::NotRunning; }, 90000)) << "the last run never ended";
    EXPECT_EQ(last.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(last.exitCode(), 0);
    const Snapshot end = readAll(path, uids);
    EXPECT_TRUE(end.queue.empty());
    for (int i = 0; i < ITEMS; ++i) {
        SCOPED_TRACE(ids[i].toStdString());
        EXPECT_TRUE(end.items[i].hasFile);
        EXPECT_TRUE(end.items[i].bytes == server->library().find(ids[i])->bytes()) << "stored once and whole";
    }
}
