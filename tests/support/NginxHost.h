#pragma once

// Debian's nginx as a download host: an ordinary process with a configuration of its own in a
// temporary folder, listening on one free port of 127.0.0.1 only, serving files/ID.mp3 at the
// program's download path (/uc?export=download&id=ID) for ids of letters, digits, '-' and '_'.
// The access log records each request's Range and If-Range and what nginx answered. The server is
// stopped when the object goes, whatever the test did.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <string>

namespace varelta::testing {

class NginxHost {
public:
    // One line of the access log.
    struct Request {
        std::string uri;
        int status = 0;
        std::string range;   // empty when none was sent
        std::string ifRange; // empty when none was sent
        std::string etag;    // the answer's
        qint64 bodyBytes = 0;
        std::string contentRange;
    };

    // The nginx binary, or empty when it is not installed.
    static QString binary();

    // Bytes per second for each connection; 0: unlimited.
    explicit NginxHost(qint64 limitRate = 0);
    ~NginxHost();
    NginxHost(const NginxHost&) = delete;
    NginxHost& operator=(const NginxHost&) = delete;

    // Starts nginx on a free port, or on the port it had before. Empty when it answers, else why not.
    QString start();
    // Fast shutdown: open connections are cut; a worker left behind is killed.
    void stop();
    // Kills the worker processes at once, as a crash would; the master starts new ones.
    bool killWorkers();
    bool isRunning() const { return _master.state() != QProcess::NotRunning; }

    // Writes the recording served for `id`, replacing any before it (a new file, so a new ETag).
    bool serve(const QString& id, const QByteArray& bytes);
    // "http://127.0.0.1:PORT", no trailing "/".
    QString host() const;
    QList<Request> requests() const;
    // nginx's own error log, for failure messages.
    QString errorLog() const;

private:
    QString writeConfig(quint16 port) const;
    QList<qint64> workers() const;

    QTemporaryDir _dir;
    qint64 _limitRate = 0;
    quint16 _port = 0;
    QProcess _master;
};

} // namespace varelta::testing
