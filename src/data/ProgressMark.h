#pragma once

#include <string>

namespace varelta::data {

// Where a process is, for the harness that kills it at chosen moments: each mark writes one line
// "@progress <phase> <ordinal> <count>" (the ordinal counts that phase's marks from 1; the count is
// the caller's own measure: bytes stored, pages copied, rows moved). Silent and nearly free unless
// VARELTA_PROGRESS_FD names a file descriptor. With VARELTA_PROGRESS_HOLD="<phase>:<ordinal>" the
// process stops for good at that mark once its line is written, so the harness's kill lands exactly
// there whatever the machine's load.
class ProgressMark {
public:
    static void mark(const char* phase, long long count = 0);

    // For a forked child, whose copy of the settings was read before it could change them.
    static void reportTo(int fd, const std::string& holdPhase = {}, long long holdOrdinal = 0);
};

} // namespace varelta::data
