#pragma once

#include <algorithm>
#include <cmath>

namespace varelta::data {

// Numbers read back from a file or a setting may be anything a broken or hostile file holds
// (1e300, infinity, text that parses as NaN). Each is made safe here before any conversion to an
// integer: no finite number gives `fallback`, the rest is clamped into [lo, hi].
inline double boundedNumber(double value, double lo, double hi, double fallback) {
    return std::isfinite(value) ? std::clamp(value, lo, hi) : fallback;
}

// The longest time a stored position stands for: 1 000 hours in milliseconds, far past any
// recording, exact in a double and far inside a 64-bit integer, also once turned into samples.
inline constexpr double MAX_STORED_MS = 1000.0 * 3600.0 * 1000.0;

// A stored play position in milliseconds: 0 to MAX_STORED_MS, 0 when it is no number.
inline double storedPosition(double ms) {
    return boundedNumber(ms, 0, MAX_STORED_MS, 0);
}

} // namespace varelta::data
