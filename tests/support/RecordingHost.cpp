#include "RecordingHost.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <algorithm>

namespace varelta::testing {

std::unique_ptr<recordings::RecordingServer> startRecordingServer(qint64 fixedBytes) {
    auto server = std::make_unique<recordings::RecordingServer>(recordings::RecordingLibrary::fromCatalogue(
        QStringLiteral(VARELTA_SOURCE_DIR "/src/dataobj/catalogue.csv"),
        QStringLiteral(VARELTA_SOURCE_DIR "/src/dataobj/samples"), fixedBytes));
    EXPECT_TRUE(server->listen()) << "no free loopback port";
    return server;
}

void serve() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void settle(const recordings::RecordingServer& server) {
    const QDeadlineTimer deadline(10000);
    for (int quiet = 0; quiet < 2 && !deadline.hasExpired();) {
        serve();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto sockets = server.findChildren<QTcpSocket*>();
        const bool open = std::any_of(sockets.begin(), sockets.end(), [](const QTcpSocket* s) {
            return s->state() == QAbstractSocket::ConnectedState;
        });
        quiet = open ? 0 : quiet + 1;
    }
}

} // namespace varelta::testing
