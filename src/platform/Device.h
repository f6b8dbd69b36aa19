#pragma once

#include <functional>
#include <memory>

namespace varelta {

// Whether the device may dim and lock its screen.
enum class IdleMode { Normal, KeepAwake };

// The device calls that the toolkit does not offer everywhere. On Android keep-awake sets the
// window's keep-screen-on flag; elsewhere it only records the mode. Quitting goes through a handler
// so tests can see it without ending the test program.
class Device {
public:
    class IdleBackend {
    public:
        virtual ~IdleBackend() = default;
        virtual void apply(IdleMode mode) = 0;
    };

    static void setIdleMode(IdleMode mode);
    // The last mode asked for (Normal until anyone asks).
    static IdleMode idleMode();
    // How many times the mode was set since the start (or the last resetForTests).
    static int idleModeRequests();
    // Replaces the platform's backend (null restores it) and clears the record.
    static void setIdleBackend(std::unique_ptr<IdleBackend> backend);

    // Ends the application.
    static void quit();
    // Replaces what quit() does (empty restores the real quit); returns the previous handler.
    static std::function<void()> setQuitHandler(std::function<void()> handler);
    // Ends the application and starts it again with the same arguments once this process has gone
    // (its single-instance guard released). With a replaced quit (tests) only the request is kept.
    static void restart();
    static bool restartRequested();

    static void resetForTests();
};

} // namespace varelta
