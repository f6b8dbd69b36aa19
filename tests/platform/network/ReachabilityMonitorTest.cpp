#include "platform/network/ReachabilityMonitor.h"
#include "support/RecordingHost.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

using namespace varelta;

TEST(ReachabilityMonitor, ReportsTheFirstAnswerAndEveryChange) {
    auto host = varelta::testing::startRecordingServer();
    // The probe asks for headers only; a 404 answer still means the host is there.
    ReachabilityMonitor monitor(QUrl(host->address() + "/nothing-here"));
    monitor.setInterval(30);
    QSignalSpy reports(&monitor, &ReachabilityMonitor::statusChanged);
    EXPECT_FALSE(monitor.available());
    monitor.start();
    ASSERT_TRUE(reports.wait(5000));
    EXPECT_TRUE(reports.at(0).at(0).toBool());
    EXPECT_TRUE(monitor.available());
    ASSERT_FALSE(host->requests().isEmpty());
    EXPECT_EQ(host->requests().first().method, "HEAD");

    // Later probes that agree report nothing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->requests().size() >= 3; }, 5000));
    EXPECT_EQ(reports.count(), 1);

    host.reset(); // the host goes away: the next probe is refused
    ASSERT_TRUE(reports.wait(5000));
    EXPECT_EQ(reports.count(), 2);
    EXPECT_FALSE(reports.at(1).at(0).toBool());
    EXPECT_FALSE(monitor.available());

    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_FALSE(reports.wait(200)) << "a stopped monitor reports nothing";
}

TEST(ReachabilityMonitor, AHostThatDoesNotAnswerIsUnreachable) {
    // Accepts connections but never answers: the probe times out.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    ReachabilityMonitor monitor(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort())));
    monitor.setProbeTimeout(200);
    QSignalSpy reports(&monitor, &ReachabilityMonitor::statusChanged);
    monitor.start();
    ASSERT_TRUE(reports.wait(5000));
    EXPECT_FALSE(reports.at(0).at(0).toBool());
    EXPECT_TRUE(monitor.hasReported());
}
