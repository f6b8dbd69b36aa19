/*
 * Sends each diagnostic line to one process-wide sink, or to standard error while none is
 * installed.
 */
#include "data/Diagnostics.h"

#include <cstdio>
#include <utility>

namespace varelta::data {

namespace {
Diagnostics::Sink& currentSink() {
    static Diagnostics::Sink sink;
    return sink;
}
} // namespace

void Diagnostics::write(const std::string& line) {
    if (const auto& sink = currentSink())
        sink(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

Diagnostics::Sink Diagnostics::setSink(Sink sink) {
    // The caller can keep the returned sink to restore it later.
    return std::exchange(currentSink(), std::move(sink));
}

} // namespace varelta::data
