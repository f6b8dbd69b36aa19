#include "platform/Device.h"

#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QProcess>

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

struct State {
    std::unique_ptr<Device::IdleBackend> backend = platformBackend();
    IdleMode mode = IdleMode::Normal;
    int requests = 0;
    std::function<void()> quit;
    bool restart = false;
    QString program;
    QStringList arguments;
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

void Device::restart() {
    State& s = state();
    s.restart = true;
    if (!s.quit && s.program.isEmpty()) {
        s.program = QCoreApplication::applicationFilePath();
        s.arguments = QCoreApplication::arguments().mid(1);
        // After main() has returned: the window, the database and the guard against a second copy
        // are gone by then, so the new start is not taken for a second copy.
        std::atexit([] {
            const State& st = state();
            if (st.restart && !st.program.isEmpty() && !QProcess::startDetached(st.program, st.arguments))
                std::fprintf(stderr,
                             "varelta: the program could not start again; start it once more by hand\n");
        });
    }
    quit();
}

bool Device::restartRequested() {
    return state().restart;
}

std::function<void()> Device::setQuitHandler(std::function<void()> handler) {
    return std::exchange(state().quit, std::move(handler));
}

void Device::resetForTests() {
    state().restart = false;
    setIdleBackend(nullptr);
    setQuitHandler({});
}

} // namespace varelta
