#pragma once

// Hears what the sound server plays on one sink: its monitor, read through parec (Debian package
// pulseaudio-utils), with the time each block of it arrived. Sound benchmarks time the first sound
// of the program and of its peers (mpv, mpg123) the same way, from outside, on a null sink of their
// own (PrivateSink), so that nothing else playing on the server (other tests) is heard.

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace varelta::bench {

// A null sink of the run's own on the sound server, removed again when it goes.
class PrivateSink {
public:
    PrivateSink() {
        _name = "varelta_bench_" + std::to_string(getpid());
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"),
                    {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                     QString::fromStdString("sink_name=" + _name)});
        if (pactl.waitForFinished(5000) && pactl.exitCode() == 0)
            _module = pactl.readAllStandardOutput().trimmed().toStdString();
    }
    ~PrivateSink() {
        if (!_module.empty())
            QProcess::execute(QStringLiteral("pactl"),
                              {QStringLiteral("unload-module"), QString::fromStdString(_module)});
    }
    PrivateSink(const PrivateSink&) = delete;
    PrivateSink& operator=(const PrivateSink&) = delete;
    bool made() const { return !_module.empty(); }
    const std::string& name() const { return _name; }

private:
    std::string _name, _module;
};

class SoundMonitor {
public:
    using Clock = std::chrono::steady_clock;

    SoundMonitor() = default;
    ~SoundMonitor() { stop(); }
    SoundMonitor(const SoundMonitor&) = delete;
    SoundMonitor& operator=(const SoundMonitor&) = delete;

    // Starts listening to `sink`; false when there is no parec.
    bool start(const std::string& sink) {
        if (sink.empty() || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
            return false;
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        const std::string device = "--device=" + sink + ".monitor";
        const char* argv[] = {"parec",        device.c_str(),     "--raw", "--format=s16le", "--rate=44100",
                              "--channels=2", "--latency-msec=1", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const int spawned =
            posix_spawnp(&_pid, "parec", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            _pid = 0;
            return false;
        }
        _fd = fds[0];
        _reader = std::thread([this] { read(); });
        return true;
    }

    // Runs the event loop until the server has sent the first block (silent or not): a monitor
    // just connected may take a moment before its stream flows. False after `timeoutMs`.
    bool waitFlowing(int timeoutMs = 5000) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline && _blocks.load() == 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return _blocks.load() > 0;
    }

    // Runs the event loop until a block with sound arrives that left the server after `from`; the
    // milliseconds from `from` to that block, or -1 when none came within `timeoutMs`.
    double waitSound(Clock::time_point from, int timeoutMs = 5000) {
        const auto deadline = from + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            const std::int64_t loud = _lastLoudNs.load();
            if (loud >= nsOf(from))
                return double(loud - nsOf(from)) / 1e6;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return -1;
    }
    // Runs the event loop until nothing has sounded for `quietMs`; false after `timeoutMs`.
    bool waitSilence(int quietMs = 300, int timeoutMs = 5000) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            if (nsOf(Clock::now()) - _lastLoudNs.load() > std::int64_t(quietMs) * 1000000)
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    void stop() {
        if (_pid) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
            _pid = 0;
        }
        if (_reader.joinable())
            _reader.join();
        if (_fd >= 0) {
            close(_fd);
            _fd = -1;
        }
    }

private:
    static std::int64_t nsOf(Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    }
    void read() {
        // 64 frames a block: about 1.5 ms of sound.
        std::int16_t block[128];
        for (;;) {
            const ssize_t n = ::read(_fd, block, sizeof block);
            if (n <= 0)
                return;
            const auto now = nsOf(Clock::now());
            ++_blocks;
            for (ssize_t i = 0; i < n / 2; ++i)
                if (std::abs(block[i]) > LOUD) {
                    _lastLoudNs.store(now);
                    break;
                }
        }
    }

    // Above dither and rounding: a sample this far from zero is sound.
    static constexpr int LOUD = 64;
    pid_t _pid = 0;
    int _fd = -1;
    std::thread _reader;
    std::atomic<std::int64_t> _lastLoudNs{0};
    std::atomic<std::int64_t> _blocks{0};
};

} // namespace varelta::bench
