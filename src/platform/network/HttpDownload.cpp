#include "platform/network/HttpDownload.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcDownload, "varelta.download")

namespace varelta {

namespace {

constexpr int OK = 200;
constexpr int PARTIAL = 206;
constexpr int RANGE_NOT_SATISFIABLE = 416;
// What Qt may hold of a body before it is read out: unbounded, a fast transfer would hold much of
// the recording a second time.
constexpr qint64 READ_BUFFER_BYTES = 256 * 1024;

// A recording is tens of megabytes: on Linux, ask for large pages, or filling it costs a page fault
// for every 4 kB.
void adviseLargeBlock(char* start, qint64 size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto page = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr first = (quintptr(start) + page - 1) & ~(page - 1);
    const quintptr end = (quintptr(start) + quintptr(size)) & ~(page - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    Q_UNUSED(start);
    Q_UNUSED(size);
#endif
}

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

void HttpDownload::clear() {
    _data = QByteArray();
    _validator.clear();
    _total = 0;
}

void HttpDownload::issue() {
    const bool resume = canResume();
    QNetworkRequest request(_url);
    request.setTransferTimeout(_stallTimeout);
    // Byte offsets must be those of the resource itself, never of a compressed form of it.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    _resumed = resume;
    if (resume) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(_data.size()) + "-");
        request.setRawHeader("If-Range", _validator);
    }
    _headers = false;
    _accepted = false;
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

    if (status == RANGE_NOT_SATISFIABLE && _resumed) {
        restartFromZero();
        return;
    }
    if (status == PARTIAL && _resumed) {
        const ContentRange range = parseContentRange(_reply->rawHeader("Content-Range"));
        if (range.first != _data.size()) {
            restartFromZero();
            return;
        }
        _total = range.total;
        _accepted = true;
    } else if (status == OK) {
        // The whole resource: whatever an earlier attempt received is replaced.
        _data = QByteArray();
        _total = qMax<qint64>(0, _reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
        const QByteArray etag = _reply->rawHeader("ETag");
        // A weak validator may not be used with If-Range.
        _validator = etag.startsWith("W/") ? _reply->rawHeader("Last-Modified") : etag;
        _accepted = true;
    }
    if (_accepted && _total > 0) {
        _data.reserve(_total);
        adviseLargeBlock(_data.data(), _total);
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
    const qint64 available = _reply->bytesAvailable();
    if (available <= 0)
        return;
    if (!_accepted) {
        _reply->skip(available); // an error page is no recording
        return;
    }
    const qint64 start = _data.size();
    _data.resize(start + available);
    const qint64 got = _reply->read(_data.data() + start, available);
    _data.resize(start + qMax<qint64>(0, got));
    if (got > 0)
        emit progressed(_data.size(), _total);
}

void HttpDownload::onFinished() {
    QNetworkReply* reply = _reply;
    if (!reply)
        return;
    onReadyRead();
    if (_reply != reply)
        return; // a restart replaced it
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto error = reply->error();
    const QString errorText = reply->errorString();
    dropReply();

    QString reason;
    if (!_accepted)
        reason = status > 0 ? QStringLiteral("the server answered with status %1").arg(status) : errorText;
    else if (error != QNetworkReply::NoError)
        reason = errorText;
    else if (_total > 0 && _data.size() != _total)
        reason = QStringLiteral("the body ended after %1 of %2 bytes").arg(_data.size()).arg(_total);
    else if (_data.isEmpty())
        reason = QStringLiteral("the server sent no bytes"); // no recording is empty
    if (!reason.isEmpty()) {
        qCInfo(lcDownload).noquote() << _url.toString() << "interrupted:" << reason;
        emit interrupted(reason);
        return;
    }
    QByteArray bytes = std::move(_data);
    clear();
    emit completed(bytes);
}

void HttpDownload::restartFromZero() {
    dropReply();
    clear();
    issue();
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
