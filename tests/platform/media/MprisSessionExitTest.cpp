// The program's one media session goes with the application, never later with the statics: Qt
// closes the bus connection as the process ends, and a session still registered on it then crashed
// the process on its way out. Each case is a child process of this executable that publishes the
// platform's session on a bus of the test's own and then ends one way or another.
#include "platform/media/MediaSession.h"
#include "platform/media/MprisSession.h"

#include "support/ChildProcess.h"
#include "support/PrivateBus.h"

#include <QDBusConnectionInterface>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace varelta;
using namespace varelta::testing;

namespace {

// The test main points the session bus nowhere; the child takes the test's from here.
constexpr const char* BUS_VARIABLE = "VARELTA_TEST_MPRIS_BUS";
constexpr const char* REGISTERED = "player registered";

// Publishes a playing recording as the play screen does, then ends: back through main (the
// application is destroyed, then the statics) or through exit() (the application is never
// destroyed; only the statics are).
int publishThenEnd(bool throughExit) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", qgetenv(BUS_VARIABLE));
    auto* session = qobject_cast<MprisSession*>(&MediaSession::instance());
    if (!session || !session->isRegistered())
        return 3;
    session->setTrack(QStringLiteral("A recording"), 60000);
    session->setStatus(MediaSession::Status::Playing);
    std::printf("%s\n", REGISTERED);
    std::fflush(stdout);
    if (throughExit)
        std::exit(0);
    return 0;
}

const ChildEntry returning("mpris-exit-return", [] { return publishThenEnd(false); });
const ChildEntry exiting("mpris-exit-exit", [] { return publishThenEnd(true); });

class MprisSessionExitTest : public ::testing::TestWithParam<const char*> {};

TEST_P(MprisSessionExitTest, TheProcessEndsCleanlyAndLeavesTheBus) {
    PrivateBus bus;
    if (!bus.available())
        GTEST_SKIP() << bus.reason().toStdString();
    QDBusConnection client = bus.connect(QStringLiteral("client"));
    ASSERT_TRUE(client.isConnected());

    QProcess child;
    QProcessEnvironment env;
    env.insert(QLatin1String(BUS_VARIABLE), bus.address());
    startChild(child, QLatin1String(GetParam()), env);
    ASSERT_TRUE(child.waitForFinished(60000)) << "the child did not end";
    const QByteArray out = child.readAllStandardOutput();
    ASSERT_TRUE(out.contains(REGISTERED)) << "the child published no player (exit code " << child.exitCode() << ")";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "the child crashed on its way out";
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_FALSE(client.interface()->isServiceRegistered(QLatin1String(MprisSession::SERVICE)).value());
}

INSTANTIATE_TEST_SUITE_P(Ends, MprisSessionExitTest, ::testing::Values("mpris-exit-return", "mpris-exit-exit"),
                         [](const auto& info) {
                             return std::string(info.param) == "mpris-exit-return" ? "ThroughMain" : "ThroughExit";
                         });

} // namespace
