// The download's handling of whatever a server sends back: the bytes are the whole response (status
// line, headers, a body of any length), served by a loopback server of our own that then closes the
// connection. The download must end in exactly one of completed, interrupted or refused, without a
// crash and without reserving what a server announces, and a completed body must be the length the
// server announced, when it announced one.
#include "platform/network/HttpDownload.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdlib>

using namespace varelta;

namespace {

// Answers every connection with the current response bytes after the request's headers, then closes.
class OneShotServer : public QTcpServer {
public:
    QByteArray response;

protected:
    void incomingConnection(qintptr handle) override {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            request->append(socket->readAll());
            if (!request->contains("\r\n\r\n") || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            socket->write(response);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "DownloadResponseFuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

OneShotServer& server() {
    static OneShotServer* s = [] {
        auto* created = new OneShotServer;
        if (!created->listen(QHostAddress::LocalHost, 0))
            std::abort();
        return created;
    }();
    return *s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    app();
    OneShotServer& s = server();
    s.response = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));

    HttpDownload download(
        QUrl(QStringLiteral("http://127.0.0.1:%1/uc?export=download&id=x").arg(s.serverPort())));
    download.setStallTimeout(2000);
    // As the downloader bounds it: what cannot be stored is refused.
    download.setLimit(qint64(64) << 20);
    int completed = 0, ended = 0;
    qint64 body = 0; // the bytes handed on since the body last started from zero
    QEventLoop loop;
    QObject::connect(&download, &HttpDownload::restartedFromZero, &loop, [&] { body = 0; });
    QObject::connect(&download, &HttpDownload::dataReceived, &loop, [&](const QByteArray& bytes) {
        body += bytes.size();
        if (body != download.received())
            std::abort();
    });
    QObject::connect(&download, &HttpDownload::completed, &loop, [&] {
        ++completed;
        if (download.total() > 0 && body != download.total())
            std::abort();
        loop.quit();
    });
    QObject::connect(&download, &HttpDownload::interrupted, &loop, [&] {
        ++ended;
        loop.quit();
    });
    QObject::connect(&download, &HttpDownload::refused, &loop, [&] {
        ++ended;
        loop.quit();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The first request, and once more when what came can be continued, as the downloader would.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!download.start().isEmpty())
            std::abort();
        guard.start(5000);
        loop.exec();
        if (!guard.isActive())
            std::abort(); // neither completed nor interrupted: the download hangs
        if (completed || !download.canResume())
            break;
        // An earlier attempt's bytes count as received when the next one continues them.
        body = download.received();
    }
    if (completed > 1)
        std::abort();
    download.abort();
    return 0;
}
