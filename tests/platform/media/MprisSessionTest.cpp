#include "platform/media/MprisSession.h"

#include "support/PrivateBus.h"
#include "support/PropertiesRecorder.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace varelta;
using namespace varelta::testing;

namespace {

// The player on a private bus, and a client on another connection that reads, writes and listens
// as a desktop's sound menu does.
class MprisSessionTest : public ::testing::Test {
protected:
    // Without a private bus the test is skipped, not failed. The session is registered before the
    // client connects, and the recorder is listening before a test publishes anything, so no
    // change is missed.
    void SetUp() override {
        if (!bus.available())
            GTEST_SKIP() << bus.reason().toStdString();
        session = std::make_unique<MprisSession>(bus.connect(QStringLiteral("player")));
        ASSERT_TRUE(session->isRegistered());
        client = std::make_unique<QDBusConnection>(bus.connect(QStringLiteral("client")));
        recorder = std::make_unique<PropertiesRecorder>(*client, QLatin1String(MprisSession::OBJECT_PATH));
    }
    // Calls the standard Properties interface. A plain blocking call would hold up the very thread
    // that has to answer and run into the 5 s timeout.
    QDBusMessage properties(const QString& method, const QList<QVariant>& args) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QLatin1String(MprisSession::SERVICE), QLatin1String(MprisSession::OBJECT_PATH),
            QStringLiteral("org.freedesktop.DBus.Properties"), method);
        message.setArguments(args);
        // The player answers from this thread's event loop.
        return client->call(message, QDBus::BlockWithGui, 5000);
    }
    QVariant get(const QString& name) {
        const QDBusMessage reply =
            properties(QStringLiteral("Get"), {QLatin1String(MprisSession::PLAYER_INTERFACE), name});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    // Set expects the value as a D-Bus variant, hence the wrapping. The assertion leaves only this
    // helper; the calling test goes on after a failure.
    void set(const QString& name, const QVariant& value) {
        const QDBusMessage reply =
            properties(QStringLiteral("Set"), {QLatin1String(MprisSession::PLAYER_INTERFACE), name,
                                               QVariant::fromValue(QDBusVariant(value))});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    // The signals received so far that named the property.
    int announcements(const QString& name) const {
        int count = 0;
        for (const QVariantMap& change : recorder->changes)
            count += change.contains(name) ? 1 : 0;
        return count;
    }

    // Members are destroyed in reverse order: the recorder goes before the connection it was
    // given, and the bus goes last.
    PrivateBus bus;
    std::unique_ptr<MprisSession> session;
    std::unique_ptr<QDBusConnection> client;
    std::unique_ptr<PropertiesRecorder> recorder;
};

TEST_F(MprisSessionTest, RateAndVolumeReadWhatThePlayerPublishedAndAnnounceEachChangeOnce) {
    // Before a player says otherwise: its own speed only, at full volume.
    EXPECT_EQ(get("Rate").toDouble(), 1.0);
    EXPECT_EQ(get("MinimumRate").toDouble(), 1.0);
    EXPECT_EQ(get("MaximumRate").toDouble(), 1.0);
    EXPECT_EQ(get("Volume").toDouble(), 1.0);

    session->setRateRange(0.5, 3.0);
    session->setRate(1.5);
    // The same value a second time, which must not add to the announcements counted below.
    session->setRate(1.5);
    session->setVolume(0.25);
    session->setVolume(0.25);
    // Volume was set last, so the wait is for its announcement. The extra 50 ms after it give a
    // surplus signal time to arrive before the counts are taken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder->last("Volume").isValid(); }, 3000));
    QTest::qWait(50);
    EXPECT_EQ(get("Rate").toDouble(), 1.5);
    EXPECT_EQ(get("MinimumRate").toDouble(), 0.5);
    EXPECT_EQ(get("MaximumRate").toDouble(), 3.0);
    EXPECT_EQ(get("Volume").toDouble(), 0.25);
    EXPECT_EQ(recorder->last("Rate").toDouble(), 1.5);
    EXPECT_EQ(recorder->last("MinimumRate").toDouble(), 0.5);
    EXPECT_EQ(recorder->last("MaximumRate").toDouble(), 3.0);
    EXPECT_EQ(recorder->last("Volume").toDouble(), 0.25);
    EXPECT_EQ(announcements("Rate"), 1) << "an unchanged rate is not announced again";
    EXPECT_EQ(announcements("Volume"), 1) << "an unchanged volume is not announced again";
}

TEST_F(MprisSessionTest, WritesAreHandedToThePlayerAsRequests) {
    struct Case {
        const char* what;
        const char* property;
        double written;
        bool rateAsked, volumeAsked, pauseAsked;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Finite rates other than 0 pass through unbounded, even negative ones. Rate 0 becomes a pause
    // request and no rate request. NaN and infinity ask for nothing, yet the write still gets a
    // normal reply.
    const Case cases[] = {
        {"a rate, as written (the player bounds it)", "Rate", 4.2, true, false, false},
        {"a negative rate", "Rate", -1, true, false, false},
        {"rate 0 means pause", "Rate", 0, false, false, true},
        {"a rate that is no number", "Rate", nan, false, false, false},
        {"an endless rate", "Rate", inf, false, false, false},
        {"a volume", "Volume", 0.35, false, true, false},
        {"a volume above full (the player bounds it)", "Volume", 1.7, false, true, false},
        {"a volume that is no number", "Volume", nan, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New spies for each case start from zero. They are read right after the write returns,
        // without another wait, so the request must have been emitted by the time the reply is in.
        QSignalSpy rate(session.get(), &MediaSession::rateRequested);
        QSignalSpy volume(session.get(), &MediaSession::volumeRequested);
        QSignalSpy pause(session.get(), &MediaSession::pauseRequested);
        set(c.property, c.written);
        // Fatal, because first() below must not be called on an empty spy.
        ASSERT_EQ(rate.count(), c.rateAsked ? 1 : 0);
        ASSERT_EQ(volume.count(), c.volumeAsked ? 1 : 0);
        EXPECT_EQ(pause.count(), c.pauseAsked ? 1 : 0);
        if (c.rateAsked) {
            EXPECT_EQ(rate.first().first().toDouble(), c.written);
        }
        if (c.volumeAsked) {
            EXPECT_EQ(volume.first().first().toDouble(), c.written);
        }
        // A write alone changes nothing: only what the player publishes is read back.
        EXPECT_EQ(get(QLatin1String(c.property)).toDouble(), 1.0);
    }
}

TEST_F(MprisSessionTest, SetPositionOutsideTheRecordingIsIgnored) {
    // The track length is given in milliseconds, while SetPosition counts in microseconds: 600000
    // ms are the 600000000 of lengthUs.
    session->setTrack(QStringLiteral("Morning"), 600000); // 600 s
    const QDBusObjectPath track(session->trackId());
    const qlonglong lengthUs = 600000000;
    struct Case {
        const char* what;
        QDBusObjectPath track;
        qlonglong positionUs;
        bool asked;
    };
    // Both ends of the recording are valid positions; one microsecond beyond either is not. The
    // extreme values would show an overflow in the range check. The last case has a valid
    // position, so only its track id can be the reason for ignoring it.
    const Case cases[] = {
        {"the middle", track, 300000000, true},
        {"the start", track, 0, true},
        {"the very end", track, lengthUs, true},
        {"one microsecond past the end", track, lengthUs + 1, false},
        {"a million seconds", track, 1000000000000LL, false},
        {"the largest position", track, std::numeric_limits<qlonglong>::max(), false},
        {"just before the start", track, -1, false},
        {"the smallest position", track, std::numeric_limits<qlonglong>::min(), false},
        {"another recording's id", QDBusObjectPath(QStringLiteral("/varelta/track/other")), 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QSignalSpy asked(session.get(), &MediaSession::setPositionRequested);
        QDBusMessage message = QDBusMessage::createMethodCall(
            QLatin1String(MprisSession::SERVICE), QLatin1String(MprisSession::OBJECT_PATH),
            QLatin1String(MprisSession::PLAYER_INTERFACE), QStringLiteral("SetPosition"));
        // The typed values give the arguments the D-Bus types object path and 64-bit integer; a
        // plain string would go out as a different type.
        message.setArguments({QVariant::fromValue(c.track), QVariant::fromValue(c.positionUs)});
        const QDBusMessage reply = client->call(message, QDBus::BlockWithGui, 5000);
        // An ignored position is still answered with a normal reply, not with an error.
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        ASSERT_EQ(asked.count(), c.asked ? 1 : 0);
        if (c.asked) {
            // The request carries milliseconds: the middle, 300000000 µs, arrives as 300000.
            EXPECT_EQ(asked.first().first().toDouble(), static_cast<double>(c.positionUs) / 1000.0);
        }
    }
}

} // namespace

namespace {

TEST_F(MprisSessionTest, TheLengthIsGivenWhenKnownAndLeftOutOtherwise) {
    struct Case {
        const char* what;
        double lengthMs;
        bool given;
    };
    const Case cases[] = {{"known", 65000, true}, {"not known", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session->setTrack(QStringLiteral("Morning"), c.lengthMs);
        const QVariantMap metadata = qdbus_cast<QVariantMap>(get(QStringLiteral("Metadata")));
        EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Morning"));
        ASSERT_EQ(metadata.contains(QStringLiteral("mpris:length")), c.given);
        if (c.given)
            EXPECT_EQ(metadata.value(QStringLiteral("mpris:length")).toLongLong(), 65'000'000LL);
    }
}

} // namespace
