/*
 * Runs a real nginx as a child process so that tests can download from it over loopback. start()
 * writes a configuration into the temporary folder, launches the master in the foreground and
 * polls the port until a connection succeeds; the port is then kept in _port for host() and later
 * starts. serve() puts files where that configuration looks for them, and requests() reads back
 * the access log in the field order that writeConfig() sets. Workers are found through /proc by
 * their parent, so that they can be killed apart from the master or cleaned up after it.
 */
#include "NginxHost.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#if defined(Q_OS_LINUX)
#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace varelta::testing {

namespace {

constexpr int PORT_TRIES = 5;
constexpr int START_WAIT_MS = 5000;

// Binding to port 0 lets the system choose. The probe closes on return, so the port is free at
// that moment but not reserved; 0 means that no port could be had.
quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// nginx logs an empty value as "-".
std::string field(const QByteArray& value) {
    // A header sent as a bare "-" therefore reads the same as one that was not sent.
    return value == "-" ? std::string() : value.toStdString();
}

} // namespace

QString NginxHost::binary() {
#if defined(Q_OS_LINUX)
    // Debian puts it in sbin, which an ordinary user's PATH may lack.
    QString found = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(
            QStringLiteral("nginx"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    return found;
#else
    return {}; // the configuration and the worker handling below are Linux's
#endif
}

NginxHost::NginxHost(qint64 limitRate) : _limitRate(limitRate) {
    // Workers of a master started by root run as nobody: they must be able to read the files.
    QFile::setPermissions(_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                           QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther);
    // The configuration names folders below temp, such as temp/body. nginx creates that last level
    // itself but not its parent, so temp has to exist beforehand.
    QDir(_dir.path()).mkpath(QStringLiteral("files"));
    QDir(_dir.path()).mkpath(QStringLiteral("temp"));
    // nginx reports start-up errors on stderr; merged, they are part of what readAll() returns in
    // start().
    _master.setProcessChannelMode(QProcess::MergedChannels);
#if defined(Q_OS_LINUX)
    // A test that crashes or is killed takes its nginx with it: the master shuts down on SIGTERM
    // and stops its workers.
    _master.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
}

// _master is declared after _dir, and stop() runs before either is destroyed, so nginx is down
// before its folder is removed.
NginxHost::~NginxHost() {
    stop();
}

QString NginxHost::writeConfig(quint16 port) const {
    const QString dir = _dir.path();
    QString conf;
#if defined(Q_OS_LINUX)
    // Without root the directive is ignored with a warning; as root it keeps the workers unprivileged.
    if (::geteuid() == 0)
        conf += QStringLiteral("user nobody nogroup;\n");
#endif
    // Chained arg() calls fill the lowest number left, at each place it occurs, so the order must
    // stay folder, port, rate. The log format has seven fields split by '|'; requests() drops
    // lines with another count, so both change together.
    conf +=
        QStringLiteral("worker_processes 1;\n"
                       "events { worker_connections 64; }\n"
                       "http {\n"
                       // escape=none: the validators' quotes are logged as they were sent.
                       "  log_format varelta escape=none '$request_uri|$status|$http_range|$http_if_range|'\n"
                       "    '$sent_http_etag|$body_bytes_sent|$sent_http_content_range';\n"
                       "  access_log %1/access.log varelta;\n"
                       "  client_body_temp_path %1/temp/body;\n"
                       "  proxy_temp_path %1/temp/proxy;\n"
                       "  fastcgi_temp_path %1/temp/fastcgi;\n"
                       "  uwsgi_temp_path %1/temp/uwsgi;\n"
                       "  scgi_temp_path %1/temp/scgi;\n"
                       "  server {\n"
                       "    listen 127.0.0.1:%2;\n"
                       "    location = /uc {\n"
                       // $arg_id is the raw query value: only plain ids name a file, nothing climbs out.
                       "      if ($arg_id !~ \"^[A-Za-z0-9_-]+$\") { return 404; }\n"
                       "      alias %1/files/$arg_id.mp3;\n"
                       "      default_type audio/mpeg;\n"
                       "      limit_rate %3;\n"
                       "    }\n"
                       "    location / { return 404; }\n"
                       "  }\n"
                       "}\n")
            .arg(dir)
            .arg(port)
            .arg(_limitRate);
    QFile file(dir + QStringLiteral("/nginx.conf"));
    // Leaving the function closes the file and flushes its buffer, so the text is on disk before
    // start() launches nginx.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(conf.toUtf8()) != conf.toUtf8().size())
        return QStringLiteral("cannot write %1").arg(file.fileName());
    return {};
}

QString NginxHost::start() {
    if (isRunning())
        return {};
    const QString nginx = binary();
    if (nginx.isEmpty())
        return QStringLiteral("nginx is not installed");
    const QString dir = _dir.path();
    QString why;
    // A port found free may be taken before nginx binds it: then another one.
    for (int attempt = 0; attempt < PORT_TRIES; ++attempt) {
        // Once a start has succeeded, _port is set and used again, so a URL taken from host()
        // stays valid over stop() and start().
        const quint16 port = _port ? _port : freePort();
        if (port == 0)
            return QStringLiteral("no free port on 127.0.0.1");
        if (const QString error = writeConfig(port); !error.isEmpty())
            return error;
        // Text left from an earlier attempt could hold "Address already in use" and cause a retry
        // for the wrong reason.
        QFile::remove(dir + QStringLiteral("/error.log"));
        // "daemon off" keeps the master as the direct child of QProcess. Without it the started
        // process would exit after forking, and processId(), terminate() and the parent check in
        // workers() would miss the real master. "-e" covers messages written before the
        // configuration is read.
        _master.start(
            nginx, {QStringLiteral("-e"), dir + QStringLiteral("/error.log"), QStringLiteral("-p"), dir + '/',
                    QStringLiteral("-c"), dir + QStringLiteral("/nginx.conf"), QStringLiteral("-g"),
                    QStringLiteral("daemon off; pid %1/nginx.pid; error_log %1/error.log;").arg(dir)});
        if (!_master.waitForStarted(START_WAIT_MS))
            return QStringLiteral("nginx did not start: %1").arg(_master.errorString());
        // An accepted connection is the sign that nginx is ready. A refused one returns at once,
        // so the 20 ms pause keeps the loop from spinning during the 5 seconds allowed.
        const QDeadlineTimer deadline(START_WAIT_MS);
        while (isRunning() && !deadline.hasExpired()) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (socket.waitForConnected(200)) {
                _port = port;
                return {};
            }
            QThread::msleep(20);
        }
        why = QString::fromLocal8Bit(_master.readAll()) + errorLog();
        stop();
        // Another port helps only against a port that is taken; a configuration error would come
        // back the same, so it ends the loop and is reported.
        if (!why.contains(QLatin1String("Address already in use")))
            break;
    }
    return QStringLiteral("nginx does not answer on 127.0.0.1: %1").arg(why.trimmed());
}

QList<qint64> NginxHost::workers() const {
    QList<qint64> found;
#if defined(Q_OS_LINUX)
    const qint64 master = _master.processId();
    if (master <= 0)
        return found;
    // /proc/PID/stat: "PID (NAME) STATE PPID ..."; the name may hold spaces and parentheses.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may end between the listing and this open; it is skipped.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The search is for the last ')' because the name may hold one itself. "4121 (nginx) S
        // 4100 ..." leaves "S 4100 ...", so index 1 is the parent, 4100.
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 1).trimmed().split(' ');
        if (rest.size() > 1 && rest.at(1).toLongLong() == master)
            found << pid;
    }
#endif
    return found;
}

bool NginxHost::killWorkers() {
    const QList<qint64> pids = workers();
#if defined(Q_OS_LINUX)
    for (const qint64 pid : pids)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
#endif
    // False means that no worker was found, either because nginx is not running or because the
    // master has none at this moment.
    return !pids.isEmpty();
}

void NginxHost::stop() {
    if (!isRunning())
        return;
    // Taken before the master ends: afterwards processId() is 0 and orphaned workers have another
    // parent, so workers() could not find them.
    const QList<qint64> started = workers();
    _master.terminate(); // SIGTERM: nginx's fast shutdown
    if (!_master.waitForFinished(START_WAIT_MS)) {
        _master.kill();
        _master.waitForFinished(START_WAIT_MS);
    }
#if defined(Q_OS_LINUX)
    // A worker outlives a master that was killed; one still here is ours only while it is nginx's.
    for (const qint64 pid : started) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().startsWith("nginx: worker"))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
#endif
}

bool NginxHost::serve(const QString& id, const QByteArray& bytes) {
    const QString path = _dir.filePath(QStringLiteral("files/%1.mp3").arg(id));
    // Removing the old file instead of truncating it lets a transfer under way finish from the old
    // bytes, since its open descriptor keeps them alive.
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                               QFileDevice::ReadOther);
}

QString NginxHost::host() const {
    // Before the first successful start() the port is still 0.
    return QStringLiteral("http://127.0.0.1:%1").arg(_port);
}

QList<NginxHost::Request> NginxHost::requests() const {
    QList<Request> list;
    QFile log(_dir.filePath(QStringLiteral("access.log")));
    if (!log.open(QIODevice::ReadOnly))
        return list;
    // nginx writes a line when it has finished with the request, so a client may hold the whole
    // answer slightly earlier.
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QList<QByteArray> f = line.split('|');
        // A line such as /uc?id=a1|206|bytes=100-|"x"|"x"|900|bytes 100-999/1000 gives seven
        // parts. The empty text after the last newline gives one and is skipped, as is a line
        // whose URI holds a '|' of its own.
        if (f.size() != 7)
            continue;
        list << Request{f.at(0).toStdString(), f.at(1).toInt(),      field(f.at(2)), field(f.at(3)),
                        field(f.at(4)),        f.at(5).toLongLong(), field(f.at(6))};
    }
    return list;
}

QString NginxHost::errorLog() const {
    QFile log(_dir.filePath(QStringLiteral("error.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
}

} // namespace varelta::testing
