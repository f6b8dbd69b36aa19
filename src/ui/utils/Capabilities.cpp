/*
 * Tells the platform from fixed prefixes of two runtime texts; the overloads without arguments
 * fetch these from Runtime and leave the decision to the others.
 */
#include "ui/utils/Capabilities.h"

#include "platform/Runtime.h"

namespace varelta {

bool Capabilities::isAndroid(const QString& versionText, const QString& osName) {
    return versionText.left(3) == "AND" && osName.left(5) == "Linux";
}

bool Capabilities::isWindows(const QString& osName) {
    return osName.left(3) == "Win";
}

bool Capabilities::isAndroid() {
    return isAndroid(Runtime::versionText(), Runtime::osName());
}

bool Capabilities::isWindows() {
    return isWindows(Runtime::osName());
}

} // namespace varelta
