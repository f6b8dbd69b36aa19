#pragma once

#include "dataobj/entities/RecordingStore.h"
#include "listening/PieceWriter.h"
#include "platform/audio/Mp3Sound.h"
#include "platform/network/NetworkInterfaces.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace varelta {

class EmpThree;
class HttpDownload;
class ReachabilityMonitor;

// Fetches one item's recording into the database as it arrives and watches whether the internet can
// be reached. The bytes are committed in pieces (at least every PIECE_BYTES or every
// FLUSH_INTERVAL_MS), so leaving the screen, quitting or a kill keeps what arrived, and the next
// download of the item, in this run or a later one, goes on from there: each request starts from
// what the database holds, whose last bytes the server must send again unchanged. A piece is
// written where this download's bytes lie, so when another writer (a second download of the item,
// another copy of the program) got there first, the piece fails and the download goes on from what
// that one stored. The owner restarts the download with load() from inside every
// downloadInterrupted(); the downloader spaces those restarts (1 s, doubling to 30 s, and 1 s again
// only once an attempt stored more than any before it). Only a whole body, as long as announced,
// that opens as a recording and, where the catalogue knows the recording's length and SHA-256, is
// exactly those bytes, marks the item as downloaded. From inside its own notifications the
// owner lets it go with unload() and deleteLater(), never delete.
class Downloader : public QObject {
    Q_OBJECT
public:
    static constexpr int FIRST_RETRY_DELAY_MS = 1000;
    static constexpr int MAX_RETRY_DELAY_MS = 30000;
    // Received bytes wait at most this long before they are committed.
    static constexpr int FLUSH_INTERVAL_MS = 1000;
    // The first EARLY_BYTES of a recording are committed in pieces of EARLY_PIECE_BYTES (see take()).
    static constexpr qint64 EARLY_BYTES = 256 * 1024;
    static constexpr qint64 EARLY_PIECE_BYTES = 16 * 1024;
    // Received bytes the writer may hold before the body is read no further.
    static constexpr qint64 MAX_QUEUED_BYTES = qint64{8} << 20;
    // No recording is larger; a server's larger number is refused.
    static constexpr qint64 MAX_RECORDING_BYTES = qint64{1} << 30;

    using InterfaceSource = std::function<QList<NetworkInterfaceInfo>()>;

    // The monitor probes ADM's probe address.
    explicit Downloader(const QString& url = {}, QObject* parent = nullptr);
    Downloader(const QString& url, const QString& probeAddress, QObject* parent = nullptr);
    ~Downloader() override;

    // The item whose recording this downloads; what is stored of it already is where the download
    // goes on from.
    void setItem(std::shared_ptr<EmpThree> item);
    const std::shared_ptr<EmpThree>& item() const { return _item; }
    // The share of the recording stored, in whole percent (0 when its length is unknown).
    int storedPercent() const;
    // Bytes of the recording stored, and its whole length (0 when unknown).
    qint64 storedBytes() const;
    qint64 expectedBytes() const;
    // Free bytes the last failure found too few: what the recording needs on the volume, at least;
    // 0 when it failed for another reason.
    qint64 roomNeeded() const { return _roomNeeded; }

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
    // Another piece is committed: the recording is stored from its start up to `bytes`, and
    // stays so (pieces are only appended), so a player may read that far while the rest comes.
    void storedUpTo(qint64 bytes);
    // The whole body has arrived and the closing check (the stored body opened as a recording) has
    // started: no more bytes come, and downloadComplete() or downloadFailed() follows (or, for a
    // body without a length that ends inside a frame, downloadInterrupted()).
    void bodyArrived();
    // The whole recording is stored and the item marked as downloaded.
    void downloadComplete();
    void downloadInterrupted();
    // The download ended without a recording and is not retried: `text` says why, for the user.
    void downloadFailed(const QString& text);
    // The address could not be requested at all (`text` says why); the owner shows it as a "Load
    // Error".
    void loadError(const QString& text);
    void internetConnectedChanged(bool connected);
    void isDownloadingChanged(bool downloading);

private:
    void issue();
    // Sets the request to go on from what the database holds of the recording (or from nothing
    // when that is no start of one body); false when it could not be read.
    bool resumeFromStore();
    void interrupt(const QString& reason);
    // Tells the store the whole length the server announced last.
    void noteTotal();
    void restartStore(qint64 total, const QByteArray& validator);
    void take(const QByteArray& bytes);
    // Hands the received bytes to the writer in pieces of PIECE_BYTES, and the rest as a last,
    // shorter one unless `wholePiecesOnly`.
    void handOver(bool wholePiecesOnly);
    void clearPending();
    // Commits the bytes received since the last piece; false when they could not be stored.
    bool flush();
    void finish();
    void check();
    void onWriteFailed(PieceWriter::Failure why);
    // What reading the stored bytes back found.
    struct Check {
        bool readError = false;
        bool decodes = false;
        bool wholeFrame = false;
        RecordingStore::State state;
        RecordingStore::Scan scan;
    };
    // `followed`: the scan made while the pieces were committed, when there is one.
    static Check checkStored(const std::string& path, const std::string& uid,
                             const std::optional<Mp3Sound::Scan>& followed);
    void onChecked(const Check& check);
    void fail(const QString& text);
    qint64 storageLimit() const;
    void onReachability(bool available);
    void setDownloading(bool downloading);

    QString _url;
    std::shared_ptr<EmpThree> _item;
    HttpDownload* _request = nullptr;
    // Received and not yet handed to the writer: the chunks as they came, the first from
    // _chunkSkip on.
    QList<QByteArray> _chunks;
    qsizetype _chunkSkip = 0;
    qint64 _pendingBytes = 0;
    qint64 _pendingAt = 0; // where the pending bytes lie in the body
    qint64 _announced = 0; // the whole length the store holds for the recording
    QTimer _flushTimer;
    qint64 _bestStored = 0; // the most any attempt has stored
    bool _storeFailed = false;
    qint64 _roomNeeded = 0; // see roomNeeded()
    PieceWriter* _writer = nullptr;
    quint64 _checkRun = 0; // the check whose answer counts; a cancel or restart voids it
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
