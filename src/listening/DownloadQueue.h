#pragma once

#include "dataobj/entities/DownloadQueueStore.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace varelta {

class Downloader;

// The recordings waiting to be downloaded, below the screens: the shell makes one, the play screen,
// the lists and the Downloads screen call it and show what its signals say. It downloads one item at
// a time (two when DOWNLOADS_AT_ONCE says "2") through the Downloader's rules (spaced retries, Range +
// If-Range, pieces committed as they arrive). The queue is stored in the database at every change,
// so after a quit or a kill the next start goes on where it was. An answer that can never change
// (404, 410, a body that is no recording) fails that item with its reason, and the queue goes on with
// the next; a failed item stays listed until it is retried or cancelled. When space runs short the
// queue pauses, and it goes on by itself once there is room again: it looks at the free space every
// ROOM_CHECK_MS and each time the room of removed or refused recordings has been given back, and
// an item that failed for want of room is tried again, in its place, once it fits.
class DownloadQueue : public QObject {
    Q_OBJECT
public:
    // "1" (the default) or "2": how many downloads run at once.
    static constexpr const char* DOWNLOADS_AT_ONCE = "DOWNLOADS_AT_ONCE";
    // Free megabytes of the data folder's volume below which no item starts: the queue pauses.
    static constexpr double MIN_FREE_MB = 50;
    // While it waits for room, how often the queue looks at the free space.
    static constexpr int ROOM_CHECK_MS = 10000;

    enum class Status { None, Queued, Downloading, Failed };

    struct Entry {
        std::string uid;     // the catalogue item
        Status status = Status::None;
        int percent = 0;     // the share stored
        std::int64_t stored = 0;
        std::int64_t expected = 0; // 0 when unknown
        QString failure;     // why it failed, for the user
        bool retrying = false; // the connection dropped; the next attempt waits its spacing
        // Downloading, its body all in: only its closing check remains, and it takes no download
        // place, so the next item runs meanwhile.
        bool checking = false;
    };

    explicit DownloadQueue(QObject* parent = nullptr);
    ~DownloadQueue() override;

    // Takes the stored queue and starts it; the shell calls it once the database is in place.
    void restore();

    // Adds items at the tail; items stored already, queued or running are left where they are.
    void enqueue(const std::vector<std::string>& uids);
    // Puts the item at the head and starts it now (the play screen's download button).
    void downloadFirst(const std::string& uid);
    // The same with a downloader the caller made for the item (the play screen asks it which network
    // is on); the queue takes it over.
    void downloadFirst(const std::string& uid, Downloader* prepared);
    void moveToHead(const std::string& uid);
    // Removes an item from the queue, stopping its download (what arrived stays stored).
    void cancel(const std::string& uid);
    void cancelAll();
    // Queues a failed item again, at the tail.
    void retry(const std::string& uid);

    // When space runs short the queue pauses (pauseReason() says why) until resume(), or until the
    // next item fits: the queue resumes by itself then.
    bool isPaused() const;
    QString pauseReason() const;
    void resume();

    Status status(const std::string& uid) const;
    Entry entry(const std::string& uid) const;
    // Running first, then queued in order, then failed.
    std::vector<Entry> entries() const;
    // The running download of the item; none while it waits, failed or is not queued.
    Downloader* downloader(const std::string& uid) const;

    // For tests and tuning: the spacing of the retries of the downloads started from now on.
    void setRetryDelays(int firstMs, int maxMs);
    // For tests: how often the free space is looked at while the queue waits for room.
    void setRoomCheckInterval(int ms);

signals:
    // The item's status, share or failure changed.
    void entryChanged(const QString& uid);
    // Items were added, removed or moved.
    void listChanged();
    // The item's whole recording is stored and it is marked as downloaded.
    void stored(const QString& uid);
    void failed(const QString& uid, const QString& reason);
    // Just before failed(): the item's address could not be requested at all (a "Load Error").
    void loadError(const QString& uid, const QString& text);
    void pausedChanged(bool paused);

private:
    struct Item {
        std::string uid;
        QString failure;
        Downloader* downloader = nullptr;
        int percent = 0;
        bool retrying = false;
        // As last known: the running downloader tells them itself.
        std::int64_t stored = 0;
        std::int64_t expected = 0;
        bool checking = false; // see Entry
        // > 0: it failed for want of room, and needs this many bytes free (beside the margin of
        // MIN_FREE_MB) to be tried again.
        std::int64_t roomNeeded = 0;
    };
    using Items = std::vector<Item>;

    Items::iterator find(const std::string& uid);
    Items::const_iterator find(const std::string& uid) const;
    int downloadsAtOnce() const;
    // The downloads taking a place: an item in its closing check takes none.
    int running() const;
    // Starts waiting items while there is room; pauses when space runs short.
    void pump();
    // False when the item cannot start now (it may have left the queue).
    bool start(const std::string& uid, Downloader* prepared = nullptr);
    void stop(Item& item);
    void finish(const std::string& uid);
    void fail(const std::string& uid, const QString& reason);
    void remove(const std::string& uid);
    void pause(const QString& reason);
    // Tries again what failed for want of room and now fits, and resumes when the next item fits.
    void lookForRoom();
    // Looks at the free space now and then while paused or while an item waits for room.
    void watchRoom();
    bool waitsForRoom() const;
    void store();
    Entry entryOf(const Item& item) const;

    Items _items;
    // What store() last committed, and to which file: the same rows again are not written.
    std::vector<DownloadQueueStore::Item> _storedRows;
    QString _storedTo;
    bool _paused = false;
    QString _pauseReason;
    int _firstRetryMs = -1;
    int _maxRetryMs = -1;
    QTimer _roomTimer;
    // Tells the queue, from the vacuum's thread, that room was given back.
    struct VacuumHook;
    std::shared_ptr<VacuumHook> _vacuumHook;
};

} // namespace varelta
