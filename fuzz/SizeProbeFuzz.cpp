// A host's answers to the size probe's HEAD requests, whatever they hold (any Content-Length, none,
// several, a wrong status): the input is up to four responses separated by NUL bytes, one for each
// resource asked. The probe ends within its deadline without a crash; every size is unknown or
// positive; and the total of the known ones is their exact sum or, past what a qint64 holds, the
// largest one with the overflow said.
#include "platform/network/SizeProbe.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <cstdlib>
#include <limits>

using namespace varelta;

namespace {

constexpr int RESOURCES = 4;

// Answers a request for "/r<i>" with response i after the request's headers, then closes.
class AnsweringServer : public QTcpServer {
public:
    QList<QByteArray> responses;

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
            const qsizetype at = request->indexOf(" /r");
            const int index = at < 0 ? -1 : request->at(at + 3) - '0';
            socket->write(index >= 0 && index < responses.size() ? responses[index] : QByteArray());
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "SizeProbeFuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

AnsweringServer& server() {
    static AnsweringServer* s = [] {
        auto* created = new AnsweringServer;
        if (!created->listen(QHostAddress::LocalHost, 0))
            std::abort();
        return created;
    }();
    return *s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    app();
    AnsweringServer& s = server();
    s.responses =
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0').mid(0, RESOURCES);
    while (s.responses.size() < RESOURCES)
        s.responses << s.responses.first();

    QList<QUrl> urls;
    for (int i = 0; i < RESOURCES; ++i)
        urls << QUrl(QStringLiteral("http://127.0.0.1:%1/r%2").arg(s.serverPort()).arg(i));
    SizeProbe probe;
    probe.setDeadline(2000);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&probe, &SizeProbe::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(5000);
    probe.start(urls);
    loop.exec();
    if (!finished)
        std::abort(); // past its own deadline
    if (probe.sizes().size() != RESOURCES)
        std::abort();
    __int128 sum = 0;
    int unknown = 0;
    for (const qint64 one : probe.sizes()) {
        if (one == SizeProbe::UNKNOWN)
            ++unknown;
        else if (one <= 0)
            std::abort(); // a size is positive or unknown
        else
            sum += one;
    }
    if (unknown != probe.unknownCount())
        std::abort();
    const bool overflows = sum > std::numeric_limits<qint64>::max();
    if (probe.knownTotalOverflows() != overflows)
        std::abort();
    if (probe.knownTotal() != (overflows ? std::numeric_limits<qint64>::max() : qint64(sum)))
        std::abort();
    return 0;
}
