#include "listening/Downloader.h"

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

using namespace varelta;
using varelta::testing::ForwardMoments;
using varelta::testing::KillSchedule;
using varelta::testing::ProgressLine;
using varelta::testing::ProgressPipe;

namespace {

constexpr int KILLS = 30;

// The moments of the download path: each piece committed, the closing check begun (every piece
// in), its answer taken (the last moment before the item is marked) and the mark committed.
const std::vector<std::string> PHASES = {"piece-committed", "check-started", "recording-checked", "recording-marked"};

// The child: one run of the program's downloader on the item, restarting after each interruption
// as the play screen does, until the recording is stored.
int downloadUntilStored() {
    const QString db = qEnvironmentVariable("VARELTA_KILL_DB");
    ADM& adm = ADM::instance({.shippedFile = QStringLiteral("/nonexistent/catalogue.db"), .workingFile = db});
    if (!adm.startupError().isEmpty())
        return 3;
    auto item = adm.getEmpThree(qEnvironmentVariable("VARELTA_KILL_UID").toStdString());
    if (!item)
        return 4;
    Downloader downloader(qEnvironmentVariable("VARELTA_KILL_URL"), qEnvironmentVariable("VARELTA_KILL_HOST"));
    downloader.setRetryDelays(20, 100);
    downloader.setItem(item);
    QObject::connect(&downloader, &Downloader::downloadInterrupted, [&] { downloader.load(); });
    QObject::connect(&downloader, &Downloader::downloadComplete, [] { QCoreApplication::exit(0); });
    QObject::connect(&downloader, &Downloader::downloadFailed, [] { QCoreApplication::exit(5); });
    downloader.load();
    return QCoreApplication::exec();
}
const varelta::testing::ChildEntry child("downloadUntilStored", &downloadUntilStored);

struct Stored : varelta::testing::StoredItem {
    bool complete = false;
    int pieces = 0;
};

Stored readStored(const QString& path, const std::string& uid) {
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
    Stored stored{varelta::testing::readStoredItem(db, uid)};
    SQLite::Statement head(db, "SELECT complete FROM recording WHERE et_id = ?");
    head.bind(1, uid);
    stored.complete = head.executeStep() && head.getColumn(0).getInt() == 1;
    SQLite::Statement pieces(db, "SELECT COUNT(*) FROM recordingPiece WHERE et_id = ?");
    pieces.bind(1, uid);
    stored.pieces = pieces.executeStep() ? pieces.getColumn(0).getInt() : 0;
    return stored;
}

// A run's ordinals count from its own start: of the whole download's marks of `phase`, one that
// goes on from `stored` has passed these already.
long long passedOf(const std::string& phase, const Stored& stored) {
    if (phase == "piece-committed")
        return stored.pieces;
    return stored.complete ? 1 : 0;
}

} // namespace

// Killed at moments chosen from its own progress while it downloads over a throttled loopback
// link: each next run goes on from what the killed one stored, a piece reported committed is never
// lost, and the item is never marked without its whole recording. The moments are those of one
// whole download; once the stored one is past the next moment, it is run to its end (byte for
// byte) and the next download starts from nothing.
TEST(DownloadKillTest, EachRunAfterAKillResumesFromWhatWasStoredAndTheEndIsByteForByte) {
    // About a dozen pieces, a few seconds for the whole: each piece is a moment of its own.
    auto server = varelta::testing::startRecordingServer(12'000'000);
    server->setFaults({.bytesPerSecond = 8'000'000});
    const recordings::Recording* recording = server->library().find("S-1-1");
    ASSERT_NE(recording, nullptr);
    const QByteArray served = recording->bytes();

    // The data folder of the killed runs, and one for the whole run the moments come from, beside
    // the catalogue every download starts from.
    QTemporaryDir data, referenceData;
    const QString path = data.filePath(QStringLiteral("com.orbekin.vr.db"));
    const QString referencePath = referenceData.filePath(QStringLiteral("com.orbekin.vr.db"));
    const QString pristine = referenceData.filePath(QStringLiteral("pristine.db"));
    std::string uid;
    {
        varelta::testing::TempCatalogue catalogue;
        uid = varelta::testing::TempCatalogue::item("S", 1, "S-1-1")->uid();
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
        env.insert(QStringLiteral("VARELTA_KILL_UID"), QString::fromStdString(uid));
        env.insert(QStringLiteral("VARELTA_KILL_URL"), server->urlFor(QStringLiteral("S-1-1")));
        env.insert(QStringLiteral("VARELTA_KILL_HOST"), server->address());
        return env;
    };
    auto expectWhole = [&](const QString& file, const char* what) {
        const Stored stored = readStored(file, uid);
        EXPECT_TRUE(stored.hasFile) << what;
        EXPECT_TRUE(stored.complete) << what;
        EXPECT_EQ(stored.bytes.size(), served.size()) << what;
        EXPECT_TRUE(stored.bytes == served) << what << ": byte for byte";
    };
    auto runToTheEnd = [&](const QString& file) {
        QProcess last;
        varelta::testing::startChild(last, QStringLiteral("downloadUntilStored"), environment(file));
        ASSERT_TRUE(last.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return last.state() == QProcess::NotRunning; }, 60000)) << "a run never ended";
        EXPECT_EQ(last.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(last.exitCode(), 0);
    };

    // A whole download, whose reported marks the kills are chosen from.
    reset(referencePath);
    std::vector<ProgressLine> reference = varelta::testing::marksOfAWholeRun(
        QStringLiteral("downloadUntilStored"), environment(referencePath), varelta::testing::serve);
    ASSERT_FALSE(::testing::Test::HasFailure());
    expectWhole(referencePath, "the whole download");
    // Only this path's moments: a start's own marks are other tests' business.
    std::erase_if(reference, [](const ProgressLine& mark) {
        return std::find(PHASES.begin(), PHASES.end(), mark.phase) == PHASES.end();
    });
    KillSchedule schedule(reference, 20261226);
    for (const std::string& phase : PHASES)
        ASSERT_GT(std::count(schedule.phases().begin(), schedule.phases().end(), phase), 0) << phase;
    ASSERT_GE(schedule.marksOf("piece-committed"), 8) << "too few pieces to go on between";
    // About one round of the phases per download.
    ForwardMoments moments(schedule, reference, schedule.phases().size());

    reset(path);
    Stored before = readStored(path, uid);
    int resumed = 0;
    int downloads = 1;
    int attempt = 0;
    for (; schedule.landed() < KILLS && attempt < 2 * KILLS; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const KillSchedule::Moment moment = moments.next();
        KillSchedule::Moment own = ForwardMoments::from(moment, passedOf(moment.phase, before));
        if (own.ordinal < 1) {
            // The stored download is past this moment: it ends here, and the next one starts.
            runToTheEnd(path);
            expectWhole(path, "a download cut by kills");
            reset(path);
            before = readStored(path, uid);
            own = moment;
            ++downloads;
        }
        SCOPED_TRACE(moment.phase + " " + std::to_string(own.ordinal) + (moment.held ? " held" : " timed"));

        const qsizetype logged = server->requests().size();
        ProgressPipe pipe;
        QProcessEnvironment reporting = environment(path);
        reporting.insert(varelta::testing::progressEnvironment(pipe.write, KillSchedule::holdValue(own)));
        QProcess process;
        varelta::testing::startChild(process, QStringLiteral("downloadUntilStored"), reporting);
        ASSERT_TRUE(process.waitForStarted(5000));
        pipe.closeWrite();
        std::vector<ProgressLine> seen;
        const bool reached = schedule.awaitMoment(pipe.read, static_cast<pid_t>(process.processId()), own,
                                                  &seen, 60000, varelta::testing::serve);
        ASSERT_TRUE(process.waitForFinished(10000));
        varelta::testing::settle(*server);
        const bool landed = reached && process.exitStatus() == QProcess::CrashExit;
        schedule.record(moment, landed);

        const Stored stored = readStored(path, uid);
        EXPECT_TRUE(served.startsWith(stored.bytes)) << "only the served bytes, in order";
        if (stored.hasFile || stored.complete) {
            EXPECT_TRUE(stored.hasFile && stored.complete) << "the item's flag and the recording's mark are one commit";
            EXPECT_TRUE(stored.bytes == served) << "marked without its whole recording";
        }
        // What the run reported committed is there after the kill.
        long long committed = 0;
        for (const ProgressLine& mark : seen)
            if (mark.phase == "piece-committed")
                committed = mark.count;
        EXPECT_GE(stored.bytes.size(), before.bytes.size() + committed) << "a piece reported committed was lost";
        if (!landed) {
            // Its pieces fell otherwise than the reference's, and it ended before the moment.
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "the child died on its own";
            EXPECT_EQ(process.exitCode(), 0) << "the child failed on its own";
            EXPECT_TRUE(stored.complete) << "it ended without storing the recording";
        } else if (moment.held && moment.phase == "piece-committed") {
            EXPECT_EQ(stored.bytes.size(), before.bytes.size() + committed) << "a piece after the held one was stored";
            EXPECT_FALSE(stored.hasFile);
        } else if (moment.held && moment.phase == "recording-marked") {
            EXPECT_TRUE(stored.hasFile) << "the mark was committed before the kill";
        } else if (moment.held) {
            // Every piece is in and the check's answer is not yet written down.
            EXPECT_EQ(stored.bytes.size(), served.size());
            EXPECT_FALSE(stored.hasFile) << "marked before its check was answered";
        }
        // The killed run's first request went on from what the run before it had stored.
        for (qsizetype i = logged; i < server->requests().size(); ++i) {
            const auto& request = server->requests().at(i);
            if (request.method != "GET" || request.id != QLatin1String("S-1-1"))
                continue;
            // The last 64 KB stored are asked for again, to be compared.
            const QByteArray from = "bytes=" + QByteArray::number(qMax<qsizetype>(0, before.bytes.size() - 65536)) + "-";
            if (!before.bytes.isEmpty()) {
                EXPECT_EQ(request.range, from);
                EXPECT_EQ(request.ifRange, recording->etag);
                resumed += request.range == from;
            } else {
                EXPECT_TRUE(request.range.isEmpty());
            }
            break;
        }
        if (::testing::Test::HasFailure())
            return;
        before = stored;
    }
    std::cout << schedule.report() << "; in " << attempt << " attempts over " << downloads << " downloads" << std::endl;
    EXPECT_GE(schedule.landed(), KILLS);
    // The kills fell in every phase, so on both sides of each piece's commit and of the mark's.
    for (const std::string& phase : schedule.phases())
        EXPECT_GT(schedule.landedIn(phase), 0) << phase;
    EXPECT_GE(resumed, KILLS / 3) << "few runs went on from stored pieces";

    // The last download goes on to its end.
    runToTheEnd(path);
    expectWhole(path, "the last download");
}
