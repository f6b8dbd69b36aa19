#include "platform/network/SizeProbe.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtNumeric>

#include <algorithm>
#include <limits>

namespace varelta {

SizeProbe::SizeProbe(QObject* parent) : QObject(parent), _manager(new QNetworkAccessManager(this)) {
    _deadline.setSingleShot(true);
    _deadline.setInterval(DEFAULT_DEADLINE_MS);
    connect(&_deadline, &QTimer::timeout, this, &SizeProbe::finish);
}

SizeProbe::~SizeProbe() {
    abort();
}

void SizeProbe::start(const QList<QUrl>& urls) {
    abort();
    _urls = urls;
    _sizes = QList<qint64>(urls.size(), UNKNOWN);
    _next = 0;
    _answered = 0;
    _mostOpen = 0;
    _running = true;
    if (urls.isEmpty()) {
        // The caller connects after start(): the answer must not come before that.
        QMetaObject::invokeMethod(this, &SizeProbe::finish, Qt::QueuedConnection);
        return;
    }
    _deadline.start();
    // With ten addresses and a limit of four, indexes 0 to 3 go out here and answered() sends the
    // other six one by one.
    while (_running && _open.size() < _atOnce && _next < _urls.size())
        issueNext();
}

void SizeProbe::issueNext() {
    const int index = _next++;
    QNetworkRequest request(_urls[index]);
    // A cached answer may be of another version of the file.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = _manager->head(request);
    _open.append(reply);
    _mostOpen = std::max(_mostOpen, int(_open.size()));
    // Replies may end in any order, so each carries the index of its own place in _sizes.
    connect(reply, &QNetworkReply::finished, this, [this, reply, index] { answered(reply, index); });
}

void SizeProbe::answered(QNetworkReply* reply, int index) {
    _open.removeAll(reply);
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // A length of 0 is left UNKNOWN, as are an error and a missing header.
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300 && length.isValid() &&
        length.toLongLong() > 0)
        _sizes[index] = length.toLongLong();
    // Failed requests count too, otherwise one failure would hold the probe until the deadline.
    ++_answered;
    if (_answered == _urls.size()) {
        finish();
        return;
    }
    if (_running && _next < _urls.size())
        issueNext();
}

void SizeProbe::finish() {
    if (!_running)
        return;
    // Everything is settled before the signal, so a slot may call start() again at once.
    abort();
    emit finished();
}

void SizeProbe::abort() {
    _running = false;
    _deadline.stop();
    const QList<QPointer<QNetworkReply>> open = std::exchange(_open, {});
    for (const QPointer<QNetworkReply>& reply : open) {
        if (!reply)
            continue;
        // Without this, abort() would emit finished() into answered(), which would count the
        // dropped request.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

std::optional<qint64> SizeProbe::sumOfKnown() const {
    qint64 total = 0;
    for (qint64 size : _sizes)
        if (size != UNKNOWN && qAddOverflow(total, size, &total))
            return std::nullopt;
    return total;
}

qint64 SizeProbe::knownTotal() const {
    return sumOfKnown().value_or(std::numeric_limits<qint64>::max());
}

bool SizeProbe::knownTotalOverflows() const {
    return !sumOfKnown();
}

int SizeProbe::unknownCount() const {
    return int(std::count(_sizes.begin(), _sizes.end(), UNKNOWN));
}

} // namespace varelta
