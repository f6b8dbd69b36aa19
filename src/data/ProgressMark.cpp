#include "data/ProgressMark.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <io.h>
#define VARELTA_WRITE _write
#else
#include <unistd.h>
#define VARELTA_WRITE ::write
#endif

namespace varelta::data {

namespace {

struct Settings {
    std::mutex mutex;
    bool read = false;
    int fd = -1;
    std::string holdPhase;
    long long holdOrdinal = 0;
    std::map<std::string, long long> ordinals;
};

Settings& settings() {
    static Settings* all = new Settings; // never destroyed: marks may come from threads during exit
    return *all;
}

void readEnvironment(Settings& s) {
    s.read = true;
    if (const char* fd = std::getenv("VARELTA_PROGRESS_FD"); fd && *fd)
        s.fd = std::atoi(fd);
    if (const char* hold = std::getenv("VARELTA_PROGRESS_HOLD"); hold && *hold) {
        const std::string text(hold);
        const auto colon = text.rfind(':');
        if (colon != std::string::npos) {
            s.holdPhase = text.substr(0, colon);
            s.holdOrdinal = std::atoll(text.c_str() + colon + 1);
        }
    }
}

void writeAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const auto written = VARELTA_WRITE(fd, bytes, static_cast<unsigned>(size));
        if (written <= 0)
            return;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
}

} // namespace

void ProgressMark::mark(const char* phase, long long count) {
    Settings& s = settings();
    std::unique_lock lock(s.mutex);
    if (!s.read)
        readEnvironment(s);
    if (s.fd < 0)
        return;
    const long long ordinal = ++s.ordinals[phase];
    const bool hold = ordinal == s.holdOrdinal && s.holdPhase == phase;
    char line[256];
    const int size = std::snprintf(line, sizeof line, "@progress %s %lld %lld%s\n", phase, ordinal, count,
                                   hold ? " hold" : "");
    if (size > 0)
        writeAll(s.fd, line, std::min(static_cast<size_t>(size), sizeof line - 1));
    if (hold) {
        // Every other thread that marks waits on the lock too; the harness kills the process here.
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

void ProgressMark::reportTo(int fd, const std::string& holdPhase, long long holdOrdinal) {
    Settings& s = settings();
    std::lock_guard lock(s.mutex);
    s.read = true;
    s.fd = fd;
    s.holdPhase = holdPhase;
    s.holdOrdinal = holdOrdinal;
    s.ordinals.clear();
}

} // namespace varelta::data
