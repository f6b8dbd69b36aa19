#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;

namespace varelta {

// Watches whether one web address can be reached: it asks the address for its headers now and then,
// and reports the first answer and every change. Any HTTP answer, even an error status, means
// reachable; no answer within the timeout, or a failed connection, means unreachable.
class ReachabilityMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr int DEFAULT_INTERVAL_MS = 15000;
    static constexpr int PROBE_TIMEOUT_MS = 5000;

    explicit ReachabilityMonitor(const QUrl& address, QObject* parent = nullptr);

    // Probes at once, then every interval until stop().
    void start();
    void stop();
    bool isRunning() const { return _running; }
    QUrl address() const { return _address; }
    // The last answer; false before the first.
    bool available() const { return _available; }
    bool hasReported() const { return _reported; }
    void setInterval(int ms) { _interval.setInterval(ms); }
    int interval() const { return _interval.interval(); }
    void setProbeTimeout(int ms) { _probeTimeout = ms; }

signals:
    void statusChanged(bool available);

private:
    void probe();
    void probed();

    QUrl _address;
    QNetworkAccessManager* _manager;
    QPointer<QNetworkReply> _reply;
    QTimer _interval;
    int _probeTimeout = PROBE_TIMEOUT_MS;
    bool _running = false;
    bool _available = false;
    bool _reported = false;
};

} // namespace varelta
