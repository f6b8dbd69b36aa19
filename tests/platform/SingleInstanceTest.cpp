/*
 * Checks that a second start with the same key wakes the running copy, and that a start finding
 * nobody can take over. The key is a database path, from which the server name is derived. A start
 * first calls activateRunning, which succeeds only when a listener acknowledges, and otherwise
 * calls listen; the listener then emits activationRequested for each request. On Unix the tests
 * also cover leftover sockets, linked folders and which folder may hold the socket.
 */
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using varelta::SingleInstance;

namespace {

// The counter gives each call its own path in one shared folder, so tests cannot reach each
// other's servers. Nothing is created at the path itself.
QString uniqueKey() {
    static QTemporaryDir dir;
    static int n = 0;
    return dir.path() + "/" + QString::number(++n);
}

} // namespace

TEST(SingleInstanceTest, ASecondStartBringsTheFirstToTheFrontInsteadOfRunning) {
    const QString key = uniqueKey();
    SingleInstance first(key);
    EXPECT_FALSE(first.activateRunning(200)) << "nothing runs yet";
    ASSERT_TRUE(first.listen());
    QSignalSpy asked(&first, &SingleInstance::activationRequested);

    SingleInstance second(key);
    EXPECT_TRUE(second.activateRunning());
    // Both objects live in one thread, so the signal may already have arrived while
    // activateRunning was waiting. The count is looked at first because wait only reports a new
    // emission and would time out on one that has passed.
    EXPECT_TRUE(asked.count() == 1 || asked.wait(2000)) << "the first copy was asked";
    EXPECT_EQ(asked.count(), 1);
}

TEST(SingleInstanceTest, AnotherDataFolderIsAnotherInstance) {
    SingleInstance first(uniqueKey());
    ASSERT_TRUE(first.listen());
    SingleInstance other(uniqueKey());
    EXPECT_NE(other.serverName(), first.serverName());
    EXPECT_FALSE(other.activateRunning(200));
}

#ifdef Q_OS_UNIX
TEST(SingleInstanceTest, ASocketLeftByACrashedInstanceIsTakenOver) {
    const QString key = uniqueKey();
    // This instance never listens; it only reveals the server name that the key leads to.
    SingleInstance probe(key);
    // The socket file of an instance that was killed stays behind and answers nobody.
    QFile leftover(probe.serverName());
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    SingleInstance next(key);
    EXPECT_FALSE(next.activateRunning(200));
    // Listening has to replace the leftover file, since the name is already taken on disk.
    EXPECT_TRUE(next.listen());
    SingleInstance later(key);
    QSignalSpy asked(&next, &SingleInstance::activationRequested);
    EXPECT_TRUE(later.activateRunning());
    EXPECT_TRUE(asked.count() == 1 || asked.wait(2000)) << "the first copy was asked";
}

TEST(SingleInstanceTest, AFolderReachedThroughASymbolicLinkIsTheSameInstance) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("real/data"));
    // The link stands above the data folder, so resolving only the last part of the path would not
    // be enough to find the shared location.
    ASSERT_TRUE(QFile::link(dir.path() + "/real", dir.path() + "/link"));
    // The database file need not exist yet: the first start makes it.
    SingleInstance first(dir.path() + "/real/data/varelta.db");
    ASSERT_TRUE(first.listen());
    QSignalSpy asked(&first, &SingleInstance::activationRequested);
    // Both spellings lead to real/data/varelta.db once the link, "." and ".." are resolved, so all
    // three keys must give one server name.
    for (const QString& spelling : {dir.path() + "/link/data/varelta.db", dir.path() + "/link/./data/../data/varelta.db"}) {
        SCOPED_TRACE(spelling.toStdString());
        SingleInstance second(spelling);
        EXPECT_EQ(second.serverName(), first.serverName());
        EXPECT_TRUE(second.activateRunning());
    }
    EXPECT_EQ(asked.count(), 2);
}

TEST(SingleInstanceTest, ASocketThatNeverAcknowledgesDoesNotStopTheProgram) {
    const QString key = uniqueKey();
    SingleInstance probe(key);
    // Something holds the name, takes the request and never answers.
    QLocalServer squatter;
    ASSERT_TRUE(squatter.listen(probe.serverName())) << squatter.errorString().toStdString();
    int requests = 0;
    // Takes each waiting connection and reads what it sends but writes nothing back, so the caller
    // can connect yet gets no acknowledgement. The loop ends when nextPendingConnection returns
    // null.
    QObject::connect(&squatter, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* s = squatter.nextPendingConnection()) {
            ++requests;
            QObject::connect(s, &QLocalSocket::readyRead, s, [s] { s->readAll(); });
        }
    });

    SingleInstance next(key);
    EXPECT_FALSE(next.activateRunning(300)) << "no acknowledgement is no running instance";
    EXPECT_GE(requests, 1) << "the silent socket was asked";
    // The silent server is still open at this point, so listen must win the name from a live
    // holder. The later start then has to reach this instance and not the silent one.
    ASSERT_TRUE(next.listen()) << next.error().toStdString();
    SingleInstance later(key);
    QSignalSpy asked(&next, &SingleInstance::activationRequested);
    EXPECT_TRUE(later.activateRunning());
    EXPECT_EQ(asked.count(), 1);
}

// The socket's folder, with XDG_RUNTIME_DIR and TMPDIR as the case sets them.
class RuntimeFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An optional keeps an unset variable apart from one set to an empty value, so teardown
        // can restore either state exactly.
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"})
            saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        ASSERT_TRUE(tmp.isValid());
        // The fallback folder is made under TMPDIR, so this keeps it out of the system's shared
        // temporary folder.
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        qunsetenv("XDG_RUNTIME_DIR");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved)
            value ? qputenv(name, *value) : qunsetenv(name);
    }
    // Uses lstat so that a link is judged itself and not by its target. The result is the
    // permission bits alone, or -1 when the path cannot be examined.
    static int mode(const QString& path) {
        struct stat st {};
        return lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    }

    QTemporaryDir tmp;
    QList<std::pair<const char*, std::optional<QByteArray>>> saved;
};

TEST_F(RuntimeFolderTest, OnlyAFolderOfThisUserThatNobodyElseMayEnterHoldsTheSocket) {
    struct Case {
        const char* what;
        // Runs before the folder is chosen. It gets the path where the fallback will be looked for
        // and a spare path beside it; an empty function leaves both absent.
        std::function<void(const QString& fallback, const QString& other)> prepare;
        const char* runtime; // XDG_RUNTIME_DIR: none, "private" or "open"
        bool fallbackUsed;
        const char* refusal; // part of the reason, when refused
    };
    const bool root = geteuid() == 0;
    // A private runtime folder wins. When it is absent or open to others, the fallback is used,
    // and made if need be. A fallback that is itself unsuitable is refused outright and not
    // repaired, and in those cases the fallbackUsed value is not looked at.
    const Case cases[] = {
        {"the user's runtime folder", {}, "private", false, nullptr},
        {"no runtime folder: a private one is made", {}, nullptr, true, nullptr},
        {"a runtime folder open to others: the private one instead", {}, "open", true, nullptr},
        {"a private folder made before", [](const QString& f, const QString&) { mkdir(QFile::encodeName(f), 0700); },
         nullptr, true, nullptr},
        {"someone made it open to others",
         [](const QString& f, const QString&) {
             mkdir(QFile::encodeName(f), 0700);
             // The umask trims the mode given to mkdir but not the one given to chmod: under 022,
             // mkdir with 0777 would yield only 0755.
             chmod(QFile::encodeName(f), 0777);
         },
         nullptr, false, "open to other users"},
        {"a link to someone's folder",
         [](const QString& f, const QString& other) {
             // The target is private in its own right, so being a link is the only ground left for
             // refusal.
             mkdir(QFile::encodeName(other), 0700);
             QFile::link(other, f);
         },
         nullptr, false, "is not a folder"},
        {"a file in its place", [](const QString& f, const QString&) { QFile(f).open(QIODevice::WriteOnly); },
         nullptr, false, "is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case keeps a fallback made by one case from being found by the
        // next.
        QTemporaryDir scratch;
        ASSERT_TRUE(scratch.isValid());
        qputenv("TMPDIR", scratch.path().toLocal8Bit());
        // The fallback's name ends in the effective user id, for example varelta-1000 for user
        // 1000, so users sharing a temporary folder get separate ones.
        const QString own = scratch.path() + "/varelta-" + QString::number(geteuid());
        if (c.prepare)
            c.prepare(own, scratch.path() + "/other");
        QString runtime;
        if (c.runtime) {
            runtime = scratch.path() + "/run";
            ASSERT_EQ(mkdir(QFile::encodeName(runtime), 0700), 0);
            if (QByteArray(c.runtime) == "open")
                chmod(QFile::encodeName(runtime), 0755);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
        }
        QString why;
        const QString folder = SingleInstance::runtimeFolder(&why);
        // The environment has to be set before this line, because error() is checked before listen
        // has had a chance to run.
        SingleInstance instance(uniqueKey());
        if (c.refusal) {
            EXPECT_TRUE(folder.isEmpty()) << folder.toStdString();
            EXPECT_TRUE(why.contains(QLatin1String(c.refusal))) << why.toStdString();
            EXPECT_FALSE(instance.error().isEmpty());
            // With no acceptable folder the instance neither finds a running copy nor becomes one,
            // and both calls say so by returning false.
            EXPECT_FALSE(instance.activateRunning(200));
            EXPECT_FALSE(instance.listen());
            continue;
        }
        EXPECT_EQ(folder, c.fallbackUsed ? own : runtime) << why.toStdString();
        if (c.fallbackUsed) {
            // The mode must be 0700 whether the folder was made just now or existed before.
            EXPECT_EQ(mode(own), 0700);
        }
        EXPECT_TRUE(instance.error().isEmpty()) << instance.error().toStdString();
        EXPECT_TRUE(instance.serverName().startsWith(folder + "/")) << instance.serverName().toStdString();
        EXPECT_TRUE(instance.listen()) << instance.error().toStdString();
    }
    if (!root)
        return;
    // Only root can give a folder away: one owned by someone else is refused however private.
    QTemporaryDir scratch;
    qputenv("TMPDIR", scratch.path().toLocal8Bit());
    qunsetenv("XDG_RUNTIME_DIR");
    const QString own = scratch.path() + "/varelta-" + QString::number(geteuid());
    // The folder is private before it is given away, so ownership alone can explain the refusal.
    ASSERT_EQ(mkdir(QFile::encodeName(own), 0700), 0);
    ASSERT_EQ(chown(QFile::encodeName(own), 65534, 65534), 0);
    QString why;
    EXPECT_TRUE(SingleInstance::runtimeFolder(&why).isEmpty());
    EXPECT_TRUE(why.contains("belongs to another user")) << why.toStdString();
}
#endif
