#pragma once

#include "RecordingLibrary.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;

namespace varelta::recordings {

// Faults the server can answer recording requests with, to try a client against a bad network or a
// bad host. A fault of -1 or 0 is off.
struct ServerFaults {
    int status = 0;            // answer with this status and a short text instead of the recording
    qint64 dropAfter = -1;     // close the connection after this many bytes of the body
    qint64 stallAfter = -1;    // send this many bytes of the body, then nothing while the connection lasts
    bool noLength = false;     // no Content-Length: the end of the body closes the connection
    qint64 lengthDelta = 0;    // announce this many bytes more (or, negative, fewer) than the body holds
    qint64 bytesPerSecond = 0; // send the body no faster than this
    int times = -1;            // only the first `times` recording requests get the faults; -1: all
    QByteArray retryAfter{};   // with `status`: a Retry-After header of this value (seconds or an HTTP date)
    qint64 endlessBytes = 0;   // no length, and a body that goes on past the recording (it again and
                               // again) until the client closes, or stops after this many bytes
    bool lyingEtag = false;    // a Range gets 206 with the ETag of another version, If-Range or not
    bool htmlPage = false;     // 200 with Content-Type text/html and a web page instead of the recording
    // 302 to the very address asked: with `times`, that many redirects and then the recording; else a loop
    bool redirectToSelf = false;
    // From the first drop (dropAfter) on, every recording asked for is answered with the body of the
    // recording of this id, under the asked one's ETag, If-Range or not: a host that replaced a file
    // and kept its validator. Lasts, past `times`, until the faults are set again.
    QString sameEtagBody{};
    // From the first drop on, every recording asked for is answered with the body of the recording
    // of this id under that one's ETag: a host that replaced a file, as it should, with a new
    // validator. Lasts, past `times`, until the faults are set again.
    QString replacedBody{};
    // The recording's byte at this offset is sent changed, in every body that holds it: a host
    // whose file is of the right length but not the recording. Lasts, past `times`, until the faults
    // are set again.
    qint64 changedByteAt = -1;
};

// What the server was asked and what it answered, in order.
struct LoggedRequest {
    QByteArray method;
    QString id; // empty when the address names no recording
    QByteArray range;
    QByteArray ifRange;
    int status = 0;
    qint64 arrivedMs = 0; // when its head was complete, in milliseconds since the server was made
};

// A small HTTP/1.1 server on 127.0.0.1 that serves the catalogue's recordings as a download host
// does: GET or HEAD of "/uc?export=download&id=ID", with Content-Length, ETag, Accept-Ranges and
// single byte ranges (Range, If-Range; 206, 416), 404 for an unknown id, persistent connections.
class RecordingServer : public QObject {
    Q_OBJECT
public:
    explicit RecordingServer(RecordingLibrary library, QObject* parent = nullptr);
    ~RecordingServer() override;

    // Listens on 127.0.0.1 only; port 0 picks a free one. False when the port cannot be had.
    bool listen(quint16 port = 0);
    quint16 port() const;
    // "http://127.0.0.1:PORT", the download host to give the program.
    QString address() const;
    QString urlFor(const QString& id) const;
    const RecordingLibrary& library() const { return _library; }

    // Takes effect for requests that arrive from now on; the count of `times` starts again.
    void setFaults(const ServerFaults& faults);
    const ServerFaults& faults() const { return _faults; }
    // A new revision changes every ETag, as a host does when it replaces its files.
    void setRevision(int revision) { _revision = revision; }
    QByteArray etagOf(const Recording& recording) const;

    const QList<LoggedRequest>& requests() const { return _log; }
    void clearLog() { _log.clear(); }

    // For the connections: whether this recording request gets the faults (counts it), and the log.
    bool takeFaultTurn();
    // A body was dropped on purpose; from then on sameEtagBody applies.
    void noteDrop() { _dropped = true; }
    // The recording whose body answers a request for `asked`.
    const Recording* bodyFor(const Recording* asked) const;
    // The ETag a request for `asked` is answered under.
    QByteArray etagFor(const Recording& asked) const;
    void log(const LoggedRequest& request) { _log.append(request); }
    // Milliseconds since the server was made, on a clock that only goes forward.
    qint64 elapsedMs() const { return _clock.elapsed(); }

private:
    RecordingLibrary _library;
    QTcpServer* _server;
    ServerFaults _faults;
    int _faultTurns = 0;
    bool _dropped = false;
    int _revision = 0;
    QList<LoggedRequest> _log;
    QElapsedTimer _clock;
};

} // namespace varelta::recordings
