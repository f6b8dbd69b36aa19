#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varelta::data {

// Gives the room of deleted rows of a database file in incremental auto-vacuum mode back to the
// volume, on a thread and connection of its own, in small steps: first each cleanup statement runs
// again and again until it changes no row (a statement that deletes one row, so that a large block
// is freed in a step of its own), then the free pages go, a few at a time, with the log copied back
// every few steps. Each step holds the
// write lock only briefly, so the program's own writes wait a few milliseconds at most. Failures
// are left to the next run: the rows or free pages stay in the file.
class BackgroundVacuum {
public:
    // Pages given back per step: as many as make this many bytes (at most 128, at least 1).
    static constexpr int STEP_BYTES = 2 << 20;
    static constexpr int PAGES_PER_STEP = 128;
    // Steps between two checkpoints that copy the whole log back (each step writes a few pages:
    // freed pages are not zeroed).
    static constexpr int STEPS_PER_CHECKPOINT = 16;

    BackgroundVacuum() = default;
    // Stops after the running step and waits for it.
    ~BackgroundVacuum();
    BackgroundVacuum(const BackgroundVacuum&) = delete;
    BackgroundVacuum& operator=(const BackgroundVacuum&) = delete;

    // Starts the cleanup and the vacuum, or asks a running one to look again when done.
    void start(const std::string& path, std::vector<std::string> cleanup = {});
    bool isRunning() const { return _running; }
    // Waits until no vacuum runs; false when `timeoutMs` passed first.
    bool wait(int timeoutMs);

    // Called on the vacuum's thread at the end of each run that was not stopped, before wait()
    // returns: the room it could give back is back on the volume. Held weakly, so a listener whose
    // owner let it go is skipped and forgotten. A start meanwhile, from a listener too, runs again.
    using Listener = std::function<void()>;
    void addListener(const std::shared_ptr<const Listener>& listener);

private:
    void run(std::string path, std::vector<std::string> cleanup);
    // One connection's cleanup, vacuum and checkpoint.
    void sweep(const std::string& path, const std::vector<std::string>& cleanup);
    void tellListeners();

    std::thread _thread;
    std::atomic<bool> _running{false};
    std::atomic<bool> _again{false};
    std::atomic<bool> _stop{false};
    std::mutex _mutex;
    std::condition_variable _done;
    std::mutex _listenersMutex;
    std::vector<std::weak_ptr<const Listener>> _listeners;
};

} // namespace varelta::data
