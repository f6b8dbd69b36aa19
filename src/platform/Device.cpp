/*
 * Forwards idle-mode and quit requests to replaceable parts held in one shared state.
 * setIdleMode() records a request and passes it to the current backend, which the build platform
 * picks unless another is set. quit() runs the handler when there is one, else Qt's own quit.
 */
#include "platform/Device.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#if defined(Q_OS_ANDROID)
#include <QJniObject>
#include <QtCore/qcoreapplication_platform.h>
#endif

// Debug messages of this category stay silent unless logging rules enable them, since its
// threshold is warnings.
Q_LOGGING_CATEGORY(lcDevice, "varelta.device", QtWarningMsg)

namespace varelta {

namespace {

#if defined(Q_OS_ANDROID)
// FLAG_KEEP_SCREEN_ON of android.view.WindowManager.LayoutParams.
constexpr jint KEEP_SCREEN_ON = 0x80;

class AndroidIdle : public Device::IdleBackend {
public:
    void apply(IdleMode mode) override {
        const bool keep = mode == IdleMode::KeepAwake;
        // Window flags may only change on the Android main thread.
        QNativeInterface::QAndroidApplication::runOnAndroidMainThread([keep] {
            // This may run after apply() has returned, so `keep` is captured by value and the
            // activity is looked up here.
            QJniObject activity(QNativeInterface::QAndroidApplication::context());
            if (!activity.isValid())
                return;
            QJniObject window = activity.callObjectMethod("getWindow", "()Landroid/view/Window;");
            if (!window.isValid())
                return;
            window.callMethod<void>(keep ? "addFlags" : "clearFlags", "(I)V", KEEP_SCREEN_ON);
        });
    }
};
#endif

// Desktop systems have no idle mode an application should touch: the mode is only recorded.
class RecordingIdle : public Device::IdleBackend {
public:
    void apply(IdleMode mode) override { qCDebug(lcDevice) << "idle mode" << int(mode) << "(recorded only)"; }
};

std::unique_ptr<Device::IdleBackend> platformBackend() {
#if defined(Q_OS_ANDROID)
    return std::make_unique<AndroidIdle>();
#else
    return std::make_unique<RecordingIdle>();
#endif
}

// One record for the whole program, built on first use by state(), so the backend is not created
// during static initialization.
struct State {
    std::unique_ptr<Device::IdleBackend> backend = platformBackend();
    IdleMode mode = IdleMode::Normal;
    int requests = 0;
    std::function<void()> quit;
};

State& state() {
    static State s;
    return s;
}

} // namespace

void Device::setIdleMode(IdleMode mode) {
    State& s = state();
    s.mode = mode;
    // Repeating the current mode counts as well and reaches the backend again.
    ++s.requests;
    s.backend->apply(mode);
}

IdleMode Device::idleMode() {
    return state().mode;
}

int Device::idleModeRequests() {
    return state().requests;
}

void Device::setIdleBackend(std::unique_ptr<IdleBackend> backend) {
    State& s = state();
    // The backend is never null, which lets setIdleMode() call it unchecked. The new one is not
    // told a mode; only the record returns to Normal.
    s.backend = backend ? std::move(backend) : platformBackend();
    s.mode = IdleMode::Normal;
    s.requests = 0;
}

void Device::quit() {
    if (state().quit)
        state().quit();
    else
        QCoreApplication::quit();
}

std::function<void()> Device::setQuitHandler(std::function<void()> handler) {
    return std::exchange(state().quit, std::move(handler));
}

void Device::resetForTests() {
    setIdleBackend(nullptr);
    setQuitHandler({});
}

} // namespace varelta
