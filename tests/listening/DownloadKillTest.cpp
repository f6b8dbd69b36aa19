#include "listening/Downloader.h"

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

using namespace varelta;

namespace {

constexpr int KILLS = 30;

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
};

Stored readStored(const QString& path, const std::string& uid) {
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
    Stored stored{varelta::testing::readStoredItem(db, uid)};
    SQLite::Statement head(db, "SELECT complete FROM recording WHERE et_id = ?");
    head.bind(1, uid);
    stored.complete = head.executeStep() && head.getColumn(0).getInt() == 1;
    return stored;
}

} // namespace

// Killed at random moments while it downloads over a slow loopback link: each next run goes on
// from what the killed one stored, and the item is never marked without its whole recording.
TEST(DownloadKillTest, EachRunAfterAKillResumesFromWhatWasStoredAndTheEndIsByteForByte) {
    // Pieces are committed each second at this rate: a run lives long enough to store a few.
    auto server = varelta::testing::startRecordingServer(40'000'000);
    server->setFaults({.bytesPerSecond = 1'000'000});
    const recordings::Recording* recording = server->library().find("S-1-1");
    ASSERT_NE(recording, nullptr);
    const QByteArray served = recording->bytes();

    // The data folder of every run below; the catalogue's own folder goes with it.
    QTemporaryDir data;
    const QString path = data.filePath(QStringLiteral("com.orbekin.vr.db"));
    std::string uid;
    {
        varelta::testing::TempCatalogue catalogue;
        uid = varelta::testing::TempCatalogue::item("S", 1, "S-1-1")->uid();
        const QString made = catalogue.databasePath();
        ADM::releaseInstance();
        ASSERT_TRUE(QFile::copy(made, path));
    }
    QProcessEnvironment env;
    env.insert(QStringLiteral("VARELTA_KILL_DB"), path);
    env.insert(QStringLiteral("VARELTA_KILL_UID"), QString::fromStdString(uid));
    env.insert(QStringLiteral("VARELTA_KILL_URL"), server->urlFor(QStringLiteral("S-1-1")));
    env.insert(QStringLiteral("VARELTA_KILL_HOST"), server->address());

    std::mt19937 random(20261226);
    int resumed = 0;
    for (int kill = 0; kill < KILLS; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const qsizetype storedBefore = readStored(path, uid).bytes.size();
        const qsizetype logged = server->requests().size();
        QProcess process;
        varelta::testing::startChild(process, QStringLiteral("downloadUntilStored"), env);
        ASSERT_TRUE(process.waitForStarted(5000));
        QTest::qWait(std::uniform_int_distribution<int>(200, 2500)(random));
        process.kill();
        ASSERT_TRUE(process.waitForFinished(5000));
        if (process.exitStatus() == QProcess::NormalExit) {
            EXPECT_EQ(process.exitCode(), 0) << "the child failed on its own";
            break; // it finished before the kill
        }

        const Stored stored = readStored(path, uid);
        EXPECT_TRUE(served.startsWith(stored.bytes)) << "only the served bytes, in order";
        if (stored.hasFile) {
            EXPECT_TRUE(stored.complete);
            EXPECT_EQ(stored.bytes, served) << "marked without its whole recording";
        }
        // The killed run's first request went on from what the run before it had stored.
        for (qsizetype i = logged; i < server->requests().size(); ++i) {
            const auto& request = server->requests().at(i);
            if (request.method != "GET" || request.id != QLatin1String("S-1-1"))
                continue;
            if (storedBefore > 0) {
                EXPECT_EQ(request.range, "bytes=" + QByteArray::number(storedBefore) + "-");
                EXPECT_EQ(request.ifRange, recording->etag);
                resumed += request.range == "bytes=" + QByteArray::number(storedBefore) + "-";
            } else {
                EXPECT_TRUE(request.range.isEmpty());
            }
            break;
        }
        if (::testing::Test::HasFailure())
            return;
    }

    QProcess last;
    varelta::testing::startChild(last, QStringLiteral("downloadUntilStored"), env);
    // The server answers on this thread: wait with the event loop running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return last.state() == QProcess::NotRunning; }, 60000)) << "the last run never ended";
    EXPECT_EQ(last.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(last.exitCode(), 0);
    const Stored stored = readStored(path, uid);
    EXPECT_TRUE(stored.hasFile);
    EXPECT_TRUE(stored.complete);
    EXPECT_EQ(stored.bytes.size(), served.size());
    EXPECT_TRUE(stored.bytes == served) << "byte for byte";
    EXPECT_GE(resumed, KILLS / 3) << "few runs went on from stored pieces";
}
