#include "RecordingServer.h"

#include "ServerConnection.h"

#include <QTcpServer>
#include <QUrl>

namespace varelta::recordings {

RecordingServer::RecordingServer(RecordingLibrary library, QObject* parent)
    : QObject(parent), _library(std::move(library)), _server(new QTcpServer(this)) {
    _clock.start();
    connect(_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* socket = _server->nextPendingConnection())
            new ServerConnection(socket, this);
    });
}

RecordingServer::~RecordingServer() = default;

bool RecordingServer::listen(quint16 port) {
    return _server->listen(QHostAddress::LocalHost, port);
}

quint16 RecordingServer::port() const {
    return _server->serverPort();
}

QString RecordingServer::address() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QString RecordingServer::urlFor(const QString& id) const {
    return address() + QStringLiteral("/uc?export=download&id=") + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

void RecordingServer::setFaults(const ServerFaults& faults) {
    _faults = faults;
    _faultTurns = 0;
    _dropped = false;
}

const Recording* RecordingServer::bodyFor(const Recording* asked) const {
    const QString& id = !_faults.replacedBody.isEmpty() ? _faults.replacedBody : _faults.sameEtagBody;
    if (!_dropped || id.isEmpty())
        return asked;
    const Recording* other = _library.find(id);
    return other ? other : asked;
}

QByteArray RecordingServer::etagFor(const Recording& asked) const {
    if (_dropped && !_faults.replacedBody.isEmpty())
        if (const Recording* other = _library.find(_faults.replacedBody))
            return etagOf(*other);
    return etagOf(asked);
}

QByteArray RecordingServer::etagOf(const Recording& recording) const {
    if (_revision == 0)
        return recording.etag;
    QByteArray etag = recording.etag;
    // Inserted before the closing quote: "abc-3" becomes "abc-3-r2" at revision 2.
    etag.insert(etag.size() - 1, "-r" + QByteArray::number(_revision));
    return etag;
}

bool RecordingServer::takeFaultTurn() {
    // With `times` at 2 the first two calls after setFaults return true; a negative value sets no
    // limit.
    if (_faults.times >= 0 && _faultTurns >= _faults.times)
        return false;
    ++_faultTurns;
    return true;
}

} // namespace varelta::recordings
