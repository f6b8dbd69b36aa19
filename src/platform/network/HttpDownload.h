#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;

namespace varelta {

// Downloads one resource and hands its body on as it arrives, holding none of it: the owner stores
// each part. A download that an earlier attempt (or an earlier run of the program) stored in part
// goes on from there: setResume() tells what is stored, with its last bytes as the store holds
// them, and the next start() asks for the rest and for those last bytes again (a Range request from a little
// before the stored end, bound by If-Range to the validator the server gave); those are compared
// with the stored ones and handed on no more. It starts from zero when the server answers with the
// whole resource (200), cannot serve the rest (416), serves another version of it (a 206 whose
// validator differs) or bytes other than the stored ones (a host that replaced the resource and
// kept its validator), and says so through restartedFromZero() so the owner drops what it stored.
//
// Only a body that arrived whole completes: an error status, a failed connection, a stall, an
// empty body or one shorter than its announced length is an interruption. A resource larger than
// the limit is refused before any of it is taken, and so is one whose redirects go on past
// MAX_REDIRECTS: a loop that a later attempt would only run round again.
class HttpDownload : public QObject {
    Q_OBJECT
public:
    // A transfer that receives nothing for this long is interrupted.
    static constexpr int DEFAULT_STALL_TIMEOUT_MS = 30000;
    // Redirects followed for one request; the next one is a refusal.
    static constexpr int MAX_REDIRECTS = 20;
    // A resumed request asks again for this many of the stored bytes (all, when fewer are stored),
    // or, after a connection that ended before it brought as many new ones, half as many as the
    // last one did, down to MIN_RESUME_CHECK_BYTES.
    static constexpr qint64 RESUME_CHECK_BYTES = 64 * 1024;
    static constexpr qint64 MIN_RESUME_CHECK_BYTES = 4 * 1024;
    // Why the resource was refused.
    enum class Refusal { None, NotThere, TooLarge, RedirectLoop };

    explicit HttpDownload(const QUrl& url, QObject* parent = nullptr);
    ~HttpDownload() override;

    // Issues the request, after closing a running one. Returns an error text, and issues nothing,
    // when the address cannot be requested at all.
    QString start();
    // Closes the running request; the next start() goes on from what was received.
    void abort();
    // While held, no more of the body is read: the network waits behind the read buffer, so an
    // owner that stores more slowly than the bytes arrive never holds more than it can write.
    void hold(bool held);
    bool isHeld() const { return _held; }
    // Forgets what was received: the next start() asks for the whole.
    void clear();
    // What an earlier attempt stored: `received` bytes of a resource of `total` (0: unknown) whose
    // validator is `validator`, the last of them `storedEnd` (at most RESUME_CHECK_BYTES are kept).
    // Without that end only the rest is asked for, and nothing is compared.
    void setResume(qint64 received, const QByteArray& validator, qint64 total, const QByteArray& storedEnd);
    // The most bytes the resource may have; a larger one is refused.
    void setLimit(qint64 bytes) { _limit = bytes; }

    bool isRunning() const { return _reply != nullptr; }
    QUrl url() const { return _url; }
    // Bytes of the resource received, by this attempt and the earlier ones.
    qint64 received() const { return _received; }
    // The whole resource's announced length; 0 when the server gave none.
    qint64 total() const { return _total; }
    QByteArray validator() const { return _validator; }
    // The status of the last response (0 before one arrived).
    int lastStatus() const { return _lastStatus; }
    // How long the last response asked the client to wait (Retry-After), bounded by
    // MAX_RETRY_AFTER_MS; 0 when it asked nothing.
    int retryAfterMs() const { return _retryAfterMs; }
    static constexpr int MAX_RETRY_AFTER_MS = 10 * 60 * 1000;
    // Retry-After's value, seconds or an HTTP date, in milliseconds from `now`; -1 when unreadable.
    static qint64 parseRetryAfter(const QByteArray& value, const QDateTime& now);
    // Set before refused() comes; None until then.
    Refusal refusal() const { return _refusal; }
    // True when the next start() asks for the rest rather than the whole.
    bool canResume() const { return _received > 0 && !_validator.isEmpty(); }
    void setStallTimeout(int ms) { _stallTimeout = ms; }

signals:
    // The request was issued.
    void opened();
    // The response's status and headers arrived.
    void responded(int status);
    // The body that follows starts at byte 0 of the resource: what the owner stored is void. The
    // resource has `total` bytes (0: unknown) and `validator`.
    void restartedFromZero(qint64 total, const QByteArray& validator);
    // The next bytes of the body, at offset received() - bytes.size().
    void dataReceived(const QByteArray& bytes);
    // Bytes of the body arrived; `received` counts the bytes of earlier attempts too.
    void progressed(qint64 received, qint64 total);
    // The whole body has been handed on.
    void completed();
    void interrupted(const QString& reason);
    // The resource cannot be taken at all (larger than the limit, the server says it has none: 404,
    // 410, or its redirects go round in circles); retrying does not help. refusal() says which.
    void refused(const QString& reason);

private:
    // Asks for the rest when canResume(), else for the whole.
    void issue();
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void restartFromZero();
    void refuse(Refusal why, const QString& reason);
    void dropReply();

    QUrl _url;
    QNetworkAccessManager* _manager;
    QPointer<QNetworkReply> _reply;
    QByteArray _validator;
    qint64 _received = 0;
    qint64 _total = 0;
    QByteArray _end;         // the last bytes of the _received ones, as setResume() gave them
    qint64 _unchecked = 0;   // of _end, the bytes the running request has yet to send again
    qint64 _checkBytes = RESUME_CHECK_BYTES; // how many of them the next request asks for
    qint64 _askedAgain = 0;      // how many the running request asked for
    qint64 _receivedAtIssue = 0; // _received when it was issued
    qint64 _limit = -1;
    int _lastStatus = 0;
    Refusal _refusal = Refusal::None;
    int _retryAfterMs = 0;
    int _stallTimeout = DEFAULT_STALL_TIMEOUT_MS;
    bool _held = false;
    bool _finishWhenReleased = false;
    bool _resumed = false;  // the running request asked for the rest
    bool _headers = false;  // the running request's headers arrived
    bool _accepted = false; // its body is the resource (200 or a fitting 206)
};

} // namespace varelta
