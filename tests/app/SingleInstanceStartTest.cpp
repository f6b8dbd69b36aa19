// The real program twice on one data folder: a second start through a symbolic link ends after the
// first acknowledged, and a socket that never answers does not keep the program from starting.
#include "dataobj/ADM.h"
#include "platform/SingleInstance.h"
#include "platform/media/MprisSession.h"
#include "support/PrivateBus.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace varelta;
using namespace varelta::testing;

namespace {

// Starts the built program as child processes on a private session bus and judges them from
// outside, by process state and by the player's name appearing on that bus.
class SingleInstanceStartTest : public ::testing::Test {
protected:
    // Without a private bus there is no sign that a program has come up, so the tests are skipped
    // rather than failed.
    void SetUp() override {
        if (!bus.available())
            GTEST_SKIP() << bus.reason().toStdString();
        client = std::make_unique<QDBusConnection>(bus.connect(QStringLiteral("client")));
        ASSERT_TRUE(client->isConnected());
    }
    // A program still running is killed and waited for here, before the temporary folder it works
    // in is removed.
    void TearDown() override {
        for (auto& p : programs) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
        }
    }
    // The fixture keeps ownership in programs; the returned pointer is valid until the fixture is
    // destroyed.
    QProcess* start(const QString& dataDir) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the child at the private bus, so a copy of the program on the desktop's own bus
        // cannot be mistaken for it.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedOutputChannel);
        p->start(QStringLiteral(VARELTA_APP_BINARY), {QStringLiteral("--data-dir"), dataDir,
                                                       QStringLiteral("--download-host"), QStringLiteral("http://127.0.0.1:9")});
        programs.push_back(std::move(p));
        return programs.back().get();
    }
    // qWaitFor() runs the event loop between polls, so sockets served by the test itself are
    // answered during the wait too.
    bool playerOnBus(int ms = 20000) {
        return QTest::qWaitFor(
            [&] { return client->interface()->isServiceRegistered(QLatin1String(MprisSession::SERVICE)).value(); }, ms);
    }

    // Members are destroyed from last to first: the processes go before the folder and the bus
    // they use.
    PrivateBus bus;
    QTemporaryDir root;
    std::unique_ptr<QDBusConnection> client;
    std::vector<std::unique_ptr<QProcess>> programs;
};

TEST_F(SingleInstanceStartTest, ASecondStartThroughALinkEndsAndLeavesTheFirstRunning) {
    const QString real = root.path() + "/real";
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, root.path() + "/link"));
    QProcess* first = start(real);
    ASSERT_TRUE(first->waitForStarted(10000));
    // The first copy must be up before the second starts, otherwise it would be open which of the
    // two gives way.
    ASSERT_TRUE(playerOnBus());

    QProcess* second = start(root.path() + "/link");
    ASSERT_TRUE(second->waitForFinished(20000)) << "a second copy runs on the same database";
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(SingleInstanceStartTest, ASocketThatNeverAnswersDoesNotKeepTheProgramFromStarting) {
    const QString dir = root.path() + "/data";
    ASSERT_TRUE(QDir().mkpath(dir));
    // The name the program will use, held by a listener that takes the request and says nothing.
    const SingleInstance probe(QDir(dir).filePath(QLatin1String(ADM::DB_PATH)));
    ASSERT_TRUE(probe.error().isEmpty()) << probe.error().toStdString();
    QLocalServer squatter;
    // Must listen before the program starts, or the program would find the name free and the case
    // would not arise.
    ASSERT_TRUE(squatter.listen(probe.serverName())) << squatter.errorString().toStdString();
    int asked = 0;
    QObject::connect(&squatter, &QLocalServer::newConnection, [&] {
        // One signal may stand for several waiting connections, so the queue is emptied until it
        // returns null.
        while (QLocalSocket* s = squatter.nextPendingConnection()) {
            ++asked;
            QObject::connect(s, &QLocalSocket::readyRead, s, [s] { s->readAll(); });
        }
    });

    QProcess* program = start(dir);
    ASSERT_TRUE(program->waitForStarted(10000));
    EXPECT_TRUE(playerOnBus()) << "the program gave up instead of starting";
    EXPECT_EQ(program->state(), QProcess::Running);
    // Without this count the test would also pass if the program used another socket name and met
    // no obstacle.
    EXPECT_GE(asked, 1) << "it did try the socket first";
}

} // namespace
