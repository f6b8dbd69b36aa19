#pragma once

// Resident memory of this process as Linux reports it, for the memory benchmarks.
#include <fstream>
#include <string>

#include <sys/resource.h>

namespace varelta::bench {

// The number a line of /proc/<pid>/status starts with ("VmRSS:" in kB, "Threads:"); -1 when it is
// not there. By default of this process.
inline double statusValue(const char* key, const std::string& pid = "self") {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(line.find(':') + 1));
    return -1;
}

// A value of /proc/self/status ("VmRSS:", "VmHWM:") in megabytes; -1 when it is not there.
inline double statusMB(const char* key) {
    const double kb = statusValue(key);
    return kb < 0 ? -1 : kb / 1024.0;
}

// The load averages of the machine, as /proc/loadavg gives them ("0.52 0.61 0.70").
inline std::string machineLoad() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Starts a new peak ("VmHWM:") from the present resident size.
inline void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Bytes this process (all its threads) made the storage read and write, from /proc/self/io, in
// megabytes: what reached the disk or its cache as writes, not what was asked for.
struct StorageIo {
    double readMB = 0, writtenMB = 0;
};

inline StorageIo storageIo() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    StorageIo got;
    while (io >> key >> value) {
        if (key == "read_bytes:")
            got.readMB = value / (1024.0 * 1024.0);
        else if (key == "write_bytes:")
            got.writtenMB = value / (1024.0 * 1024.0);
    }
    return got;
}

// The same for the children that have ended and been waited for (curl, rm), from their block
// counts (512 bytes each).
inline StorageIo childrenStorageIo() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return {usage.ru_inblock * 512.0 / (1024.0 * 1024.0), usage.ru_oublock * 512.0 / (1024.0 * 1024.0)};
}

inline StorageIo operator-(const StorageIo& a, const StorageIo& b) {
    return {a.readMB - b.readMB, a.writtenMB - b.writtenMB};
}

} // namespace varelta::bench
