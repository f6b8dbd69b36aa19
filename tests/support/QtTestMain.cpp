#include "ChildProcess.h"
#include "platform/network/LoopbackOnly.h"

#include <QApplication>
#include <gtest/gtest.h>

// Qt tests need a QApplication on the GUI thread; the offscreen platform keeps them display-free.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The play screen publishes itself on the session bus: never on the desktop's own from a test.
    // Tests that need a bus start one (PrivateBus).
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/varelta-tests-have-no-session-bus");
    QApplication app(argc, argv);
    // A screen that probes or downloads from the default host must not reach it from a test.
    varelta::LoopbackOnly::apply();
    if (const QByteArray child = qgetenv("VARELTA_TEST_CHILD"); !child.isEmpty())
        return varelta::testing::runChild(child);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
