#pragma once

#include <stdexcept>
#include <string>

namespace varelta::data {

// An error of the framework itself, carrying its message text ("Unmanaged Entity class: ...").
// Engine failures are the DbError beside it.
class FrameworkError : public std::runtime_error {
public:
    explicit FrameworkError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace varelta::data
