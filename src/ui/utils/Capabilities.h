#pragma once

#include <QString>

namespace varelta {

// Which kind of device the program runs on, from the runtime's version text and the
// operating-system name (see Runtime). Both tests compare case-sensitively.
class Capabilities {
public:
    static bool isAndroid();
    static bool isWindows();

    // The same rules for given texts.
    static bool isAndroid(const QString& versionText, const QString& osName);
    static bool isWindows(const QString& osName);
};

} // namespace varelta
