#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

namespace varelta {

namespace {
const QByteArray ACTIVATE = "activate\n";
}

SingleInstance::SingleInstance(const QString& key, QObject* parent) : QObject(parent) {
    // A hash keeps the name short and free of path characters; the user name keeps users apart.
    const QByteArray hash = QCryptographicHash::hash((qEnvironmentVariable("USER") + '\n' + key).toUtf8(),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(24);
    _name = QStringLiteral("varelta-") + QString::fromLatin1(hash);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::activateRunning(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(_name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(ACTIVATE);
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen() {
    if (_server)
        return _server->isListening();
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(_name)) {
        // Nobody answered activateRunning(), so the socket is a leftover of a crash.
        QLocalServer::removeServer(_name);
        if (!_server->listen(_name))
            return false;
    }
    connect(_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = _server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Only the one request is known; anything else is ignored.
                if (socket->readAll().startsWith(ACTIVATE.trimmed()))
                    emit activationRequested();
            });
        }
    });
    return true;
}

} // namespace varelta
