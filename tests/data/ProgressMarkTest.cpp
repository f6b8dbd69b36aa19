#include "data/ProgressMark.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using varelta::data::ProgressMark;

namespace {

// Everything the child wrote until it ended or went quiet for `quietMs`.
std::string readUntilQuiet(int fd, int quietMs) {
    std::string text;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, quietMs) <= 0)
            return text;
        char chunk[512];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0)
            return text;
        text.append(chunk, static_cast<size_t>(got));
    }
}

} // namespace

// The harness of the kill tests relies on both: each phase counts its own marks, and a held mark
// stops the process right after its line, so the kill lands there and nothing after it runs.
TEST(ProgressMark, CountsEachPhaseAndStopsForGoodAtTheHeldMark) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        ProgressMark::reportTo(fds[1], "piece", 2);
        ProgressMark::mark("begun");
        ProgressMark::mark("piece", 1000);
        ProgressMark::mark("piece", 2000);
        ProgressMark::mark("piece", 3000); // never reached
        ::_exit(0);
    }
    ::close(fds[1]);
    const std::string text = readUntilQuiet(fds[0], 2000);
    EXPECT_EQ(text, "@progress begun 1 0\n@progress piece 1 1000\n@progress piece 2 2000 hold\n");
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the held child is still there";
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    ::close(fds[0]);
}

TEST(ProgressMark, WithoutAnywhereToReportAMarkDoesNothing) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        ProgressMark::reportTo(-1, "piece", 1);
        ProgressMark::mark("piece", 1);
        ::_exit(7);
    }
    ::close(fds[1]);
    EXPECT_EQ(readUntilQuiet(fds[0], 2000), "");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << "not held when nothing listens";
    ::close(fds[0]);
}
