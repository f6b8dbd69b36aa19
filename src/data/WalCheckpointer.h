#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace varelta::data {

// Copies a write-ahead log's commits back into its database file on a thread and connection of its
// own, so that no connection that writes (the screen's, a download's) ever waits for a checkpoint's
// syncs. One per file and process, shared by that file's connections; it stops when the last one
// lets it go. Checkpoints are passive: they never wait for a reader or a writer, and what they
// could not copy is copied by the next one. Failures go to the diagnostic sink; the log then grows
// until a checkpoint succeeds (or the last connection closes, which checkpoints too).
class WalCheckpointer {
public:
    // How long no commit may come before the log is cut back to nothing.
    static constexpr int IDLE_MS = 1000;
    // How long no commit may come before a checkpoint asked for OncePaused runs.
    static constexpr int PAUSE_MS = 50;

    // OncePaused: after commits that come back to back (a download's pieces, a queue of them),
    // so that a checkpoint's syncs and copying do not slow them down and the log's pages are
    // copied once, at the end, instead of a few at a time with a sync of the log each.
    enum class When { OncePaused, Now };

    // The checkpointer of the file at `path`, started when there is none.
    static std::shared_ptr<WalCheckpointer> forFile(const std::string& path);

    explicit WalCheckpointer(std::string path);
    // Stops after the running checkpoint and waits for it.
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Asks for a checkpoint; requests made while one runs make one more after it.
    void request(When when = When::Now);
    // Runs a checkpoint now and waits for it; true when every commit was copied.
    bool checkpointNow();

private:
    void run();
    bool checkpoint();
    void cutLog();

    std::string _path;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _done;
    bool _requested = false;
    bool _now = false;           // a request that does not wait for a pause
    std::uint64_t _requests = 0; // every request counted, to tell a pause from a commit
    bool _stop = false;
    std::uint64_t _completed = 0;
    bool _running = false;
    bool _lastFull = false; // the last one copied every commit
    struct Db;
    std::unique_ptr<Db> _db;
    std::thread _thread;
};

} // namespace varelta::data
