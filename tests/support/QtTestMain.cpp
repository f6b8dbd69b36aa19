#include <QApplication>
#include <QNetworkProxy>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

// Tests talk only to servers they start on loopback. Qt sends loopback requests straight to their
// server and everything else through the application proxy: a loopback port where nothing listens,
// so a request for any other host fails at once and never leaves the machine (not even to resolve
// its name).
void keepRequestsOnThisMachine() {
    QTcpServer free;
    free.listen(QHostAddress::LocalHost, 0);
    const quint16 port = free.serverPort();
    free.close();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
}

} // namespace

// Qt tests need a QApplication on the GUI thread; the offscreen platform keeps them display-free.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    keepRequestsOnThisMachine();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
