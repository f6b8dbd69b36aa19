#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varelta {

namespace {
const QByteArray ACTIVATE = "activate\n";
const QByteArray ACKNOWLEDGED = "activated\n";

// Whether the other end of a connected local socket runs as this user.
bool peerIsThisUser(qintptr descriptor) {
#if defined(Q_OS_LINUX)
    struct ucred cred {};
    socklen_t size = sizeof cred;
    if (descriptor < 0 ||
        getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 ||
        size != sizeof cred)
        return false;
    return cred.uid == geteuid();
#else
    // The private folder (Unix) or the user-only pipe (Windows) already keeps other users out.
    Q_UNUSED(descriptor);
    return true;
#endif
}

#if defined(Q_OS_UNIX)
// Empty when `path` is a folder of this user that nobody else may enter; else why not.
QString checkPrivate(const QString& path) {
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("the folder %1 cannot be read: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder").arg(path);
    if (st.st_uid != geteuid())
        return QStringLiteral("the folder %1 belongs to another user").arg(path);
    if ((st.st_mode & 077) != 0)
        return QStringLiteral("the folder %1 is open to other users").arg(path);
    return {};
}
#endif
} // namespace

QString SingleInstance::canonicalKey(const QString& path) {
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QStringList missing;
    while (!info.exists()) {
        const QString parent = info.path();
        if (parent == info.filePath())
            break;
        missing.prepend(info.fileName());
        info = QFileInfo(parent);
    }
    const QString base = info.exists() ? info.canonicalFilePath() : info.filePath();
    return missing.isEmpty() ? base : QDir(base).filePath(missing.join(QLatin1Char('/')));
}

QString SingleInstance::runtimeFolder(QString* why) {
#if defined(Q_OS_UNIX)
    QString refused;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        refused = checkPrivate(runtime);
        if (refused.isEmpty())
            return runtime;
    }
    // The fallback's name is easy to guess, so someone else may have made it first: it is checked
    // like the runtime folder, never trusted for having the right name.
    const QString own = QDir(QDir::tempPath()).filePath(QStringLiteral("varelta-%1").arg(geteuid()));
    if (mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST) {
        if (why)
            *why = QStringLiteral("the folder %1 cannot be made: %2").arg(own, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    const QString fallbackRefused = checkPrivate(own);
    if (fallbackRefused.isEmpty())
        return own;
    if (why)
        *why = refused.isEmpty() ? fallbackRefused : refused + QStringLiteral("; ") + fallbackRefused;
    return {};
#else
    Q_UNUSED(why);
    return {};
#endif
}

SingleInstance::SingleInstance(const QString& key, QObject* parent) : QObject(parent) {
    // A hash keeps the name short and free of path characters; the user name keeps users apart
    // where the name is global (a Windows pipe).
    const QByteArray hash =
        QCryptographicHash::hash((qEnvironmentVariable("USER") + '\n' + canonicalKey(key)).toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(24);
    const QString base = QStringLiteral("varelta-") + QString::fromLatin1(hash);
#if defined(Q_OS_UNIX)
    const QString folder = runtimeFolder(&_error);
    _name = folder.isEmpty() ? QString() : QDir(folder).filePath(base);
#else
    _name = base;
#endif
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::activateRunning(int timeoutMs) {
    if (_name.isEmpty())
        return false;
    // The first copy may answer from this thread (a test), so the wait runs the event loop.
    QLocalSocket socket;
    QEventLoop loop;
    QByteArray reply;
    bool acknowledged = false;
    bool finished = false;
    auto finish = [&] {
        finished = true;
        loop.quit();
    };
    connect(&socket, &QLocalSocket::connected, &loop, [&] {
        if (!peerIsThisUser(socket.socketDescriptor())) {
            finish();
            return;
        }
        socket.write(ACTIVATE);
    });
    connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        reply += socket.readAll();
        if (reply.contains(ACKNOWLEDGED)) {
            acknowledged = true;
            finish();
        }
    });
    connect(&socket, &QLocalSocket::errorOccurred, &loop, finish);
    connect(&socket, &QLocalSocket::disconnected, &loop, finish);
    QTimer::singleShot(timeoutMs, &loop, finish);
    socket.connectToServer(_name);
    if (!finished)
        loop.exec();
    socket.abort();
    return acknowledged;
}

bool SingleInstance::listen() {
    if (_server)
        return _server->isListening();
    if (_name.isEmpty())
        return false;
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(_name)) {
        // Nobody acknowledged activateRunning(), so the socket is a leftover of a crash or of a
        // copy that hangs; the folder is this user's own, so nobody else's socket is removed.
        QLocalServer::removeServer(_name);
        if (!_server->listen(_name)) {
            _error = QStringLiteral("the socket %1 cannot be made: %2").arg(_name, _server->errorString());
            return false;
        }
    }
    connect(_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = _server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!peerIsThisUser(socket->socketDescriptor())) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Only the one request is known; anything else is ignored.
                if (!socket->readAll().startsWith(ACTIVATE.trimmed()))
                    return;
                socket->write(ACKNOWLEDGED);
                socket->flush();
                emit activationRequested();
            });
        }
    });
    return true;
}

} // namespace varelta
