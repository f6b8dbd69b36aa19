#pragma once

#include <QString>

namespace varelta {

// What the program knows about the runtime it runs on. The version text starts with a three-letter
// platform code ("AND", "WIN", "LNX", "MAC", "OTH") followed by the toolkit version; the
// operating-system name is "Linux ..." on Android and Linux, "Windows ..." on Windows.
class Runtime {
public:
    static QString versionText();
    static QString osName();

    // Lets tests stand in for another device; empty texts restore the real values.
    static void setIdentity(const QString& versionText, const QString& osName);
    static void resetIdentity() { setIdentity({}, {}); }
};

} // namespace varelta
