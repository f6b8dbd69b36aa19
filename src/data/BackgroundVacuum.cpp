#include "data/BackgroundVacuum.h"

#include "data/Connection.h"
#include "data/Diagnostics.h"
#include "data/ProgressMark.h"

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <chrono>

namespace varelta::data {

BackgroundVacuum::~BackgroundVacuum() {
    _stop = true;
    if (_thread.joinable())
        _thread.join();
}

void BackgroundVacuum::start(const std::string& path, std::vector<std::string> cleanup) {
    // Under the lock the run's end takes too: a start just as it ends is not lost.
    std::lock_guard lock(_mutex);
    if (_running) {
        _again = true;
        return;
    }
    if (_thread.joinable())
        _thread.join();
    _running = true;
    _again = false;
    _thread = std::thread([this, path, cleanup = std::move(cleanup)] { run(path, cleanup); });
}

bool BackgroundVacuum::wait(int timeoutMs) {
    std::unique_lock lock(_mutex);
    return _done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !_running.load(); });
}

void BackgroundVacuum::addListener(const std::shared_ptr<const Listener>& listener) {
    std::lock_guard lock(_listenersMutex);
    _listeners.push_back(listener);
}

void BackgroundVacuum::tellListeners() {
    std::vector<std::shared_ptr<const Listener>> alive;
    {
        std::lock_guard lock(_listenersMutex);
        std::erase_if(_listeners, [](const std::weak_ptr<const Listener>& l) { return l.expired(); });
        for (const auto& weak : _listeners)
            if (auto listener = weak.lock())
                alive.push_back(std::move(listener));
    }
    // Outside the lock: a listener may take locks of its own.
    for (const auto& listener : alive)
        (*listener)();
}

void BackgroundVacuum::run(std::string path, std::vector<std::string> cleanup) {
    for (;;) {
        sweep(path, cleanup);
        if (!_stop)
            tellListeners();
        std::lock_guard lock(_mutex);
        if (!_again || _stop) {
            _running = false;
            break;
        }
    }
    _done.notify_all();
}

void BackgroundVacuum::sweep(const std::string& path, const std::vector<std::string>& cleanup) {
    try {
        // Set up as every connection of the program is (lock polling, the write-ahead log, freed
        // pages not zeroed).
        Connection connection(path, OpenMode::ExistingOnly);
        SQLite::Database& db = connection.db();
        // A step marks each page it gives back as changed; more of them than the page cache holds
        // would be written to the log before the commit that drops them all the same.
        db.exec("PRAGMA cache_spill = OFF");
        const int pageBytes = std::max(1, db.execAndGet("PRAGMA page_size").getInt());
        const int pagesPerStep = std::clamp(STEP_BYTES / pageBytes, 1, PAGES_PER_STEP);
        long long steps = 0;
        // Each step is a commit of its own. Back to back they would outrun the checkpoints, which
        // copy while the log grows and so never let it start again from its beginning: every few
        // steps the log is copied back in full, so it stays small and the file shrinks as it goes.
        const auto stepDone = [&] {
            ProgressMark::mark("vacuum-step", ++steps);
            if (steps % STEPS_PER_CHECKPOINT == 0)
                connection.checkpointNow();
        };
        do {
            _again = false;
            for (const std::string& statement : cleanup)
                while (!_stop && db.exec(statement) > 0)
                    stepDone();
            while (!_stop) {
                const int free = db.execAndGet("PRAGMA freelist_count").getInt();
                if (free <= 0)
                    break;
                db.exec("PRAGMA incremental_vacuum(" + std::to_string(pagesPerStep) + ")");
                stepDone();
            }
        } while (_again && !_stop);
        // With a write-ahead log the file shrinks only once the log is copied back.
        if (!_stop)
            connection.checkpointNow();
    } catch (const std::exception& e) {
        Diagnostics::write(std::string("giving back free room failed: ") + e.what());
    }
}

} // namespace varelta::data
