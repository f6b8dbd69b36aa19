#pragma once

// A test may start its own executable again as a child process that runs one registered function
// instead of the tests (to be killed at random moments, say). The child gets the parent's
// environment plus VARELTA_TEST_CHILD=<name>; the test's main runs the function once the
// QApplication exists, and its result is the child's exit status.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include "support/KillSchedule.h"

#include <functional>
#include <string>
#include <vector>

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

// Runs the child `name` whole with its progress reported, `pump` turning the caller's event loop
// meanwhile (see KillSchedule.h), and returns its marks: the run a kill schedule is made from. A
// child that does not end by itself with status 0 within `timeoutMs` fails the calling test.
std::vector<ProgressLine> marksOfAWholeRun(const QString& name, const QProcessEnvironment& extra,
                                           const std::function<void()>& pump = {}, int timeoutMs = 120000);

} // namespace varelta::testing
