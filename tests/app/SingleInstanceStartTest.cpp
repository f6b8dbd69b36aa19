// The real program twice on one data folder: a second start through a symbolic link, a bind mount,
// another runtime folder or user name ends after the first acknowledged; one that finds the library
// held by a copy that does not answer says so and ends without touching it; and a socket that never
// answers does not keep the program from starting.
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

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace varelta;
using namespace varelta::testing;

namespace {

class SingleInstanceStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.available())
            GTEST_SKIP() << bus.reason().toStdString();
        client = std::make_unique<QDBusConnection>(bus.connect(QStringLiteral("client")));
        ASSERT_TRUE(client->isConnected());
    }
    void TearDown() override {
        for (auto& p : programs) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
        }
    }
    QProcess* start(const QString& dataDir, const QProcessEnvironment& extra = {}) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(extra);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedOutputChannel);
        p->start(QStringLiteral(VARELTA_APP_BINARY), {QStringLiteral("--data-dir"), dataDir,
                                                       QStringLiteral("--download-host"), QStringLiteral("http://127.0.0.1:9")});
        programs.push_back(std::move(p));
        return programs.back().get();
    }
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
    ASSERT_TRUE(squatter.listen(probe.serverName())) << squatter.errorString().toStdString();
    int asked = 0;
    QObject::connect(&squatter, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* s = squatter.nextPendingConnection()) {
            ++asked;
            QObject::connect(s, &QLocalSocket::readyRead, s, [s] { s->readAll(); });
        }
    });

    QProcess* program = start(dir);
    ASSERT_TRUE(program->waitForStarted(10000));
    EXPECT_TRUE(playerOnBus()) << "the program gave up instead of starting";
    EXPECT_EQ(program->state(), QProcess::Running);
    EXPECT_GE(asked, 1) << "it did try the socket first";
}

#ifdef Q_OS_LINUX
// How the second start reaches the data folder that the first one runs on ("real").
struct Spelling {
    const char* what;
    const char* dataDir; // below the test's folder; "mnt" is a bind mount of "real"
    const char* runtime; // XDG_RUNTIME_DIR: a private folder of this name below the test's folder
    const char* user;    // USER
};

void PrintTo(const Spelling& s, std::ostream* out) { *out << s.what; }

class SecondStartTest : public SingleInstanceStartTest, public ::testing::WithParamInterface<Spelling> {
protected:
    void TearDown() override {
        SingleInstanceStartTest::TearDown();
        if (mounted)
            ::umount2(QFile::encodeName(root.path() + "/mnt").constData(), MNT_DETACH);
    }
    bool mounted = false;
};

TEST_P(SecondStartTest, EndsAndLeavesTheFirstRunning) {
    const Spelling& s = GetParam();
    const QString real = root.path() + "/real";
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QDir().mkpath(root.path() + "/mnt"));
    if (QByteArray(s.dataDir) == "mnt") {
        if (::mount(QFile::encodeName(real).constData(), QFile::encodeName(root.path() + "/mnt").constData(), nullptr,
                    MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "a bind mount cannot be made here: " << std::strerror(errno);
        mounted = true;
    }
    QProcess* first = start(real);
    ASSERT_TRUE(first->waitForStarted(10000));
    ASSERT_TRUE(playerOnBus());

    QProcessEnvironment env;
    if (s.runtime) {
        const QString runtime = root.path() + "/" + s.runtime;
        ASSERT_EQ(::mkdir(QFile::encodeName(runtime).constData(), 0700), 0);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    }
    if (s.user)
        env.insert(QStringLiteral("USER"), QString::fromLatin1(s.user));
    QProcess* second = start(root.path() + "/" + s.dataDir, env);
    ASSERT_TRUE(second->waitForFinished(20000)) << "a second copy runs on the same database";
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
}

const Spelling SPELLINGS[] = {
    {"a bind mount of the data folder", "mnt", nullptr, nullptr},
    {"another runtime folder", "real", "other-runtime", nullptr},
    {"another user name", "real", nullptr, "someone-else"},
};

INSTANTIATE_TEST_SUITE_P(SingleInstanceStartTest, SecondStartTest, ::testing::ValuesIn(SPELLINGS),
                         [](const ::testing::TestParamInfo<Spelling>& info) { return std::to_string(info.index); });

TEST_F(SingleInstanceStartTest, ALibraryHeldByACopyThatDoesNotAnswerIsLeftAloneAndTheStartSaysWhy) {
    const QString dir = root.path() + "/data";
    const QString library = QFileInfo(QDir(dir).filePath(QLatin1String(ADM::DB_PATH))).absolutePath();
    ASSERT_TRUE(QDir().mkpath(library));
    // Another copy holds the library and cannot be reached: it hangs, or it runs as another user.
    const QString lock = QDir(dir).filePath(QLatin1String(ADM::DB_PATH)) + ".lock";
    const int held = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    QProcess* program = start(dir);
    const bool ended = program->waitForFinished(20000);
    ::close(held);
    ASSERT_TRUE(ended) << "a second copy runs on the same database";
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 1);
    const QString said = QString::fromLocal8Bit(program->readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("Varelta is already running with the library in %1").arg(library))) << said.toStdString();
    EXPECT_EQ(QDir(library).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QFileInfo(lock).fileName()})
        << "the library was touched";
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QFileInfo(library).fileName()});
}
#endif

} // namespace
