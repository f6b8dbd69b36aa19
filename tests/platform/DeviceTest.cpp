/*
 * Exercises the static platform services: idle mode requests, the quit handler, the runtime
 * identity texts and the busy cursor. Their state outlives a single test, so the fixture's
 * teardown puts it back each time. Idle modes are observed through a recording backend that writes
 * into a vector owned by the test.
 */
#include "platform/Device.h"
#include "platform/BusyPointer.h"
#include "platform/Runtime.h"

#include <QCursor>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <vector>

using namespace varelta;

namespace {

class FakeIdle : public Device::IdleBackend {
public:
    // The vector is borrowed, not owned, so no mode may be applied once the test body that
    // declares it has ended.
    explicit FakeIdle(std::vector<IdleMode>* seen) : _seen(seen) {}
    void apply(IdleMode mode) override { _seen->push_back(mode); }

private:
    std::vector<IdleMode>* _seen;
};

struct DeviceTest : ::testing::Test {
    void TearDown() override {
        Device::resetForTests();
        Runtime::resetIdentity();
        BusyPointer::remove();
    }
};

TEST_F(DeviceTest, IdleModeReachesTheBackendAndIsRecorded) {
    std::vector<IdleMode> seen;
    Device::setIdleBackend(std::make_unique<FakeIdle>(&seen));
    EXPECT_EQ(Device::idleMode(), IdleMode::Normal);
    Device::setIdleMode(IdleMode::KeepAwake);
    EXPECT_EQ(Device::idleMode(), IdleMode::KeepAwake);
    Device::setIdleMode(IdleMode::Normal);
    // Installing the backend and reading the mode send nothing: two sets give exactly two entries
    // and a count of 2.
    EXPECT_EQ(seen, (std::vector<IdleMode>{IdleMode::KeepAwake, IdleMode::Normal}));
    EXPECT_EQ(Device::idleModeRequests(), 2);
}

TEST_F(DeviceTest, DesktopBackendOnlyRecords) {
    Device::setIdleMode(IdleMode::KeepAwake);
    EXPECT_EQ(Device::idleMode(), IdleMode::KeepAwake);
    EXPECT_EQ(Device::idleModeRequests(), 1);
}

TEST_F(DeviceTest, QuitGoesThroughTheHandler) {
    int quits = 0;
    Device::setQuitHandler([&] { ++quits; });
    Device::quit();
    EXPECT_EQ(quits, 1);
}

TEST_F(DeviceTest, RuntimeTextsNameThisPlatformUnlessReplaced) {
#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
    EXPECT_TRUE(Runtime::versionText().startsWith("LNX ")) << Runtime::versionText().toStdString();
    EXPECT_TRUE(Runtime::osName().startsWith("Linux")) << Runtime::osName().toStdString();
#endif
    Runtime::setIdentity("AND 6.4", "Linux 5.10");
    EXPECT_EQ(Runtime::versionText(), "AND 6.4");
    EXPECT_EQ(Runtime::osName(), "Linux 5.10");
}

TEST_F(DeviceTest, BusyPointerShowsOnceAndIsRemovedOnce) {
    BusyPointer::show();
    // Qt keeps override cursors on a stack. If this second call pushed another one, the single
    // remove below would leave a busy cursor in place.
    BusyPointer::show();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    BusyPointer::remove();
    EXPECT_FALSE(BusyPointer::isShown());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    BusyPointer::remove();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
