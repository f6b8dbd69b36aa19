#pragma once

#include "platform/network/NetworkInterfaces.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace varelta {

class HttpDownload;
class ReachabilityMonitor;

// Fetches one recording into memory for the play screen and watches whether the internet can be
// reached. The owner restarts the download with load() from inside every downloadInterrupted(); the
// downloader spaces those restarts (1 s, doubling to 30 s, 1 s again once bytes arrive) and continues
// each one from the bytes already received. Only a whole body is handed over. From inside its own
// notifications the owner lets it go with unload() and deleteLater(), never delete.
class Downloader : public QObject {
    Q_OBJECT
public:
    static constexpr int FIRST_RETRY_DELAY_MS = 1000;
    static constexpr int MAX_RETRY_DELAY_MS = 30000;

    using InterfaceSource = std::function<QList<NetworkInterfaceInfo>()>;

    // The monitor probes ADM's probe address.
    explicit Downloader(const QString& url = {}, QObject* parent = nullptr);
    Downloader(const QString& url, const QString& probeAddress, QObject* parent = nullptr);
    ~Downloader() override;

    // Starts the download, or starts it again; after an interruption it continues once the retry
    // delay has passed.
    void load();
    // Abandons the running download.
    void cancel();
    // Stops watching the internet and cancels; the owner calls it before it lets the downloader go.
    void unload();

    // "WIFI", "MOBILE" or "" after the first active interface of either kind.
    QString connectionType() const;
    static QString connectionTypeOf(const QList<NetworkInterfaceInfo>& interfaces);
    bool internetConnected() const { return _internetConnected; }
    bool isDownloading() const { return _isDownloading; }
    QString url() const { return _url; }

    // Whole percent of `loaded` in `total`; 0 when the total is unknown.
    static int percent(qint64 loaded, qint64 total);

    // For tests and tuning.
    void setInterfaceSource(InterfaceSource source) { _interfaces = std::move(source); }
    void setRetryDelays(int firstMs, int maxMs);
    // The wait before the next restart after an interruption.
    int nextRetryDelay() const { return _retryDelay; }
    bool isWaitingToRetry() const { return _retryTimer.isActive(); }
    void setStallTimeout(int ms);
    ReachabilityMonitor* monitor() const { return _monitor; }

signals:
    void downloadProgress(int pcent);
    // The whole recording; shared with the receiver, never copied.
    void downloadComplete(const QByteArray& byteArray);
    void downloadInterrupted();
    void internetConnectedChanged(bool connected);
    void isDownloadingChanged(bool downloading);

private:
    void issue();
    void interrupt(const QString& reason);
    void onReachability(bool available);
    void setDownloading(bool downloading);
    void showLoadError(const QString& text);

    QString _url;
    HttpDownload* _request = nullptr;
    ReachabilityMonitor* _monitor = nullptr;
    InterfaceSource _interfaces;
    QTimer _retryTimer;
    int _firstRetryDelay = FIRST_RETRY_DELAY_MS;
    int _maxRetryDelay = MAX_RETRY_DELAY_MS;
    int _retryDelay = FIRST_RETRY_DELAY_MS;
    bool _interrupted = false;
    bool _internetConnected = false;
    bool _isDownloading = false;
};

} // namespace varelta
