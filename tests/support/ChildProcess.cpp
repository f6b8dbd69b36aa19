#include "ChildProcess.h"

#include <QCoreApplication>

#include <map>
#include <string>

namespace varelta::testing {

namespace {
std::map<std::string, ChildMain>& entries() {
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

} // namespace varelta::testing
