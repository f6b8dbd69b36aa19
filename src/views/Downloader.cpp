/*
 * Drives one HttpDownload through start, interruption and timed restart, and reports its course as
 * signals. interrupt() sets _interrupted before it tells the owner, so the load() the owner calls
 * from that signal arms the retry timer instead of starting at once; the timer then leads to
 * issue(). A ReachabilityMonitor runs from construction until unload() and turns a lost connection
 * into the same kind of interruption.
 */
#include "views/Downloader.h"

#include "dataobj/ADM.h"
#include "platform/network/HttpDownload.h"
#include "platform/network/ReachabilityMonitor.h"
#include "ui/alert/AlertBox.h"

#include <QLoggingCategory>
#include <QUrl>
#include <QWidget>

Q_LOGGING_CATEGORY(lcDownloader, "varelta.downloader")

namespace varelta {

Downloader::Downloader(const QString& url, QObject* parent)
    : Downloader(url, ADM::instance().probeAddress(), parent) {}

Downloader::Downloader(const QString& url, const QString& probeAddress, QObject* parent)
    : QObject(parent), _url(url), _interfaces(&NetworkInterfaces::list) {
    if (!url.isEmpty()) {
        _request = new HttpDownload(QUrl(url), this);
        // 10 and 20 are fixed marks for the steps before any bytes are counted; after them the
        // figure comes from percent().
        connect(_request, &HttpDownload::opened, this, [this] { emit downloadProgress(10); });
        connect(_request, &HttpDownload::responded, this, [this] { emit downloadProgress(20); });
        connect(_request, &HttpDownload::progressed, this, [this](qint64 loaded, qint64 total) {
            _retryDelay = _firstRetryDelay; // the connection works again
            emit downloadProgress(percent(loaded, total));
        });
        connect(_request, &HttpDownload::completed, this, [this](const QByteArray& bytes) {
            _interrupted = false;
            _retryDelay = _firstRetryDelay;
            // Receivers run while isDownloading() is still true, and this object is used again
            // right after they return.
            emit downloadComplete(bytes);
            setDownloading(false);
        });
        connect(_request, &HttpDownload::interrupted, this, &Downloader::interrupt);
    }
    _retryTimer.setSingleShot(true);
    connect(&_retryTimer, &QTimer::timeout, this, &Downloader::issue);

    _monitor = new ReachabilityMonitor(QUrl(probeAddress), this);
    connect(_monitor, &ReachabilityMonitor::statusChanged, this, &Downloader::onReachability);
    // Started last, when its signal is already connected, so no status change is missed.
    _monitor->start();
}

Downloader::~Downloader() = default;

// Drops the running attempt before another begins, so two never overlap. Without a URL there is no
// request, and only the downloading state changes.
void Downloader::load() {
    setDownloading(true);
    if (!_request)
        return;
    _request->abort();
    if (_interrupted) {
        // The owner restarts at once after each interruption; the wait lives here.
        _retryTimer.start(_retryDelay);
        // Doubled after the timer has taken the current value: with the default delays the waits
        // are 1, 2, 4, 8, 16 and then 30 seconds, where 32 is cut to the maximum.
        _retryDelay = qMin(_retryDelay * 2, _maxRetryDelay);
        return;
    }
    issue();
}

// Reached from load() or from the timer, and the timer is armed only after load() has found a
// request, so _request is not null here. Clearing _interrupted lets a later load() start without a
// wait.
void Downloader::issue() {
    _retryTimer.stop();
    _interrupted = false;
    const QString error = _request->start();
    if (!error.isEmpty())
        showLoadError(error);
}

// Stops the timer so that a waiting restart cannot revive the download. The next load() starts at
// once, but _retryDelay keeps the length it had grown to.
void Downloader::cancel() {
    _retryTimer.stop();
    _interrupted = false;
    if (_request)
        _request->abort();
    setDownloading(false);
}

void Downloader::unload() {
    // The monitor goes first, so that it cannot report an interruption to an owner that is letting
    // go.
    _monitor->stop();
    cancel();
}

void Downloader::interrupt(const QString& reason) {
    // Must precede the signal: a load() called from inside it would otherwise see no interruption
    // and restart without any delay.
    _interrupted = true;
    emit downloadInterrupted();
    // "error IO" would repeat for every failed attempt for as long as the failure lasts, and the
    // owner already says "Connection Interrupted": it goes to the log only.
    qCInfo(lcDownloader).noquote() << "error IO:" << reason;
}

void Downloader::onReachability(bool available) {
    if (_internetConnected != available) {
        _internetConnected = available;
        emit internetConnectedChanged(available);
    }
    if (!available && _isDownloading) {
        if (_request)
            _request->abort();
        // Has to come before interrupt(), whose signal may arm the timer anew through load();
        // stopping it afterwards would cancel that restart.
        _retryTimer.stop();
        interrupt(QStringLiteral("the internet cannot be reached"));
    }
}

QString Downloader::connectionType() const {
    return connectionTypeOf(_interfaces ? _interfaces() : QList<NetworkInterfaceInfo>{});
}

// The order of the list decides between several active interfaces, and active ones of other names
// are passed over. An inactive "wifi" followed by an active "mobile" gives "MOBILE".
QString Downloader::connectionTypeOf(const QList<NetworkInterfaceInfo>& interfaces) {
    for (const auto& iface : interfaces) {
        if (!iface.active)
            continue;
        const QString name = iface.name.toLower();
        if (name == QLatin1String("wifi"))
            return QStringLiteral("WIFI");
        if (name == QLatin1String("mobile"))
            return QStringLiteral("MOBILE");
    }
    return {};
}

int Downloader::percent(qint64 loaded, qint64 total) {
    if (total <= 0)
        return 0;
    // Multiplies first, since dividing whole numbers first would give 0 until the end: 50 of 200
    // is 5000 / 200 = 25. The result is cut, not rounded, so 199 of 200 is 99.
    return static_cast<int>(loaded * 100 / total);
}

void Downloader::setRetryDelays(int firstMs, int maxMs) {
    _firstRetryDelay = firstMs;
    _maxRetryDelay = maxMs;
    _retryDelay = firstMs;
}

void Downloader::setStallTimeout(int ms) {
    if (_request)
        _request->setStallTimeout(ms);
}

// Signals real changes only, so repeated calls to load() or cancel() stay quiet.
void Downloader::setDownloading(bool downloading) {
    if (_isDownloading == downloading)
        return;
    _isDownloading = downloading;
    emit isDownloadingChanged(downloading);
}

void Downloader::showLoadError(const QString& text) {
    qCWarning(lcDownloader).noquote() << "Load Error:" << text;
    // The address cannot change, so this box comes once per request of the owner, not per retry.
    if (auto* owner = qobject_cast<QWidget*>(parent()))
        AlertBox::Show(owner, text, tr("Load Error"));
}

} // namespace varelta
