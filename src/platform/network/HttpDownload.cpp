#include "platform/network/HttpDownload.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

#include <cstring>

Q_LOGGING_CATEGORY(lcDownload, "varelta.download")

namespace varelta {

namespace {

constexpr int OK = 200;
constexpr int PARTIAL = 206;
constexpr int RANGE_NOT_SATISFIABLE = 416;
constexpr int NOT_FOUND = 404;
constexpr int GONE = 410;
// What Qt may hold of a body before it is read out: unbounded, a fast transfer would hold much of
// the recording a second time.
constexpr qint64 READ_BUFFER_BYTES = 256 * 1024;

struct ContentRange {
    qint64 first = -1;
    qint64 total = 0; // 0: unknown ("*")
};

// "bytes FIRST-LAST/TOTAL"; first is -1 when the header does not have that form.
ContentRange parseContentRange(const QByteArray& header) {
    static const QRegularExpression form(QStringLiteral("^\\s*bytes\\s+(\\d+)-(\\d+)/(\\d+|\\*)\\s*$"));
    const auto match = form.match(QString::fromLatin1(header));
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toLongLong(), match.captured(3) == QLatin1String("*") ? 0 : match.captured(3).toLongLong()};
}

} // namespace

HttpDownload::HttpDownload(const QUrl& url, QObject* parent)
    : QObject(parent), _url(url), _manager(new QNetworkAccessManager(this)) {}

HttpDownload::~HttpDownload() {
    dropReply();
}

QString HttpDownload::start() {
    const QString scheme = _url.scheme().toLower();
    if (!_url.isValid() || _url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QStringLiteral("Cannot download \"%1\": it is not an http or https address.").arg(_url.toString());
    dropReply();
    issue();
    return {};
}

void HttpDownload::abort() {
    dropReply();
}

void HttpDownload::hold(bool held) {
    if (_held == held)
        return;
    _held = held;
    if (held || !_reply)
        return;
    // What waited in the read buffer, and the end if it came meanwhile.
    onReadyRead();
    if (_finishWhenReleased && _reply) {
        _finishWhenReleased = false;
        onFinished();
    }
}

void HttpDownload::clear() {
    _received = 0;
    _validator.clear();
    _total = 0;
    _end.clear();
    _unchecked = 0;
    _askedAgain = 0;
}

void HttpDownload::setResume(qint64 received, const QByteArray& validator, qint64 total, const QByteArray& storedEnd) {
    _received = qMax<qint64>(0, received);
    _validator = validator;
    _total = qMax<qint64>(0, total);
    _end = storedEnd.right(qMin(_received, RESUME_CHECK_BYTES));
    _unchecked = 0;
}

void HttpDownload::issue() {
    const bool resume = canResume();
    QNetworkRequest request(_url);
    _retryAfterMs = 0;
    request.setTransferTimeout(_stallTimeout);
    // Byte offsets must be those of the resource itself, never of a compressed form of it.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(MAX_REDIRECTS);
    _refusal = Refusal::None;
    _resumed = resume;
    // The stored end is asked for again: bytes that differ from it show another resource behind
    // the same validator.
    _unchecked = resume ? qMin<qint64>(_end.size(), _checkBytes) : 0;
    _askedAgain = _unchecked;
    _receivedAtIssue = _received;
    if (resume) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(_received - _unchecked) + "-");
        request.setRawHeader("If-Range", _validator);
    }
    _headers = false;
    _accepted = false;
    _finishWhenReleased = false;
    _held = false;
    _reply = _manager->get(request);
    _reply->setReadBufferSize(READ_BUFFER_BYTES);
    connect(_reply, &QNetworkReply::metaDataChanged, this, &HttpDownload::onMetaData);
    connect(_reply, &QNetworkReply::readyRead, this, &HttpDownload::onReadyRead);
    connect(_reply, &QNetworkReply::finished, this, &HttpDownload::onFinished);
    emit opened();
}

void HttpDownload::onMetaData() {
    if (_headers || !_reply)
        return;
    const QVariant statusValue = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A redirect is followed by the manager; its own headers are not the resource's.
    const int status = statusValue.toInt();
    if (!statusValue.isValid() || (status >= 300 && status < 400))
        return;
    _headers = true;
    _lastStatus = status;
    const qint64 wait = parseRetryAfter(_reply->rawHeader("Retry-After"), QDateTime::currentDateTimeUtc());
    _retryAfterMs = wait > 0 ? int(qMin<qint64>(wait, MAX_RETRY_AFTER_MS)) : 0;
    // The server has no such recording: asking again will not change that.
    if (status == NOT_FOUND || status == GONE) {
        refuse(Refusal::NotThere, QStringLiteral("the server answered with status %1").arg(status));
        return;
    }

    const QByteArray etag = _reply->rawHeader("ETag");
    // A weak validator may not be used with If-Range.
    const QByteArray validator = etag.startsWith("W/") ? _reply->rawHeader("Last-Modified") : etag;
    if (status == RANGE_NOT_SATISFIABLE && _resumed) {
        // Every byte was stored before (the program ended before it marked the recording). A 416
        // to a Range under If-Range means the validator still holds (else the answer is the whole,
        // 200), so a resource exactly as long as what is stored needs nothing more, when no stored
        // bytes were to be compared: a range that asked for some again lies inside the resource.
        static const QRegularExpression whole(QStringLiteral("^\\s*bytes\\s+\\*/(\\d+)\\s*$"));
        const auto match = whole.match(QString::fromLatin1(_reply->rawHeader("Content-Range")));
        if (match.hasMatch() && match.captured(1).toLongLong() == _received && _unchecked == 0) {
            _total = _received;
            dropReply();
            emit completed();
            return;
        }
        restartFromZero();
        return;
    }
    if (status == PARTIAL && _resumed) {
        const ContentRange range = parseContentRange(_reply->rawHeader("Content-Range"));
        // A server that ignores If-Range may send the rest of another version: only the same
        // validator joins the two parts.
        const QByteArray sameKind = _validator.startsWith('"') || _validator.startsWith("W/")
                                        ? etag
                                        : _reply->rawHeader("Last-Modified");
        // A resource now shorter than what is stored is another one, whatever its validator.
        if (range.first != _received - _unchecked || sameKind != _validator || (range.total > 0 && range.total < _received)) {
            restartFromZero();
            return;
        }
        if (range.total > 0)
            _total = range.total;
        _accepted = true;
    } else if (status == OK) {
        // The whole resource: whatever an earlier attempt stored is replaced.
        _received = 0;
        _end.clear();
        _unchecked = 0;
        _askedAgain = 0;
        bool known = false;
        const qint64 length = _reply->rawHeader("Content-Length").trimmed().toLongLong(&known);
        _total = known && length > 0 ? length : 0;
        _validator = validator;
        _accepted = true;
        emit restartedFromZero(_total, _validator);
        if (!_reply)
            return; // the owner let it go
    }
    if (_accepted && _limit >= 0 && _total > _limit) {
        refuse(Refusal::TooLarge,
               QStringLiteral("the recording has %1 bytes, more than the %2 that can be stored")
                   .arg(_total)
                   .arg(_limit));
        return;
    }
    emit responded(status);
}

void HttpDownload::onReadyRead() {
    if (!_reply)
        return;
    if (!_headers)
        onMetaData();
    if (!_reply)
        return;
    if (_held && _accepted)
        return; // the owner catches up first; the network waits behind the read buffer
    const qint64 available = _reply->bytesAvailable();
    if (available <= 0)
        return;
    if (!_accepted) {
        _reply->skip(available); // an error page is no recording
        return;
    }
    // Counted as it arrives: a body without a length may not grow past the limit either.
    if (_limit >= 0 && _received + available - qMin(available, _unchecked) > _limit) {
        refuse(Refusal::TooLarge,
               QStringLiteral("the recording grows past the %1 bytes that can be stored").arg(_limit));
        return;
    }
    QByteArray bytes = _reply->read(available);
    if (bytes.isEmpty())
        return;
    if (_unchecked > 0) {
        const qsizetype n = qsizetype(qMin<qint64>(bytes.size(), _unchecked));
        if (std::memcmp(bytes.constData(), _end.constData() + (_end.size() - _unchecked), std::size_t(n)) != 0) {
            qCInfo(lcDownload).noquote() << _url.toString()
                                         << "sends other bytes than the stored ones under the same validator";
            restartFromZero();
            return;
        }
        _unchecked -= n;
        bytes.remove(0, n);
        if (bytes.isEmpty())
            return;
    }
    // The stored end given is behind the bytes now received: a later request without a new one
    // asks for the rest alone.
    if (!_end.isEmpty())
        _end.clear();
    _received += bytes.size();
    emit dataReceived(bytes);
    if (_reply)
        emit progressed(_received, _total);
}

void HttpDownload::onFinished() {
    QNetworkReply* reply = _reply;
    if (!reply)
        return;
    if (_held && _accepted) {
        _finishWhenReleased = true;
        return;
    }
    onReadyRead();
    if (_reply != reply)
        return; // a restart replaced it, or the owner let it go
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto error = reply->error();
    const QString errorText = reply->errorString();
    dropReply();
    if (error == QNetworkReply::TooManyRedirectsError) {
        refuse(Refusal::RedirectLoop,
               QStringLiteral("more than %1 redirects: %2").arg(MAX_REDIRECTS).arg(errorText));
        return;
    }

    QString reason;
    if (!_accepted)
        reason = status > 0 ? QStringLiteral("the server answered with status %1").arg(status) : errorText;
    else if (error != QNetworkReply::NoError && !(_unchecked == 0 && _total > 0 && _received == _total))
        reason = errorText; // unless every byte of the whole came, as a part's Content-Range counts them
    else if (_unchecked > 0)
        reason = QStringLiteral("the body ended before the stored bytes asked again had all come");
    else if (_total > 0 && _received != _total)
        reason = QStringLiteral("the body ended after %1 of %2 bytes").arg(_received).arg(_total);
    else if (_received == 0)
        reason = QStringLiteral("the server sent no bytes"); // no recording is empty
    if (!reason.isEmpty()) {
        // A body cut before it brought more new bytes than old ones would make no headway the
        // next time either: the next request asks for fewer of the stored bytes again.
        const qint64 fresh = _received - _receivedAtIssue;
        if (_accepted && _askedAgain > 0 && _askedAgain - _unchecked + fresh > 0 && fresh < _askedAgain)
            _checkBytes = qMax(MIN_RESUME_CHECK_BYTES, _askedAgain / 2);
        qCInfo(lcDownload).noquote() << _url.toString() << "interrupted:" << reason;
        emit interrupted(reason);
        return;
    }
    emit completed();
}

qint64 HttpDownload::parseRetryAfter(const QByteArray& value, const QDateTime& now) {
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return -1;
    bool number = false;
    const qint64 seconds = text.toLongLong(&number);
    if (number)
        return seconds < 0 ? -1 : qMin<qint64>(seconds, MAX_RETRY_AFTER_MS / 1000) * 1000;
    // An HTTP date (the IMF form; the two obsolete forms are rare enough to wait the usual time).
    QString date = QString::fromLatin1(text);
    // HTTP dates are in GMT, which Qt's RFC 2822 reading wants as an offset.
    if (date.endsWith(QLatin1String(" GMT")))
        date = date.left(date.size() - 4) + QLatin1String(" +0000");
    const QDateTime at = QDateTime::fromString(date, Qt::RFC2822Date);
    if (!at.isValid())
        return -1;
    return qMax<qint64>(0, now.msecsTo(at));
}

void HttpDownload::restartFromZero() {
    dropReply();
    clear();
    emit restartedFromZero(0, {});
    issue();
}

void HttpDownload::refuse(Refusal why, const QString& reason) {
    dropReply();
    _refusal = why;
    qCInfo(lcDownload).noquote() << _url.toString() << "refused:" << reason;
    emit refused(reason);
}

void HttpDownload::dropReply() {
    if (!_reply)
        return;
    QNetworkReply* reply = _reply;
    _reply = nullptr;
    reply->disconnect(this);
    // Closed once control is back in the event loop: this may run inside one of the reply's own
    // notifications, which must not abort it. Errors while closing are of no interest.
    QTimer::singleShot(0, reply, [reply] {
        reply->abort();
        reply->deleteLater();
    });
}

} // namespace varelta
