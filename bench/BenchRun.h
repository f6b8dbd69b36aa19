#pragma once

// What every benchmark's run shares, without Qt, so the data layer's benchmarks take it too.
//
// The test command runs each benchmark once at a tiny size (bench/CMakeLists.txt, label "bench"),
// so that one which no longer runs to its end and prints its figures fails there. Sizes a benchmark
// takes as arguments get tiny arguments; the sizes it has no argument for become tiny under
// VARELTA_BENCH_SMOKE=1. The figures of such a run mean nothing.

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace varelta::bench {

inline bool smokeRun() {
    const char* value = std::getenv("VARELTA_BENCH_SMOKE");
    return value && *value && std::strcmp(value, "0") != 0;
}

// `full`, or `tiny` in a smoke run.
template <class T> T sized(T full, T tiny) {
    return smokeRun() ? tiny : full;
}

// Each printed line goes out as it is printed, into a pipe or a file too: the figures stay
// whatever happens after them (a crash on the way out, a timeout).
inline void printLineByLine() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

} // namespace varelta::bench
