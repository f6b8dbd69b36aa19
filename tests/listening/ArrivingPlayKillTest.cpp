// Killed while it plays a recording that is still downloading: the next start goes on with the
// download from what is stored, and offers the place heard.
#include "listening/ArrivingPlay.h"

#include "data/ProgressMark.h"
#include "dataobj/ADM.h"
#include "dataobj/ResumePoint.h"
#include "listening/DownloadQueue.h"
#include "listening/ListeningSession.h"
#include "listening/Playback.h"
#include "platform/audio/ManualClock.h"
#include "support/ChildProcess.h"
#include "support/KillSchedule.h"
#include "support/RecordingHost.h"
#include "support/StoredPieces.h"
#include "support/TempCatalogue.h"

#include <SQLiteCpp/Database.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <iostream>
#include <random>

using namespace varelta;
using varelta::testing::KillSchedule;
using varelta::testing::ProgressLine;
using varelta::testing::ProgressPipe;

namespace {

constexpr int KILLS = 20;
// The child's sound runs on a fake clock at half the wall clock's pace: whatever the machine's
// load, less than half a checkpoint interval is heard between two checkpoints.
constexpr int TICK_MS = 100;
constexpr int HEARD_PER_TICK_MS = 50;
// A "heard" mark every so much sound.
constexpr int HEARD_MARK_MS = 250;

// The child: the program's start (a checkpoint left behind is applied), then Play on the item that
// is not stored, listening until its recording is stored.
int playWhileDownloading() {
    const QString db = qEnvironmentVariable("VARELTA_KILL_DB");
    ADM& adm = ADM::instance({.shippedFile = QStringLiteral("/nonexistent/catalogue.db"), .workingFile = db});
    if (!adm.startupError().isEmpty())
        return 3;
    ResumePoint::applyPending();
    auto item = adm.getEmpThree(qEnvironmentVariable("VARELTA_KILL_UID").toStdString());
    if (!item)
        return 4;
    const auto detail = adm.getEmpDetail(item->uid());
    data::ProgressMark::mark("offered", detail ? static_cast<long long>(detail->position()) : -1);
    ManualClock clock;
    DownloadQueue queue;
    queue.setRetryDelays(20, 100);
    queue.restore();
    ListeningSession session;
    session.open(data::Value(data::EntityPtr(item)));
    QTimer tick;
    QObject::connect(&queue, &DownloadQueue::stored, [&](const QString&) {
        tick.stop();
        QCoreApplication::exit(0);
    });
    QObject::connect(&queue, &DownloadQueue::failed, [] { QCoreApplication::exit(5); });
    session.playArriving(&queue);
    double marked = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        clock.advance(HEARD_PER_TICK_MS);
        const double heard = session.playback()->position();
        if (session.playback()->isPlaying() && heard >= marked + HEARD_MARK_MS) {
            marked = heard;
            data::ProgressMark::mark("heard", static_cast<long long>(heard));
        }
    });
    tick.start(TICK_MS);
    const int status = QCoreApplication::exec();
    session.close();
    return status;
}
const varelta::testing::ChildEntry child("playWhileDownloading", &playWhileDownloading);

} // namespace

// Each run is killed at a "heard" mark drawn at random from its own progress (held there, so the
// kill lands at that mark whatever the load). The next run's first request goes on from the stored
// bytes with a Range, and the place it offers is within 5 s of the last place the killed run heard.
TEST(ArrivingPlayKillTest, EachStartAfterAKillGoesOnWithTheDownloadAndOffersThePlaceHeard) {
    // Some 24 s of download at 128 kB/s: several runs go on from each other's pieces.
    auto server = varelta::testing::startRecordingServer(3'000'000);
    server->setFaults({.bytesPerSecond = 128'000});
    const QByteArray served = server->library().find("S-1-1")->bytes();

    QTemporaryDir data;
    const QString path = data.filePath(QStringLiteral("com.orbekin.vr.db"));
    const QString pristine = data.filePath(QStringLiteral("pristine.db"));
    std::string uid;
    {
        varelta::testing::TempCatalogue catalogue;
        auto item = varelta::testing::TempCatalogue::item("S", 1, "S-1-1");
        item->setDownload("S-1-1");
        ADM::DMan().update(item);
        auto detail = std::make_shared<EmpDetail>();
        detail->setEtId(item->uid());
        varelta::testing::TempCatalogue::insert(detail);
        uid = item->uid();
        ADM::instance().setParamValue(ADM::DOWNLOAD_HOST, server->address().toStdString());
        const QString made = catalogue.databasePath();
        ADM::releaseInstance();
        ASSERT_TRUE(QFile::copy(made, pristine));
    }
    auto reset = [&] {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(path + QLatin1String(suffix));
        ASSERT_TRUE(QFile::copy(pristine, path));
    };
    auto stored = [&] {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        return varelta::testing::readStoredItem(db, uid);
    };
    reset();

    std::mt19937 random(20270103);
    int attempts = 0, landed = 0, resumed = 0, offered = 0, downloads = 1;
    double lastHeard = -1;
    std::string heardMarks;
    QByteArray before;
    for (; landed < KILLS && attempts < 3 * KILLS; ++attempts) {
        SCOPED_TRACE("attempt " + std::to_string(attempts));
        const KillSchedule::Moment moment{"heard", std::uniform_int_distribution<long long>(2, 20)(random),
                                          true};
        const qsizetype logged = server->requests().size();
        ProgressPipe pipe;
        QProcessEnvironment env;
        env.insert(QStringLiteral("VARELTA_KILL_DB"), path);
        env.insert(QStringLiteral("VARELTA_KILL_UID"), QString::fromStdString(uid));
        env.insert(varelta::testing::progressEnvironment(pipe.write, KillSchedule::holdValue(moment)));
        QProcess process;
        varelta::testing::startChild(process, QStringLiteral("playWhileDownloading"), env);
        ASSERT_TRUE(process.waitForStarted(5000));
        pipe.closeWrite();
        std::vector<ProgressLine> seen;
        KillSchedule schedule({{"heard", 1, 0}}, 1);
        const bool reached = schedule.awaitMoment(pipe.read, static_cast<pid_t>(process.processId()), moment,
                                                  &seen, 60000, varelta::testing::serve);
        // One that ended by itself may have been reaped while the server was served.
        ASSERT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(10000))
            << "the run never ended";
        varelta::testing::settle(*server);

        // The place this run offered at its start is the one the run before it heard last.
        for (const ProgressLine& mark : seen)
            if (mark.phase == "offered") {
                if (lastHeard >= 0) {
                    EXPECT_NEAR(static_cast<double>(mark.count), lastHeard, 5000)
                        << "the resume point offered; the run before heard " << heardMarks;
                    offered += std::abs(static_cast<double>(mark.count) - lastHeard) <= 5000;
                }
                break;
            }
        // Its first request went on from the stored bytes.
        for (qsizetype i = logged; i < server->requests().size(); ++i) {
            const auto& request = server->requests().at(i);
            if (request.method != "GET" || request.id != QLatin1String("S-1-1"))
                continue;
            if (before.isEmpty()) {
                EXPECT_TRUE(request.range.isEmpty());
            } else {
                const QByteArray from =
                    "bytes=" + QByteArray::number(qMax<qsizetype>(0, before.size() - 65536)) + "-";
                EXPECT_EQ(request.range, from) << "continued from the stored bytes";
                resumed += request.range == from;
            }
            break;
        }
        const varelta::testing::StoredItem now = stored();
        EXPECT_TRUE(served.startsWith(now.bytes)) << "only the served bytes, in order";
        EXPECT_GE(now.bytes.size(), before.size()) << "nothing stored was lost";
        if (::testing::Test::HasFailure())
            return;

        lastHeard = -1;
        heardMarks.clear();
        for (const ProgressLine& mark : seen) {
            if (mark.phase == "heard")
                lastHeard = static_cast<double>(mark.count);
            heardMarks += mark.phase + " " + std::to_string(mark.count) + " at " +
                          std::to_string(int(mark.atMs)) + "; ";
        }
        if (reached && process.exitStatus() == QProcess::CrashExit) {
            ++landed;
            EXPECT_FALSE(now.hasFile && now.bytes != served) << "marked without its whole recording";
            before = now.bytes;
        } else {
            // It stored the whole before the moment: byte for byte, and the next download starts anew.
            EXPECT_EQ(process.exitCode(), 0);
            EXPECT_TRUE(now.hasFile);
            EXPECT_TRUE(now.bytes == served);
            reset();
            before.clear();
            lastHeard = -1;
            ++downloads;
        }
    }
    std::cout << landed << " kills landed in " << attempts << " attempts over " << downloads << " downloads; "
              << resumed << " runs went on with a Range, " << offered << " offered the place heard"
              << std::endl;
    EXPECT_GE(landed, KILLS);
    EXPECT_GE(resumed, KILLS / 2);
    EXPECT_GE(offered, KILLS / 2);
}
