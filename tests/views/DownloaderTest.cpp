/*
 * Tests the parts of Downloader that need no recording server: the percentage, the choice of a
 * connection type from a list of interfaces, and the flags and signals around load, cancel and
 * unload. The addresses used are refused, missing or impossible to request, so the tests check for
 * signals that must not come as well as for those that must. The reachability monitor starts with
 * the downloader and runs apart from any download.
 */
#include "views/Downloader.h"

#include "platform/network/ReachabilityMonitor.h"

#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

using namespace varelta;

namespace {

// A loopback address on which nothing listens: every request to it is refused at once.
QString closedAddress() {
    QTcpServer probe;
    // Port 0 lets the system choose a free port. The number has to be read before the close, after
    // which nothing listens on it.
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    return address;
}

} // namespace

TEST(DownloaderUnit, PercentIsTruncatedAndZeroWithoutATotal) {
    struct Case {
        qint64 loaded, total;
        int expected;
    };
    // Percentages are cut, not rounded: 99999 of 100000 is 99.999 and gives 99, so 100 means that
    // everything arrived. A total of 0 gives 0 without a division. The 60 MiB cases need 64-bit
    // arithmetic, as 62914560 times 100 is 6291456000.
    const std::vector<Case> cases = {
        {12345, 100000, 12}, {0, 100000, 0},         {99999, 100000, 99},
        {100000, 100000, 100}, {5, 0, 0},            {60LL << 20, 60LL << 20, 100},
        {(60LL << 20) - 1, 60LL << 20, 99},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Downloader::percent(c.loaded, c.total), c.expected) << c.loaded << " of " << c.total;
}

TEST(DownloaderUnit, ConnectionTypeIsTheFirstActiveWifiOrMobileInterface) {
    using List = QList<NetworkInterfaceInfo>;
    struct Case {
        const char* name;
        List interfaces;
        QString expected;
    };
    // Names are compared whole and in any capitals, so "wifi0" does not count as wifi. Inactive
    // interfaces are passed over, and of the rest the first in the list wins, even when that is
    // mobile with wifi after it.
    const std::vector<Case> cases = {
        {"wifi in any capitals", {{"WiFi", true}}, "WIFI"},
        {"upper-case mobile", {{"MOBILE", true}}, "MOBILE"},
        {"inactive mobile, then active wifi", {{"mobile", false}, {"wifi", true}}, "WIFI"},
        {"first active of both counts", {{"mobile", true}, {"wifi", true}}, "MOBILE"},
        {"other names are passed over", {{"eth0", true}, {"wifi0", true}, {"mobile", true}}, "MOBILE"},
        {"no active interface", {{"wifi", false}, {"mobile", false}}, ""},
        {"no interface", {}, ""},
    };
    Downloader downloader({}, closedAddress());
    for (const auto& c : cases) {
        EXPECT_EQ(Downloader::connectionTypeOf(c.interfaces), c.expected) << c.name;
        // One downloader serves all cases, so the second check also shows that a new source takes
        // effect and no earlier answer is kept.
        downloader.setInterfaceSource([&] { return c.interfaces; });
        EXPECT_EQ(downloader.connectionType(), c.expected) << c.name << " (through the source)";
    }
}

TEST(DownloaderUnit, DeviceInterfacesAreNamedAfterTheirKind) {
    struct Case {
        const char* systemName;
        int type;
        QString expected;
    };
    // Either the reported type or the system name can decide: wlan0 is reported as Ethernet and is
    // wifi by its name, while en0 is wifi by its type. Other interfaces keep their system name.
    const std::vector<Case> cases = {
        {"wlan0", QNetworkInterface::Ethernet, "wifi"},
        {"wlp2s0", QNetworkInterface::Ethernet, "wifi"},
        {"en0", QNetworkInterface::Wifi, "wifi"},
        {"rmnet_data0", QNetworkInterface::Unknown, "mobile"},
        {"ccmni1", QNetworkInterface::Unknown, "mobile"},
        {"eth0", QNetworkInterface::Ethernet, "eth0"},
        {"lo", QNetworkInterface::Loopback, "lo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetworkInterfaces::nameFor(c.systemName, c.type), c.expected) << c.systemName;
    // The real interfaces differ from machine to machine, so just a name is required of each, and
    // an empty list passes.
    for (const auto& iface : NetworkInterfaces::list())
        EXPECT_FALSE(iface.name.isEmpty());
}

TEST(DownloaderUnit, LosingTheInternetWhileIdleOnlyUpdatesTheFlag) {
    Downloader downloader(closedAddress() + "/uc?export=download&id=S-1-1", closedAddress());
    QSignalSpy interrupted(&downloader, &Downloader::downloadInterrupted);
    QSignalSpy connected(&downloader, &Downloader::internetConnectedChanged);
    EXPECT_FALSE(downloader.internetConnected()) << "false until the monitor reports";
    EXPECT_TRUE(downloader.monitor()->isRunning()) << "the monitor starts with the downloader";
    // Attached before the event loop turns, so that the monitor's first report is caught.
    QSignalSpy reported(downloader.monitor(), &ReachabilityMonitor::statusChanged);
    ASSERT_TRUE(reported.wait(5000));
    EXPECT_FALSE(reported.at(0).at(0).toBool());
    EXPECT_FALSE(downloader.internetConnected());
    EXPECT_EQ(connected.count(), 0) << "it was false already";
    // An interruption belongs to a running download, and load was not called here.
    EXPECT_EQ(interrupted.count(), 0);
    EXPECT_FALSE(downloader.isDownloading());
}

TEST(DownloaderUnit, CancelBeforeLoadOnlyClearsTheFlag) {
    Downloader downloader(closedAddress() + "/x", closedAddress());
    QSignalSpy progress(&downloader, &Downloader::downloadProgress);
    QSignalSpy downloading(&downloader, &Downloader::isDownloadingChanged);
    downloader.cancel();
    EXPECT_FALSE(downloader.isDownloading());
    EXPECT_EQ(progress.count(), 0);
    // The flag was false before the cancel, so there is no change to announce.
    EXPECT_EQ(downloading.count(), 0);
}

TEST(DownloaderUnit, AnAddressThatCannotBeRequestedSendsNoEventAndStaysDownloading) {
    for (const QString& url : {QStringLiteral("ftp://127.0.0.1/x"), QStringLiteral("not an address")}) {
        Downloader downloader(url, closedAddress());
        QSignalSpy progress(&downloader, &Downloader::downloadProgress);
        QSignalSpy interrupted(&downloader, &Downloader::downloadInterrupted);
        downloader.load();
        // The flag tells that load was called, not that data is arriving: it is raised even when
        // no request can be issued.
        EXPECT_TRUE(downloader.isDownloading()) << url.toStdString();
        // A request that is issued reports 10 at once.
        EXPECT_EQ(progress.count(), 0) << url.toStdString();
        EXPECT_EQ(interrupted.count(), 0) << url.toStdString();
    }
}

TEST(DownloaderUnit, WithoutAUrlOnlyTheMonitorRuns) {
    Downloader downloader({}, closedAddress());
    QSignalSpy progress(&downloader, &Downloader::downloadProgress);
    downloader.load();
    EXPECT_TRUE(downloader.isDownloading());
    EXPECT_EQ(progress.count(), 0);
    EXPECT_TRUE(downloader.monitor()->isRunning());
    // Undoes both starts: it stops the monitor, which has run since construction, and clears the
    // flag that load raised.
    downloader.unload();
    EXPECT_FALSE(downloader.monitor()->isRunning());
    EXPECT_FALSE(downloader.isDownloading());
}
