/*
 * Starts the real program as a child process on a temporary data folder, drives it over D-Bus as a
 * desktop would, kills it in mid-play and checks that the next start picks up near the same point.
 * The fixture owns the bus, the folder and the client connection, and those outlive the separate
 * program runs, so the database file is what carries state from one run to the next. Each run
 * follows one order: start, wait for the service name, act, kill, wait until the name is gone. The
 * database is opened directly only while no program runs.
 */
#include "dataobj/ADM.h"
#include "listening/ListeningSession.h"
#include "platform/audio/AudioFixtures.h"
#include "platform/media/MprisSession.h"
#include "support/PrivateBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <memory>

using namespace varelta;
using namespace varelta::testing;

namespace {

// The program on a data folder of the test's own, with the test's session bus and loopback downloads.
class Program {
public:
    // The environment is set before start(), because a child takes its environment at launch. It
    // is a copy of the test's own with two entries replaced, so everything else is inherited.
    Program(const QString& dataDir, const QString& busAddress) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        _process.setProcessEnvironment(env);
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(QStringLiteral(VARELTA_APP_BINARY),
                       {QStringLiteral("--data-dir"), dataDir, QStringLiteral("--download-host"),
                        QStringLiteral("http://127.0.0.1:9")});
    }
    ~Program() { kill(); }
    // Tells only that the process exists. Callers must still wait with playerOnBus() before they
    // send anything.
    bool started() { return _process.waitForStarted(10000); }
    void kill() {
        // Makes a second call harmless: the tests kill explicitly and the destructor then calls
        // this again. The destructor also covers a failed ASSERT, which returns early from the
        // scope.
        if (_process.state() == QProcess::NotRunning)
            return;
        _process.kill(); // SIGKILL: no chance to save anything
        // SIGKILL takes effect asynchronously, so wait for the exit before the caller goes on.
        _process.waitForFinished(10000);
    }

private:
    QProcess _process;
};

class KillResumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed ASSERT here keeps the test body from running, so the tests can use
        // client without a null check.
        if (!bus.available())
            GTEST_SKIP() << bus.reason().toStdString();
        client = std::make_unique<QDBusConnection>(bus.connect(QStringLiteral("client")));
        ASSERT_TRUE(client->isConnected());
    }
    QString database() const { return QDir(data.path()).filePath(QLatin1String(ADM::DB_PATH)); }
    bool playerOnBus(int ms = 20000) {
        return QTest::qWaitFor(
            [&] { return client->interface()->isServiceRegistered(QLatin1String(MprisSession::SERVICE)).value(); }, ms);
    }
    // Needed between two runs: while the killed program's name is still registered, playerOnBus()
    // for the next one would succeed at once and calls could go to a dead process.
    bool playerGone(int ms = 10000) {
        return QTest::qWaitFor(
            [&] { return !client->interface()->isServiceRegistered(QLatin1String(MprisSession::SERVICE)).value(); },
            ms);
    }
    QDBusMessage send(const QString& interface, const QString& method, const QList<QVariant>& args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(QLatin1String(MprisSession::SERVICE),
                                                        QLatin1String(MprisSession::OBJECT_PATH), interface, method);
        m.setArguments(args);
        // Blocks for up to 10 s. A failure or timeout comes back as an error message and does not
        // throw, which is why callers compare the type with ReplyMessage.
        return client->call(m, QDBus::Block, 10000);
    }
    QVariant get(const QString& name) {
        const QDBusMessage reply = send(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                        {QLatin1String(MprisSession::PLAYER_INTERFACE), name});
        // Properties.Get wraps its result in a D-Bus variant, which is unwrapped here. An error
        // reply ends as an invalid QVariant, which reads as "", false or 0, so a polling caller
        // simply tries again.
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    // A first start puts the shipped catalogue in place; then one item of type "S" gets a
    // minute-long recording and is the last one played. Its uid and name are kept.
    void storeLastPlayed() {
        {
            Program first(data.path(), bus.address());
            ASSERT_TRUE(first.started());
            ASSERT_TRUE(playerOnBus());
        }
        ASSERT_TRUE(playerGone());

        {
            // This scope must end before setting() opens its own connection: pick still stands on
            // its row and would keep a read lock on the database.
            SQLite::Database db(database().toStdString(), SQLite::OPEN_READWRITE);
            SQLite::Statement pick(db, "SELECT uid, name FROM empThree WHERE type = 'S' ORDER BY seq, part LIMIT 1");
            ASSERT_TRUE(pick.executeStep());
            uid = pick.getColumn(0).getString();
            name = pick.getColumn(1).getString();
            const QByteArray minute = repeatedFrames(cbrSample("S-1-1"), 2297);
            // Stored as a download stores it: pieces beside the item, the recording complete.
            for (const char* sql : {"DELETE FROM recordingPiece WHERE et_id = :u", "DELETE FROM recording WHERE et_id = :u",
                                    "UPDATE empDetail SET position = 0 WHERE et_id = :u"}) {
                // These may match no row at all, so their counts are not checked. Position goes
                // back to 0 because the tests compare the position reached with the time elapsed
                // since playing began.
                SQLite::Statement clear(db, sql);
                clear.bind(":u", uid);
                clear.exec();
            }
            SQLite::Statement head(db, "INSERT INTO recording (et_id, expected, complete) VALUES (:u, :n, 1)");
            head.bind(":u", uid);
            head.bind(":n", static_cast<std::int64_t>(minute.size()));
            ASSERT_EQ(head.exec(), 1);
            SQLite::Statement file(db, "INSERT INTO recordingPiece (et_id, offset, bytes) VALUES (:u, 0, :f)");
            file.bind(":f", minute.constData(), static_cast<int>(minute.size()));
            file.bind(":u", uid);
            ASSERT_EQ(file.exec(), 1);
            SQLite::Statement mark(db, "UPDATE empThree SET hasFile = 'TRUE' WHERE uid = :u");
            mark.bind(":u", uid);
            // exec() returns the number of changed rows, so 1 proves that the uid matched exactly
            // one item.
            ASSERT_EQ(mark.exec(), 1);
        }
        setting(ADM::LAST_PLAYED_EMPTHREE_UID, uid.c_str());
    }
    // Call it only while no program runs. Each call makes a new random uid of 32 hex digits, so an
    // earlier row for the same key is replaced only through a uniqueness rule on other columns.
    void setting(const std::string& key, const char* value) {
        SQLite::Database db(database().toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement set(db, "INSERT OR REPLACE INTO sysParam (uid, version, id, paramvalue, type) "
                                  "VALUES (lower(hex(randomblob(16))), 0, :k, :v, 'STRING')");
        set.bind(":k", key);
        set.bind(":v", value);
        EXPECT_EQ(set.exec(), 1);
    }

    PrivateBus bus;
    QTemporaryDir data;
    std::string uid, name;
    // Filled in SetUp, once the bus is known to be available; null in a skipped test.
    std::unique_ptr<QDBusConnection> client;
};

// The ASSERTs in storeLastPlayed() leave only that function, so the wrapper below is what stops
// the test when the preparation fails.
TEST_F(KillResumeTest, APlayerKilledAfterTwelveSecondsOffersResumeWithinFiveSecondsOfTheKill) {
    // 1. A first start puts the shipped catalogue in place.
    // 2. One item gets a minute-long recording and is the last one played.
    ASSERT_NO_FATAL_FAILURE(storeLastPlayed());

    // 3. Play over the bus, 12 s of sound, then SIGKILL.
    qint64 killedAtMs = 0;
    {
        Program second(data.path(), bus.address());
        ASSERT_TRUE(second.started());
        ASSERT_TRUE(playerOnBus());
        ASSERT_EQ(send(QLatin1String(MprisSession::PLAYER_INTERFACE), QStringLiteral("Play")).type(),
                  QDBusMessage::ReplyMessage);
        // The reply to Play does not prove that sound has begun, so the clock starts only once the
        // status says Playing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return get("PlaybackStatus").toString() == "Playing"; }, 10000));
        QElapsedTimer sounding;
        sounding.start();
        QTest::qWait(12000);
        // MPRIS gives Position in microseconds: 12,000,000 becomes 12,000 ms. It must be read
        // before the kill, as nobody answers afterwards.
        killedAtMs = get("Position").toLongLong() / 1000;
        EXPECT_NEAR(killedAtMs, sounding.elapsed(), 2000) << "it sounded in real time";
        second.kill();
    }
    ASSERT_TRUE(playerGone());

    // 4. The next start offers "Resume" at the checkpoint: Play on the home menu takes that entry.
    {
        Program third(data.path(), bus.address());
        ASSERT_TRUE(third.started());
        ASSERT_TRUE(playerOnBus());
        ASSERT_EQ(send(QLatin1String(MprisSession::PLAYER_INTERFACE), QStringLiteral("Play")).type(),
                  QDBusMessage::ReplyMessage);
        ASSERT_TRUE(QTest::qWaitFor([&] { return get("PlaybackStatus").toString() == "Playing"; }, 10000));
        // The map arrives as a still marshalled D-Bus argument, so qdbus_cast has to unpack it.
        const QVariantMap metadata = qdbus_cast<QVariantMap>(get("Metadata"));
        EXPECT_EQ(metadata.value("xesam:title").toString().toStdString(), name);
        const qint64 resumedAt = get("Position").toLongLong() / 1000;
        // The extra second allows for sound played between the resume and this reading. Killed at
        // 12,000 ms, the accepted range is 7,000 to 13,000 ms.
        EXPECT_LE(resumedAt, killedAtMs + 1000);
        EXPECT_GE(resumedAt, killedAtMs - 5000);
        // Ends the program before the database is read, so the value checked below is the one left
        // on disk.
        third.kill();
    }
    SQLite::Database db(database().toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement setting(db, "SELECT paramvalue FROM sysParam WHERE id = :k");
    setting.bind(":k", ADM::LAST_PLAYED_EMPTHREE_UID);
    ASSERT_TRUE(setting.executeStep());
    EXPECT_EQ(setting.getColumn(0).getString(), uid);
}

// With "Keep playing after leaving the play screen" on, the desktop's Play on the home menu sounds the
// last item behind the screens, with no play screen ever shown; killed there, the next start still
// resumes it within five seconds of the point heard.
TEST_F(KillResumeTest, KeptPlayingBehindTheScreensAKilledPlayerResumesWithinFiveSeconds) {
    ASSERT_NO_FATAL_FAILURE(storeLastPlayed());
    // Written after the first run has ended and before the second starts, so the second run finds
    // it in place from its start.
    setting(ListeningSession::KEEP_PLAYING, "TRUE");

    qint64 killedAtMs = 0;
    {
        Program second(data.path(), bus.address());
        ASSERT_TRUE(second.started());
        ASSERT_TRUE(playerOnBus());
        // Play is sent only once the player reports that it can play. The title is compared before
        // Play, so it must come from the stored last item and not from something already playing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return get("CanPlay").toBool(); }, 10000))
            << "the last item is offered before anything is loaded";
        EXPECT_EQ(qdbus_cast<QVariantMap>(get("Metadata")).value("xesam:title").toString().toStdString(), name);
        ASSERT_EQ(send(QLatin1String(MprisSession::PLAYER_INTERFACE), QStringLiteral("Play")).type(),
                  QDBusMessage::ReplyMessage);
        ASSERT_TRUE(QTest::qWaitFor([&] { return get("PlaybackStatus").toString() == "Playing"; }, 10000));
        QElapsedTimer sounding;
        sounding.start();
        QTest::qWait(12000);
        killedAtMs = get("Position").toLongLong() / 1000;
        EXPECT_NEAR(killedAtMs, sounding.elapsed(), 2000) << "it sounded in real time";
        second.kill();
    }
    ASSERT_TRUE(playerGone());

    {
        Program third(data.path(), bus.address());
        ASSERT_TRUE(third.started());
        ASSERT_TRUE(playerOnBus());
        // Wait again after the restart, since a registered service name alone does not mean the
        // last item is on offer yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return get("CanPlay").toBool(); }, 10000));
        ASSERT_EQ(send(QLatin1String(MprisSession::PLAYER_INTERFACE), QStringLiteral("Play")).type(),
                  QDBusMessage::ReplyMessage);
        ASSERT_TRUE(QTest::qWaitFor([&] { return get("PlaybackStatus").toString() == "Playing"; }, 10000));
        EXPECT_EQ(qdbus_cast<QVariantMap>(get("Metadata")).value("xesam:title").toString().toStdString(), name);
        const qint64 resumedAt = get("Position").toLongLong() / 1000;
        EXPECT_LE(resumedAt, killedAtMs + 1000);
        EXPECT_GE(resumedAt, killedAtMs - 5000);
        third.kill();
    }
}

} // namespace
