// Start to first paint and idle memory of the program beside its peer, a Qt Widgets hello world
// built the same way (bench/hello/StartupHelloWorld.cpp), in one run, the two started in turn:
//
//   start -> painted: from the spawn of the process to its "first paint" line (the program prints it
//       under VARELTA_FIRST_PAINT_MARK, after the first paint of its window with the home menu);
//   idle: resident memory and threads once it has stood idle a while after that paint.
//
// The program runs on a library of its own in a temporary folder, started once before the runs so
// that each run is a later start, not the first one that makes the library (and its start-up
// pictures). On a display server as on a desktop: with neither QT_QPA_PLATFORM nor DISPLAY set it
// starts an Xvfb of its own when one is installed (Debian package xvfb), else it runs offscreen. The
// session bus is whatever the environment gives (bench/smoke.sh gives one of its own).
//   StartupBench [runs] [idle-ms]

#include "BenchRun.h"
#include "ProcStatus.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace varelta;

namespace {

struct Program {
    const char* name;
    std::vector<std::string> argv;
};

struct Sample {
    double paintMs, idleMB, threads;
};

// One start: the time to the mark, then the process's idle figures; the process is killed after.
std::optional<Sample> startOnce(const Program& program, int idleMs) {
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : program.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        std::fprintf(stderr, "%s did not start\n", argv[0]);
        return std::nullopt;
    }
    std::string seen;
    bool marked = false;
    while (!marked) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0)
            break;
        char buffer[256];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        seen.append(buffer, static_cast<std::size_t>(n));
        marked = seen.find("first paint\n") != std::string::npos;
    }
    const auto t1 = std::chrono::steady_clock::now();
    std::optional<Sample> sample;
    if (marked) {
        std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
        const std::string id = std::to_string(pid);
        sample = Sample{std::chrono::duration<double, std::milli>(t1 - t0).count(),
                        bench::statusValue("VmRSS:", id) / 1024.0, bench::statusValue("Threads:", id)};
    } else {
        std::fprintf(stderr, "%s never said it was painted\n", program.name);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(out[0]);
    return sample;
}

// An X server of this run's own: its display number goes to DISPLAY. The pid, or 0 when none started.
pid_t startXvfb() {
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",    "-displayfd", fd.c_str(),     "-nolisten", "tcp",
                          "-screen", "0",          "1280x1024x24", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string display;
    if (spawned == 0) {
        pollfd p{fds[0], POLLIN, 0};
        char buffer[32];
        ssize_t n = 0;
        while (display.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0 &&
               (n = read(fds[0], buffer, sizeof buffer)) > 0)
            display.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (display.find('\n') == std::string::npos) {
        if (spawned == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        return 0;
    }
    setenv("DISPLAY", (":" + display.substr(0, display.find('\n'))).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return pid;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    bench::printLineByLine();
    const int runs = argc > 1 ? std::atoi(argv[1]) : bench::sized(9, 1);
    const int idleMs = argc > 2 ? std::atoi(argv[2]) : bench::sized(2000, 300);
    // Stopped whichever way the run ends.
    struct XServer {
        pid_t pid = 0;
        ~XServer() {
            if (pid) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    } xvfb;
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        xvfb.pid = startXvfb();
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::printf("platform: %s%s\n", std::getenv("QT_QPA_PLATFORM"), xvfb.pid ? " on an Xvfb of its own" : "");
    setenv("VARELTA_FIRST_PAINT_MARK", "1", 1);
    QTemporaryDir library;
    if (!library.isValid())
        return 1;
    const std::vector<Program> programs = {
        {"Qt hello world", {VARELTA_HELLO_PATH}},
        {"Varelta", {VARELTA_APP_PATH, "--data-dir", library.path().toStdString()}},
    };
    std::printf("machine load before: %s\n", bench::machineLoad().c_str());
    // The first start of the program makes its library and its pictures; both warm the file cache.
    for (const Program& p : programs)
        if (!startOnce(p, idleMs))
            return 1;
    std::vector<std::vector<Sample>> samples(programs.size());
    for (int i = 0; i < runs; ++i)
        for (std::size_t k = 0; k < programs.size(); ++k) {
            const std::optional<Sample> s = startOnce(programs[k], idleMs);
            if (!s)
                return 1;
            samples[k].push_back(*s);
        }
    std::vector<double> paint(programs.size()), mb(programs.size()), threads(programs.size());
    for (std::size_t k = 0; k < programs.size(); ++k) {
        std::vector<double> p, m, t;
        for (const Sample& s : samples[k]) {
            p.push_back(s.paintMs);
            m.push_back(s.idleMB);
            t.push_back(s.threads);
        }
        paint[k] = median(p);
        mb[k] = median(m);
        threads[k] = median(t);
        std::printf("%-15s start -> painted: median %.1f ms (min %.1f, max %.1f); idle after %d ms: %.1f MB, "
                    "%.0f threads (medians of %d runs)\n",
                    programs[k].name, paint[k], *std::min_element(p.begin(), p.end()),
                    *std::max_element(p.begin(), p.end()), idleMs, mb[k], threads[k], runs);
    }
    std::printf("start -> painted, Varelta / hello world: %.2f x (target <= 1.2)\n", paint[1] / paint[0]);
    std::printf("idle memory, Varelta / hello world: %.2f x (target <= 1.35); threads %.0f / %.0f\n",
                mb[1] / mb[0], threads[1], threads[0]);
    std::printf("machine load after: %s\n", bench::machineLoad().c_str());
    return 0;
}
