/*
 * Checks how the device kind is derived from a version text and a system name, first with both
 * passed in and then through the identity set in Runtime.
 */
#include "ui/utils/Capabilities.h"
#include "platform/Runtime.h"

#include <gtest/gtest.h>

using varelta::Capabilities;
using varelta::Runtime;

namespace {

TEST(CapabilitiesTest, DeviceKindFromVersionAndOsName) {
    struct Case {
        const char* version;
        const char* os;
        bool android;
        bool windows;
    };
    // Android needs both the version prefix "AND" and a system name starting with "Linux"; Windows
    // looks at the system name alone. Texts shorter than the prefix, such as "AN" or "Wi", simply
    // do not match.
    const Case cases[] = {
        {"AND 6.4.2", "Linux 5.10", true, false}, {"AND", "Linux", true, false},
        {"and 6.4", "Linux 5.10", false, false}, // case matters
        {"AND 6.4", "linux 5.10", false, false},  {"AN 6.4", "Linux", false, false},
        {"LNX 6.4", "Linux 6.1", false, false},   {"AND 6.4", "Windows 10", false, true},
        {"WIN 6.4", "Windows 11", false, true},   {"WIN 6.4", "windows", false, false},
        {"WIN 6.4", "Wi", false, false},          {"", "", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Capabilities::isAndroid(c.version, c.os), c.android) << c.version << " / " << c.os;
        EXPECT_EQ(Capabilities::isWindows(c.os), c.windows) << c.os;
        Runtime::setIdentity(c.version, c.os);
        // The forms without arguments are compared only when both texts are non-empty.
        if (*c.version && *c.os) {
            EXPECT_EQ(Capabilities::isAndroid(), c.android) << c.version << " / " << c.os;
            EXPECT_EQ(Capabilities::isWindows(), c.windows) << c.os;
        }
    }
    // The identity is shared by the whole process, so it is reset for the tests that follow, which
    // look at the real machine.
    Runtime::resetIdentity();
}

TEST(CapabilitiesTest, ThisMachineIsNeitherAndroidNorWindows) {
#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
    EXPECT_FALSE(Capabilities::isAndroid());
    EXPECT_FALSE(Capabilities::isWindows());
#else
    GTEST_SKIP() << "desktop Linux only";
#endif
}

} // namespace
