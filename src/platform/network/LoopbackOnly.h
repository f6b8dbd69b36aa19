#pragma once

namespace varelta {

// For tests and developer tools, which may talk only to servers they start on loopback. Qt sends
// loopback requests straight to their server and everything else through the application proxy;
// this makes that proxy a loopback port where nothing listens, so a request for any other host fails
// at once and never leaves the machine, not even to resolve its name.
class LoopbackOnly {
public:
    static void apply();
};

} // namespace varelta
