// One running copy per library, whatever the path, user name or runtime folder that reaches it, and
// however close together two copies start.
#include "platform/SingleInstance.h"
#include "data/ProgressMark.h"
#include "support/ChildProcess.h"
#include "support/KillSchedule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using varelta::SingleInstance;
using Claim = varelta::SingleInstance::Claim;

namespace {

const char* nameOf(Claim claim) {
    switch (claim) {
    case Claim::Running:
        return "running";
    case Claim::Activated:
        return "activated";
    case Claim::Refused:
        return "refused";
    case Claim::Unguarded:
        return "unguarded";
    }
    return "?";
}

// Sets environment variables for the scope and puts the old values back.
class ScopedEnvironment {
public:
    ~ScopedEnvironment() {
        for (const auto& [name, value] : _saved)
            value ? qputenv(name.c_str(), *value) : qunsetenv(name.c_str());
    }
    void set(const char* name, const QByteArray& value) {
        if (!_saved.count(name))
            _saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        qputenv(name, value);
    }

private:
    std::map<std::string, std::optional<QByteArray>> _saved;
};

// A bind mount of `source` at `target`, undone with the object.
class BindMount {
public:
    BindMount(const QString& source, const QString& target) : _target(QFile::encodeName(target)) {
        if (::mount(QFile::encodeName(source).constData(), _target.constData(), nullptr, MS_BIND, nullptr) == 0)
            _mounted = true;
        else
            _why = std::strerror(errno);
    }
    ~BindMount() {
        if (_mounted)
            ::umount2(_target.constData(), MNT_DETACH);
    }
    bool mounted() const { return _mounted; }
    const std::string& why() const { return _why; }

private:
    QByteArray _target;
    bool _mounted = false;
    std::string _why;
};

// Another process's hold on a library: the lock taken on its lock file, as a copy that hangs, or is
// still opening the library, holds it.
class HeldLock {
public:
    explicit HeldLock(const QString& path) {
        _fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        _held = _fd >= 0 && ::flock(_fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldLock() { release(); }
    bool held() const { return _held; }
    void write(const QByteArray& text) { ASSERT_EQ(::pwrite(_fd, text.constData(), size_t(text.size()), 0), text.size()); }
    void release() {
        if (_fd >= 0)
            ::close(_fd);
        _fd = -1;
    }

private:
    int _fd = -1;
    bool _held = false;
};

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// How the second copy reaches the library that the first one holds.
struct Spelling {
    const char* what;
    const char* path;      // below the test's folder; "real/data/varelta.db" is the first copy's
    bool bindMount;        // "mnt" is a bind mount of "real"
    const char* runtime;   // XDG_RUNTIME_DIR: a private folder of this name below the test's folder
    const char* user;      // USER
};

void PrintTo(const Spelling& s, std::ostream* out) { *out << s.what; }

class SecondSpellingTest : public ::testing::TestWithParam<Spelling> {};

TEST_P(SecondSpellingTest, TheSecondCopyIsSentToTheFirstAndDoesNotRun) {
    const Spelling& s = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("real/data"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("mnt"));
    ASSERT_TRUE(QFile::link(dir.path() + "/real", dir.path() + "/link"));
    std::optional<BindMount> mount;
    if (s.bindMount) {
        mount.emplace(dir.path() + "/real", dir.path() + "/mnt");
        if (!mount->mounted())
            GTEST_SKIP() << "a bind mount cannot be made here: " << mount->why();
    }

    SingleInstance first(dir.path() + "/real/data/varelta.db");
    ASSERT_EQ(first.claim(), Claim::Running) << first.error().toStdString();
    QSignalSpy asked(&first, &SingleInstance::activationRequested);

    ScopedEnvironment env;
    if (s.runtime) {
        const QString runtime = dir.path() + "/" + s.runtime;
        ASSERT_EQ(::mkdir(QFile::encodeName(runtime).constData(), 0700), 0);
        env.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }
    if (s.user)
        env.set("USER", s.user);
    SingleInstance second(dir.path() + "/" + s.path);
    EXPECT_EQ(nameOf(second.claim(3000, 1000)), std::string("activated")) << second.error().toStdString();
    EXPECT_EQ(asked.count(), 1) << "the first copy was asked to come to the front";
    EXPECT_FALSE(second.listen()) << "the second copy took the library as well";
    EXPECT_FALSE(QFileInfo::exists(second.serverName()) && second.serverName() != first.serverName())
        << "the second copy made a socket of its own";
}

const Spelling SPELLINGS[] = {
    {"a symbolic link to the folder", "link/data/varelta.db", false, nullptr, nullptr},
    {"a bind mount of the folder", "mnt/data/varelta.db", true, nullptr, nullptr},
    {"another runtime folder", "real/data/varelta.db", false, "other-runtime", nullptr},
    {"another user name", "real/data/varelta.db", false, nullptr, "someone-else"},
    {"a bind mount, another runtime folder and user name", "mnt/./data/../data/varelta.db", true, "run2", "nobody2"},
};

INSTANTIATE_TEST_SUITE_P(SingleInstanceLockTest, SecondSpellingTest, ::testing::ValuesIn(SPELLINGS),
                         [](const ::testing::TestParamInfo<Spelling>& info) { return std::to_string(info.index); });

TEST(SingleInstanceLockTest, ACopyThatHoldsTheLibraryButDoesNotAnswerKeepsTheNextFromRunning) {
    struct Case {
        const char* what;
        bool silentSocket; // the holder wrote the name of a socket that takes the request and never answers
        const char* written; // else what the lock file says
    };
    const Case cases[] = {
        {"still opening the library: no socket yet", false, ""},
        {"it has said it cannot be reached", false, "\n"},
        {"its socket never answers", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString folder = dir.path() + "/library";
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString key = folder + "/varelta.db";
        HeldLock holder(key + ".lock");
        ASSERT_TRUE(holder.held());
        QLocalServer squatter;
        int requests = 0;
        if (c.silentSocket) {
            ASSERT_TRUE(squatter.listen(dir.path() + "/silent")) << squatter.errorString().toStdString();
            QObject::connect(&squatter, &QLocalServer::newConnection, [&] {
                while (QLocalSocket* s = squatter.nextPendingConnection()) {
                    ++requests;
                    QObject::connect(s, &QLocalSocket::readyRead, s, [s] { s->readAll(); });
                }
            });
            holder.write(QFile::encodeName(squatter.fullServerName()) + "\n");
        } else {
            holder.write(c.written);
        }
        const QByteArray lockBefore = contentsOf(key + ".lock");

        SingleInstance second(key);
        EXPECT_EQ(nameOf(second.claim(250, 100)), std::string("refused"));
        EXPECT_TRUE(second.error().contains(QDir::toNativeSeparators(folder))) << second.error().toStdString();
        EXPECT_TRUE(second.error().contains("already running")) << second.error().toStdString();
        EXPECT_FALSE(QFileInfo::exists(second.serverName())) << "it made a socket";
        EXPECT_EQ(contentsOf(key + ".lock"), lockBefore) << "it wrote to the lock file";
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"varelta.db.lock"});
        if (c.silentSocket) {
            EXPECT_GE(requests, 1) << "the holder's socket was asked";
        }

        // However the holder ends, its lock ends with it.
        holder.release();
        SingleInstance next(key);
        EXPECT_EQ(nameOf(next.claim(250, 100)), std::string("running")) << next.error().toStdString();
    }
}

TEST(SingleInstanceLockTest, ACopyThatCannotTakeTheLibraryLeavesTheRunningOnesSocketAlone) {
    QTemporaryDir dir;
    const QString key = dir.path() + "/varelta.db";
    SingleInstance first(key);
    ASSERT_EQ(first.claim(), Claim::Running) << first.error().toStdString();
    QSignalSpy asked(&first, &SingleInstance::activationRequested);

    // A start that found no answer in time goes on to listen: it must not take the name over.
    SingleInstance second(key);
    EXPECT_FALSE(second.listen());
    EXPECT_TRUE(QFileInfo::exists(first.serverName()));
    SingleInstance third(key);
    EXPECT_TRUE(third.activateRunning());
    EXPECT_EQ(asked.count(), 1) << "the running copy could still be reached";
}

// A copy of the program's start in a process of its own: it says it is ready, claims the library
// at the parent's word and says how that went (the count is its process id). One that runs stays
// until it is killed, answering later starts.
int claimChild() {
    SingleInstance instance(qEnvironmentVariable("VARELTA_TEST_LIBRARY"));
    varelta::data::ProgressMark::mark("ready", ::getpid());
    char go = 0;
    if (::read(STDIN_FILENO, &go, 1) != 1)
        return 2;
    const Claim claim = instance.claim();
    varelta::data::ProgressMark::mark(nameOf(claim), ::getpid());
    return claim == Claim::Running ? QCoreApplication::exec() : 0;
}
const varelta::testing::ChildEntry child("singleInstanceClaim", &claimChild);

// A copy at its end: the guard is gone, and what runs after it still holds the library until the
// parent's word ends the process.
int endingChild() {
    auto instance = std::make_unique<SingleInstance>(qEnvironmentVariable("VARELTA_TEST_LIBRARY"));
    if (instance->claim() != Claim::Running)
        return 3;
    instance->holdUntilExit();
    instance.reset();
    varelta::data::ProgressMark::mark("guard-gone", ::getpid());
    char go = 0;
    return ::read(STDIN_FILENO, &go, 1) == 1 ? 0 : 2;
}
const varelta::testing::ChildEntry ending("singleInstanceEnding", &endingChild);

TEST(SingleInstanceLockTest, TheLibraryStaysHeldUntilTheProcessThatRanOnItHasEnded) {
    using namespace varelta::testing;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString key = dir.path() + "/library/varelta.db";
    ProgressPipe pipe;
    QProcessEnvironment env = progressEnvironment(pipe.write);
    env.insert("VARELTA_TEST_LIBRARY", key);
    QProcess copy;
    startChild(copy, "singleInstanceEnding", env);
    pipe.closeWrite();
    ASSERT_TRUE(copy.waitForStarted(10000));
    LineReader reader(pipe.read);
    std::optional<std::string> line;
    while ((line = reader.next(20000)) && !(parseProgress(*line) && parseProgress(*line)->phase == "guard-gone")) {
    }
    ASSERT_TRUE(line) << "the copy did not get to its end";

    SingleInstance early(key);
    EXPECT_FALSE(QFileInfo::exists(early.serverName())) << "the socket outlived the guard";
    EXPECT_EQ(nameOf(early.claim(250, 100)), std::string("refused")) << "a start took the library while a copy was still ending";
    copy.write("q");
    ASSERT_TRUE(copy.waitForFinished(10000));
    EXPECT_EQ(copy.exitCode(), 0);
    SingleInstance later(key);
    EXPECT_EQ(nameOf(later.claim(250, 100)), std::string("running")) << later.error().toStdString();
}

TEST(SingleInstanceLockTest, CopiesStartedTogetherOnOnePathRunOneAtATime) {
    using namespace varelta::testing;
    constexpr int PAIRS = 30;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString key = dir.path() + "/library/varelta.db";
    std::map<std::string, int> outcomes;
    int bothRan = 0;
    for (int pair = 0; pair < PAIRS; ++pair) {
        SCOPED_TRACE("pair " + std::to_string(pair));
        ProgressPipe pipe;
        QProcessEnvironment env = progressEnvironment(pipe.write);
        env.insert("VARELTA_TEST_LIBRARY", key);
        QProcess copies[2];
        for (QProcess& copy : copies)
            startChild(copy, "singleInstanceClaim", env);
        pipe.closeWrite();
        for (QProcess& copy : copies)
            ASSERT_TRUE(copy.waitForStarted(10000));

        // Reads marks until `wanted` of the given kind arrived: phase by process id.
        LineReader reader(pipe.read);
        auto await = [&](auto isWanted, size_t wanted) {
            std::map<long long, std::string> said;
            while (said.size() < wanted) {
                const auto line = reader.next(20000);
                if (!line)
                    break;
                if (const auto mark = parseProgress(*line); mark && isWanted(mark->phase))
                    said[mark->count] = mark->phase;
            }
            return said;
        };
        ASSERT_EQ(await([](const std::string& p) { return p == "ready"; }, 2).size(), 2u);
        // Both are past their start-up; the word reaches them together.
        for (QProcess& copy : copies)
            copy.write("g");
        for (QProcess& copy : copies)
            copy.waitForBytesWritten(5000);
        const auto said = await([](const std::string& p) { return p != "ready"; }, 2);
        ASSERT_EQ(said.size(), 2u) << "a copy did not say how its start went";

        int running = 0;
        for (QProcess& copy : copies) {
            ASSERT_TRUE(said.count(copy.processId()));
            const std::string outcome = said.at(copy.processId());
            ++outcomes[outcome];
            if (outcome == "running") {
                ++running;
                copy.kill();
            }
            EXPECT_TRUE(copy.waitForFinished(10000));
            if (outcome != "running") {
                EXPECT_EQ(copy.exitCode(), 0);
            }
        }
        bothRan += running > 1;
        EXPECT_EQ(running, 1);
    }
    // The last holder was killed: its lock went with it, and the next start takes its socket over.
    SingleInstance next(key);
    EXPECT_EQ(nameOf(next.claim(250, 100)), std::string("running")) << next.error().toStdString();
    std::cout << "pairs: " << PAIRS << ", both ran: " << bothRan;
    for (const auto& [outcome, count] : outcomes)
        std::cout << ", " << outcome << " " << count;
    std::cout << std::endl;
    EXPECT_EQ(bothRan, 0);
}

} // namespace
#endif
