#pragma once

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

namespace varelta {

// Asks a host how large several resources are, with HEAD requests: at most atOnce() of them open at
// a time, and all of them within one deadline, so a slow or silent host holds up the question that
// waits for the answer only so long. A size is the Content-Length of a successful answer; a resource
// that answered otherwise, or not before the deadline, has an unknown size (UNKNOWN).
class SizeProbe : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 UNKNOWN = -1;
    static constexpr int DEFAULT_AT_ONCE = 4;
    static constexpr int DEFAULT_DEADLINE_MS = 4000;

    explicit SizeProbe(QObject* parent = nullptr);
    ~SizeProbe() override;

    void setAtOnce(int requests) { _atOnce = std::max(1, requests); }
    int atOnce() const { return _atOnce; }
    void setDeadline(int ms) { _deadline.setInterval(ms); }
    int deadline() const { return _deadline.interval(); }

    // Asks for the sizes of `urls`, after dropping a probe that runs; finished() follows, also for an
    // empty list (then from the event loop).
    void start(const QList<QUrl>& urls);
    // Drops the running probe; finished() does not come.
    void abort();
    bool isRunning() const { return _running; }

    // In the order of the urls; UNKNOWN where none was learnt.
    const QList<qint64>& sizes() const { return _sizes; }
    // The sum of the known sizes, and how many are unknown. A host may announce any length: a sum
    // past what a qint64 holds stops at the largest one, and knownTotalOverflows() says so.
    qint64 knownTotal() const;
    bool knownTotalOverflows() const;
    int unknownCount() const;
    // The most requests that were open at one time in the last probe.
    int mostOpen() const { return _mostOpen; }

signals:
    void finished();

private:
    void issueNext();
    void answered(QNetworkReply* reply, int index);
    void finish();
    // The sum of the known sizes; none when it does not fit.
    std::optional<qint64> sumOfKnown() const;

    QNetworkAccessManager* _manager;
    QTimer _deadline;
    QList<QUrl> _urls;
    QList<qint64> _sizes;
    QList<QPointer<QNetworkReply>> _open;
    int _next = 0;
    int _answered = 0;
    int _atOnce = DEFAULT_AT_ONCE;
    int _mostOpen = 0;
    bool _running = false;
};

} // namespace varelta
