#pragma once

// Resident memory of this process as Linux reports it, for the memory benchmarks.
#include <fstream>
#include <string>

namespace varelta::bench {

// A value of /proc/self/status ("VmRSS:", "VmHWM:") in megabytes; -1 when it is not there.
inline double statusMB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
    return -1;
}

// Starts a new peak ("VmHWM:") from the present resident size.
inline void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace varelta::bench
