#pragma once

// A test may start its own executable again as a child process that runs one registered function
// instead of the tests (to be killed at random moments, say). The child gets the parent's
// environment plus VARELTA_TEST_CHILD=<name>; the test's main runs the function once the
// QApplication exists, and its result is the child's exit status.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <string>

namespace varelta::testing {

using ChildMain = std::function<int()>;

// Registers a child function at static initialisation: `static ChildEntry entry("name", fn);`.
struct ChildEntry {
    ChildEntry(const char* name, ChildMain main);
};

// Runs the registered function of that name; 127 when none has it.
int runChild(const QByteArray& name);

// Starts this executable as the child `name`, with `extra` variables added to its environment.
void startChild(QProcess& process, const QString& name, const QProcessEnvironment& extra = {});

// The variables that make a child report its progress on the file descriptor `fd` (a
// ProgressPipe's write end, see KillSchedule.h) and, when `hold` is not empty, stop at that mark.
QProcessEnvironment progressEnvironment(int fd, const std::string& hold = {});

} // namespace varelta::testing
