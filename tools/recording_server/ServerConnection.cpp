#include "ServerConnection.h"

#include "RecordingServer.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace varelta::recordings {

namespace {

constexpr qsizetype MAX_HEAD_BYTES = 16 * 1024;
constexpr qint64 PIECE_BYTES = 256 * 1024;
// pump stops queueing at this mark, so a slow client does not pull a whole recording into memory;
// the last piece may overshoot it by up to PIECE_BYTES.
constexpr qint64 QUEUED_BYTES = 4 * 1024 * 1024;
constexpr int RATE_TICK_MS = 10;

QByteArray reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 410: return "Gone";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Returns the first match. An absent header and an empty one look the same to the caller. Trimming
// also removes the carriage return left by splitting at newlines.
QByteArray header(const QList<QByteArray>& lines, const QByteArray& name) {
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// One byte range of a resource of `length` bytes. `valid` is false when the header is absent, not a
// single byte range, or malformed: the whole resource is served then.
struct ByteRange {
    bool valid = false;
    bool satisfiable = false;
    // `end` is one past the last byte.
    qint64 first = 0, end = 0;
};

// For a length of 1000, "bytes=100-199" gives 100 to 200, "bytes=900-" gives 900 to 1000 and
// "bytes=-200" gives 800 to 1000. "bytes=1000-" is valid but not satisfiable, which handle answers
// with 416, while "bytes=5-2" is not valid and the whole recording is sent.
ByteRange parseRange(const QByteArray& value, qint64 length) {
    ByteRange r;
    if (!value.startsWith("bytes=") || value.contains(','))
        return r;
    const QByteArray spec = value.mid(6).trimmed();
    const qsizetype dash = spec.indexOf('-');
    if (dash < 0)
        return r;
    bool okFirst = true, okLast = true;
    const QByteArray firstText = spec.left(dash).trimmed(), lastText = spec.mid(dash + 1).trimmed();
    // -1 stands for a number left out; at least one of the two must be present.
    const qint64 first = firstText.isEmpty() ? -1 : firstText.toLongLong(&okFirst);
    const qint64 last = lastText.isEmpty() ? -1 : lastText.toLongLong(&okLast);
    if (!okFirst || !okLast || (first < 0 && last < 0) || (first >= 0 && last >= 0 && last < first))
        return r;
    r.valid = true;
    if (first < 0) { // the last `last` bytes
        r.satisfiable = last > 0 && length > 0;
        r.first = qMax<qint64>(0, length - last);
        r.end = length;
    } else {
        r.satisfiable = first < length;
        r.first = first;
        r.end = last < 0 ? length : qMin(last + 1, length);
    }
    return r;
}

} // namespace

// The connection belongs to the server and the socket to the connection, so deleting this object
// on disconnect also frees the socket.
ServerConnection::ServerConnection(QTcpSocket* socket, RecordingServer* server)
    : QObject(server), _socket(socket), _server(server) {
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &ServerConnection::onReadyRead);
    // Draining data makes room in the queue, so this signal keeps an unlimited body moving.
    connect(socket, &QTcpSocket::bytesWritten, this, &ServerConnection::pump);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    _rateTimer.setInterval(RATE_TICK_MS);
    connect(&_rateTimer, &QTimer::timeout, this, [this] {
        // At 100000 bytes per second each tick adds 1001 bytes, and at most 10001, a tenth of a
        // second's worth, can pile up. The added 1 keeps rates below 100 moving, where the
        // division gives 0.
        _allowance = qMin(_allowance + _rate * RATE_TICK_MS / 1000 + 1, _rate / 10 + 1);
        pump();
    });
    // Bytes that arrived before the signal was connected may not be announced again.
    if (socket->bytesAvailable() > 0)
        onReadyRead();
}

void ServerConnection::onReadyRead() {
    _input.append(_socket->readAll());
    // handle may leave the Reading state by starting a body or closing; the loop then ends and
    // later requests stay in `_input`.
    while (_state == State::Reading) {
        const qsizetype endOfHead = _input.indexOf("\r\n\r\n");
        if (endOfHead < 0) {
            // The limit applies only while the end of the head has not been found.
            if (_input.size() > MAX_HEAD_BYTES) {
                LoggedRequest entry;
                entry.status = 431;
                entry.arrivedMs = _server->elapsedMs();
                _server->log(entry);
                _closeAfter = true;
                answerText(431, "The request's headers are too large.\n");
            }
            return;
        }
        const QByteArray head = _input.left(endOfHead);
        _input.remove(0, endOfHead + 4);
        handle(head);
    }
}

void ServerConnection::handle(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    const QList<QByteArray> headers = lines.mid(1);
    LoggedRequest entry;
    entry.arrivedMs = _server->elapsedMs();
    entry.method = requestLine.value(0);
    entry.range = header(headers, "Range");
    entry.ifRange = header(headers, "If-Range");
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        entry.status = 400;
        _server->log(entry);
        _closeAfter = true;
        answerText(400, "Not an HTTP/1.1 request.\n");
        return;
    }
    const QByteArray connection = header(headers, "Connection").toLower();
    _closeAfter = connection.contains("close") || (requestLine[2] == "HTTP/1.0" && !connection.contains("keep-alive"));

    const QUrl target(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(requestLine[1]));
    const QUrlQuery query(target);
    const QString id = query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    const Recording* recording = nullptr;
    if (target.path() == QLatin1String("/uc") && query.queryItemValue(QStringLiteral("export")) == QLatin1String("download"))
        recording = _server->library().find(id);
    auto logged = [&](int status) {
        entry.status = status;
        _server->log(entry);
    };
    if (!recording) {
        logged(404);
        answerText(404, target.path() == QLatin1String("/uc") ? "No recording has the id \"" + id.toUtf8() + "\".\n"
                                                              : QByteArray("Nothing is here.\n"));
        return;
    }
    entry.id = id;
    const bool isHead = entry.method == "HEAD";
    if (!isHead && entry.method != "GET") {
        logged(405);
        answerText(405, "Only GET and HEAD are served.\n", "Allow: GET, HEAD\r\n");
        return;
    }

    const ServerFaults& faults = _server->faults();
    const bool faulty = _server->takeFaultTurn();
    if (faulty && faults.status > 0) {
        logged(faults.status);
        answerText(faults.status, "A fault of the server, on purpose.\n",
                   faults.retryAfter.isEmpty() ? QByteArray() : "Retry-After: " + faults.retryAfter + "\r\n");
        return;
    }
    if (faulty && faults.redirectToSelf) {
        logged(302);
        answerText(302, "The recording is elsewhere.\n", "Location: " + requestLine[1] + "\r\n");
        return;
    }
    if (faulty && faults.htmlPage) {
        // What a host's sign-in or warning page looks like to a client that expected a recording.
        logged(200);
        answerText(200,
                   "<!DOCTYPE html>\n<html><head><title>Sign in</title></head>\n"
                   "<body><p>This file cannot be downloaded right now.</p></body></html>\n",
                   {}, "text/html; charset=utf-8");
        return;
    }

    QByteArray etag = _server->etagFor(*recording);
    // The name stays the asked recording's; the bytes and their length may be another's.
    const Recording* body = _server->bodyFor(recording);
    ByteRange range = parseRange(entry.range, body->length);
    if (faulty && faults.lyingEtag && range.valid) {
        // The part comes as if from the version asked for, under the name of another one.
        etag.insert(etag.size() - 1, "-other");
    } else if (range.valid && !entry.ifRange.isEmpty() && entry.ifRange != etag) {
        range = {}; // the client's copy is of another version: it gets the whole recording
    }
    if (range.valid && !range.satisfiable) {
        logged(416);
        answerText(416, "The range lies outside the recording.\n",
                   "Content-Range: bytes */" + QByteArray::number(body->length) + "\r\n");
        return;
    }
    const int status = range.valid ? 206 : 200;
    const qint64 first = range.valid ? range.first : 0;
    const qint64 end = range.valid ? range.end : body->length;
    logged(status);

    const bool endless = faulty && faults.endlessBytes > 0;
    const bool noLength = endless || (faulty && faults.noLength);
    const qint64 delta = faulty ? faults.lengthDelta : 0;
    // Without a true length the end of the body can only be told by closing the connection.
    if (noLength || delta != 0)
        _closeAfter = true;
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + " " + reason(status) + "\r\n";
    response += "Content-Type: audio/mpeg\r\nAccept-Ranges: bytes\r\nETag: " + etag + "\r\n";
    if (!noLength)
        response += "Content-Length: " + QByteArray::number(qMax<qint64>(0, end - first + delta)) + "\r\n";
    if (status == 206)
        response += "Content-Range: bytes " + QByteArray::number(first) + "-" + QByteArray::number(end - 1) + "/" +
                    QByteArray::number(body->length) + "\r\n";
    if (_closeAfter)
        response += "Connection: close\r\n";
    response += "\r\n";
    _socket->write(response);
    if (isHead) {
        finishResponse();
        return;
    }
    _stopAt = -1;
    if (faulty && faults.dropAfter >= 0) {
        _stopAt = first + faults.dropAfter;
        _dropAtStop = true;
    } else if (faulty && faults.stallAfter >= 0) {
        _stopAt = first + faults.stallAfter;
        _dropAtStop = false;
    }
    _rate = faulty ? faults.bytesPerSecond : 0;
    _changeAt = faults.changedByteAt;
    _cycle = endless;
    startBody(*body, first, endless ? first + faults.endlessBytes : end);
}

// `extraHeaders` must consist of whole lines, each with its own line ending, because it is
// inserted as it stands.
void ServerConnection::answerText(int status, const QByteArray& text, const QByteArray& extraHeaders,
                                  const QByteArray& contentType) {
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + " " + reason(status) + "\r\n";
    response += "Content-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(text.size()) + "\r\n";
    response += extraHeaders;
    if (_closeAfter)
        response += "Connection: close\r\n";
    response += "\r\n" + text;
    _socket->write(response);
    finishResponse();
}

void ServerConnection::startBody(const Recording& recording, qint64 first, qint64 end) {
    // Keeps a pointer into the server's library until finishResponse clears it.
    _recording = &recording;
    _offset = first;
    _end = end;
    _state = State::Sending;
    // With a rate set, the first pump sends nothing and the body begins at the first timer tick.
    _allowance = 0;
    if (_rate > 0)
        _rateTimer.start();
    pump();
}

void ServerConnection::pump() {
    if (_state != State::Sending)
        return;
    while (_offset < _end && _socket->bytesToWrite() < QUEUED_BYTES) {
        if (_stopAt >= 0 && _offset >= _stopAt) {
            _rateTimer.stop();
            if (_dropAtStop) {
                _server->noteDrop();
                _state = State::Closing;
                _socket->disconnectFromHost();
            } else {
                _state = State::Stalled;
            }
            return;
        }
        qint64 count = 0;
        const char* bytes = _recording->at(_cycle ? _offset % _recording->length : _offset, &count);
        count = std::min({count, PIECE_BYTES, _end - _offset});
        if (_stopAt >= 0)
            count = qMin(count, _stopAt - _offset);
        if (_rate > 0) {
            count = qMin(count, _allowance);
            if (count <= 0)
                return; // the rate timer lets more through
            _allowance -= count;
        }
        if (_changeAt >= _offset && _changeAt < _offset + count) {
            QByteArray changed(bytes, count);
            changed[_changeAt - _offset] = char(~changed[_changeAt - _offset]);
            _socket->write(changed);
        } else {
            _socket->write(bytes, count);
        }
        _offset += count;
    }
    if (_offset >= _end) {
        _rateTimer.stop();
        finishResponse();
    }
}

// Ends both short answers and complete bodies.
void ServerConnection::finishResponse() {
    _recording = nullptr;
    if (_closeAfter) {
        _state = State::Closing;
        _socket->disconnectFromHost();
        return;
    }
    _state = State::Reading;
    // Requests already buffered cause no new readyRead, so reading is resumed by hand. It goes
    // through the event loop because this method may be running inside onReadyRead's own loop.
    if (!_input.isEmpty())
        QTimer::singleShot(0, this, &ServerConnection::onReadyRead);
}

} // namespace varelta::recordings
