#include "ChildProcess.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace varelta::testing {

namespace {
std::map<std::string, ChildMain>& entries() {
    // Created on first use, so a ChildEntry in another source file can register whatever the order
    // of static initialisation.
    static std::map<std::string, ChildMain> all;
    return all;
}
} // namespace

ChildEntry::ChildEntry(const char* name, ChildMain main) {
    entries()[name] = std::move(main);
}

int runChild(const QByteArray& name) {
    const auto it = entries().find(name.toStdString());
    return it == entries().end() ? 127 : it->second();
}

void startChild(QProcess& process, const QString& name, const QProcessEnvironment& extra) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    // Inserted last, so the extra variables cannot replace it.
    env.insert(QStringLiteral("VARELTA_TEST_CHILD"), name);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {});
}

QProcessEnvironment progressEnvironment(int fd, const std::string& hold) {
    QProcessEnvironment env;
    env.insert(QStringLiteral("VARELTA_PROGRESS_FD"), QString::number(fd));
    if (!hold.empty())
        env.insert(QStringLiteral("VARELTA_PROGRESS_HOLD"), QString::fromStdString(hold));
    return env;
}

std::vector<ProgressLine> marksOfAWholeRun(const QString& name, const QProcessEnvironment& extra,
                                           const std::function<void()>& pump, int timeoutMs) {
    ProgressPipe pipe;
    QProcessEnvironment reporting = extra;
    reporting.insert(progressEnvironment(pipe.write));
    QProcess whole;
    startChild(whole, name, reporting);
    if (!whole.waitForStarted(5000)) {
        ADD_FAILURE() << "the child " << name.toStdString() << " did not start";
        return {};
    }
    pipe.closeWrite();
    std::vector<ProgressLine> marks = readAllMarks(pipe.read, timeoutMs, pump);
    // The pipe ends with the child; its status follows at once. A server on this thread still serves.
    if (!QTest::qWaitFor([&] { return whole.state() == QProcess::NotRunning; }, 10000)) {
        whole.kill();
        whole.waitForFinished(5000);
        ADD_FAILURE() << "the whole run of " << name.toStdString() << " never ended";
        return {};
    }
    EXPECT_EQ(whole.exitStatus(), QProcess::NormalExit) << name.toStdString();
    EXPECT_EQ(whole.exitCode(), 0) << name.toStdString();
    return marks;
}

} // namespace varelta::testing
