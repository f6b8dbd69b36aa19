#pragma once

#include <functional>
#include <string>

namespace varelta::data {

// The framework keeps no log file: its few diagnostic lines (a database that cannot be opened,
// bulk-operation progress) go through this one sink. It writes to standard error until a
// program or a test installs another.
class Diagnostics {
public:
    using Sink = std::function<void(const std::string& line)>;

    static void write(const std::string& line);
    // Installs a sink and returns the previous one; an empty sink restores standard error.
    static Sink setSink(Sink sink);
};

} // namespace varelta::data
