#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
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

// The open lock file. Closing it (or the end of the process, however it ends) lets the lock go.
struct SingleInstance::LockFile {
#if defined(Q_OS_WIN)
    HANDLE handle = INVALID_HANDLE_VALUE;
    // The lock lies beyond any name written at the start, so that later starts can still read it.
    static OVERLAPPED lockedByte() {
        OVERLAPPED at{};
        at.OffsetHigh = 1;
        return at;
    }
    ~LockFile() {
        if (handle == INVALID_HANDLE_VALUE)
            return;
        OVERLAPPED at = lockedByte();
        UnlockFileEx(handle, 0, 1, 0, &at);
        CloseHandle(handle);
    }
#else
    int fd = -1;
    ~LockFile() {
        if (fd >= 0)
            ::close(fd);
    }
#endif

    Lock take(const QString& path, QString* why) {
#if defined(Q_OS_WIN)
        const QString nativePath = QDir::toNativeSeparators(path);
        const auto native = reinterpret_cast<const wchar_t*>(nativePath.utf16());
        const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        handle = CreateFileW(native, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
            handle = CreateFileW(native, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            *why = qt_error_string(int(GetLastError()));
            return Lock::Failed;
        }
        OVERLAPPED at = lockedByte();
        if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
            return Lock::Taken;
        const DWORD error = GetLastError();
        CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
            return Lock::Busy;
        *why = qt_error_string(int(error));
        return Lock::Failed;
#else
        const QByteArray native = QFile::encodeName(path);
        fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // A library this user may only read is still guarded: a shared lock needs no write access.
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
            fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            *why = qt_error_string(errno);
            return Lock::Failed;
        }
        int result;
        do
            result = ::flock(fd, LOCK_EX | LOCK_NB);
        while (result != 0 && errno == EINTR);
        if (result == 0)
            return Lock::Taken;
        const int error = errno;
        ::close(fd);
        fd = -1;
        if (error == EWOULDBLOCK)
            return Lock::Busy;
        *why = qt_error_string(error);
        return Lock::Failed;
#endif
    }

    // Replaces the file's text by `line`; a file this user cannot write keeps none.
    void write(const QByteArray& line) {
#if defined(Q_OS_WIN)
        DWORD written = 0;
        if (SetFilePointer(handle, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER && SetEndOfFile(handle))
            WriteFile(handle, line.constData(), DWORD(line.size()), &written, nullptr);
#else
        if (::ftruncate(fd, 0) == 0)
            (void)!::pwrite(fd, line.constData(), size_t(line.size()), 0);
#endif
    }
};

SingleInstance::SingleInstance(const QString& key, QObject* parent)
    : QObject(parent), _lockPath(QFileInfo(key).absoluteFilePath() + QStringLiteral(".lock")) {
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

SingleInstance::~SingleInstance() {
    // Closing the server removes its socket file by name: that must happen while the lock still
    // keeps the next copy from making its own socket of that name.
    delete _server;
    _server = nullptr;
    if (_holdUntilExit) {
        // The system lets it go with the process. Never destroyed, not even among the statics, and
        // still reachable from one, so it is no leak.
        static auto* heldToTheEnd = new std::vector<std::unique_ptr<LockFile>>;
        heldToTheEnd->push_back(std::move(_lock));
    }
}

QString SingleInstance::holderName() const {
    // The holder may run with another user name or runtime folder, or have reached the library by
    // another path: it wrote where it listens. Only a whole line counts, as it may be writing now.
    QFile file(_lockPath);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray text = file.read(4096);
        if (const qsizetype end = text.indexOf('\n'); end >= 0)
            return QString::fromUtf8(text.left(end)); // empty: the holder has no socket
    }
    return _name;
}

SingleInstance::Answer SingleInstance::ask(const QString& name, int timeoutMs) {
    if (name.isEmpty())
        return Answer::Unreachable;
    // The first copy may answer from this thread (a test), so the wait runs the event loop.
    QLocalSocket socket;
    QEventLoop loop;
    QByteArray reply;
    Answer answer = Answer::Unreachable;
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
        answer = Answer::Silent;
        socket.write(ACTIVATE);
    });
    connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        reply += socket.readAll();
        if (reply.contains(ACKNOWLEDGED)) {
            answer = Answer::Acknowledged;
            finish();
        }
    });
    connect(&socket, &QLocalSocket::errorOccurred, &loop, finish);
    connect(&socket, &QLocalSocket::disconnected, &loop, finish);
    QTimer::singleShot(std::max(timeoutMs, 0), &loop, finish);
    socket.connectToServer(name);
    if (!finished)
        loop.exec();
    socket.abort();
    return answer;
}

bool SingleInstance::activateRunning(int timeoutMs) {
    return ask(holderName(), timeoutMs) == Answer::Acknowledged;
}

SingleInstance::Lock SingleInstance::takeLock() {
    if (_lock)
        return Lock::Taken;
    const QString folder = QFileInfo(_lockPath).absolutePath();
    QString why;
    Lock result = Lock::Failed;
    auto file = std::make_unique<LockFile>();
    if (!QDir().mkpath(folder))
        why = QStringLiteral("the folder cannot be made");
    else
        result = file->take(_lockPath, &why);
    if (result == Lock::Taken)
        _lock = std::move(file);
    else if (result == Lock::Failed)
        _error = QStringLiteral("the lock file %1 cannot be used: %2").arg(_lockPath, why);
    return result;
}

SingleInstance::Claim SingleInstance::claim(int answerMs, int reachMs) {
    // A copy that answers at once is the common case of a second start.
    if (ask(holderName(), std::min(answerMs, 1000)) == Answer::Acknowledged)
        return Claim::Activated;
    const QDeadlineTimer reach(reachMs);
    const QDeadlineTimer answer(answerMs);
    for (;;) {
        switch (takeLock()) {
        case Lock::Taken:
            serve();
            return Claim::Running;
        case Lock::Failed:
            return Claim::Unguarded;
        case Lock::Busy:
            break;
        }
        // The holder listens as soon as it has the lock, and answers once its event loop turns,
        // which a start that opens a large library may delay.
        const Answer got = ask(holderName(), int(answer.remainingTime()));
        if (got == Answer::Acknowledged)
            return Claim::Activated;
        if ((got == Answer::Silent && answer.hasExpired()) || (got == Answer::Unreachable && reach.hasExpired())) {
            _error = tr("%1 is already running with the library in %2, and it does not respond. Close it, "
                        "then start %1 again.")
                         .arg(QCoreApplication::applicationName(),
                              QDir::toNativeSeparators(QFileInfo(_lockPath).absolutePath()));
            return Claim::Refused;
        }
        QEventLoop pause;
        QTimer::singleShot(20, &pause, &QEventLoop::quit);
        pause.exec();
    }
}

bool SingleInstance::listen() {
    if (_server)
        return _server->isListening();
    switch (takeLock()) {
    case Lock::Taken:
        return serve();
    case Lock::Busy:
        _error = QStringLiteral("another copy holds the lock file %1").arg(_lockPath);
        return false;
    case Lock::Failed:
        return false;
    }
    return false;
}

bool SingleInstance::serve() {
    if (_server)
        return _server->isListening();
    bool listening = false;
    if (!_name.isEmpty()) {
        _server = new QLocalServer(this);
        _server->setSocketOptions(QLocalServer::UserAccessOption);
        // Only the holder of the lock listens, so a socket of this name is a leftover of a copy
        // that ended; the folder is this user's own, so nobody else's socket is removed.
        listening = _server->listen(_name);
        if (!listening) {
            QLocalServer::removeServer(_name);
            listening = _server->listen(_name);
        }
        if (!listening)
            _error = QStringLiteral("the socket %1 cannot be made: %2").arg(_name, _server->errorString());
    }
    // An empty line tells later starts that this copy cannot be reached.
    _lock->write((listening ? _name.toUtf8() : QByteArray()) + '\n');
    if (!listening)
        return false;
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
