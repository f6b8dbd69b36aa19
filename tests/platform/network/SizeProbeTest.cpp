#include "platform/network/SizeProbe.h"
#include "support/RecordingHost.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace varelta;

namespace {

// Answers every HEAD request on its own connection after a pause, and counts how many requests
// waited for their answer at one time; with no answer delay it never answers at all.
class SlowHost : public QObject {
public:
    explicit SlowHost(int answerAfterMs) : _answerAfterMs(answerAfterMs) {
        EXPECT_TRUE(_server.listen(QHostAddress::LocalHost));
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            // Empties the queue, since more than one connection may be pending when this runs.
            while (QTcpSocket* socket = _server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { take(socket); });
        });
    }
    QUrl url(int n) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/r%2").arg(_server.serverPort()).arg(n));
    }
    int mostWaiting() const { return _mostWaiting; }
    int requests() const { return _requests; }

private:
    void take(QTcpSocket* socket) {
        if (!socket->readAll().contains("\r\n\r\n"))
            return;
        ++_requests;
        // The new request is counted before the comparison: three that overlap give 1, 2 and 3,
        // and the highest value stays when answers bring the count down.
        _mostWaiting = std::max(_mostWaiting, ++_waiting);
        // A negative delay means never: the request stays in the waiting count and its connection
        // stays open.
        if (_answerAfterMs < 0)
            return;
        // The socket is the timer's context, so no answer is written to a socket that has been
        // destroyed meanwhile.
        QTimer::singleShot(_answerAfterMs, socket, [this, socket] {
            // Lowered before the answer is sent, so a request that this answer sets off is not
            // counted as overlapping with it.
            --_waiting;
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        });
    }

    QTcpServer _server;
    int _answerAfterMs;
    int _waiting = 0;
    int _mostWaiting = 0;
    int _requests = 0;
};

} // namespace

TEST(SizeProbe, GivesTheAnnouncedSizesAndUnknownForWhatHasNone) {
    auto host = varelta::testing::startRecordingServer();
    const QStringList ids = host->library().ids().mid(0, 3);
    ASSERT_EQ(ids.size(), 3);
    SizeProbe probe;
    QSignalSpy done(&probe, &SizeProbe::finished);
    // The unknown id stands between good ones, which shows that sizes are kept by position in the
    // list.
    probe.start({QUrl(host->urlFor(ids[0])), QUrl(host->urlFor("no-such-recording")),
                 QUrl(host->urlFor(ids[1])), QUrl(host->urlFor(ids[2]))});
    ASSERT_TRUE(done.wait(10000));
    ASSERT_EQ(probe.sizes().size(), 4);
    EXPECT_EQ(probe.sizes()[0], host->library().find(ids[0])->length);
    EXPECT_EQ(probe.sizes()[1], SizeProbe::UNKNOWN) << "a 404 has no size";
    EXPECT_EQ(probe.sizes()[2], host->library().find(ids[1])->length);
    EXPECT_EQ(probe.sizes()[3], host->library().find(ids[2])->length);
    EXPECT_EQ(probe.unknownCount(), 1);
    EXPECT_EQ(probe.knownTotal(), host->library().find(ids[0])->length +
                                      host->library().find(ids[1])->length +
                                      host->library().find(ids[2])->length);
    EXPECT_FALSE(probe.isRunning());
    for (const auto& request : host->requests())
        EXPECT_EQ(request.method, "HEAD") << "the probe never asks for a body";

    // A host that announces no length, or answers with an error, gives no size either.
    for (const bool noLength : {true, false}) {
        recordings::ServerFaults faults;
        faults.noLength = noLength;
        // Status 0 leaves the usual answer in place, so each round tests one cause alone.
        faults.status = noLength ? 0 : 503;
        host->setFaults(faults);
        probe.start({QUrl(host->urlFor(ids[0]))});
        ASSERT_TRUE(done.wait(10000));
        EXPECT_EQ(probe.sizes().value(0), SizeProbe::UNKNOWN) << (noLength ? "no length" : "503");
    }
}

// A host may announce any length that fits its header: the sum of a few can pass the largest number
// there is. It stops there, and says so, rather than wrapping round to a small or negative size.
TEST(SizeProbe, HugeAnnouncedSizesAddUpToTheLargestNumberAndSaySo) {
    auto host = varelta::testing::startRecordingServer();
    const QStringList ids = host->library().ids().mid(0, 4);
    ASSERT_EQ(ids.size(), 4);
    QList<QUrl> urls;
    qint64 lengths = 0;
    for (const QString& id : ids) {
        urls << QUrl(host->urlFor(id));
        lengths += host->library().find(id)->length;
    }
    constexpr qint64 HUGE_LENGTH = 9'000'000'000'000'000'000;
    const struct {
        const char* name;
        int huge; // answers that announce HUGE_LENGTH more than the recording has
        bool overflows;
    } cases[] = {
        {"one huge answer", 1, false},
        {"two huge answers", 2, true},
        {"four huge answers", 4, true},
    };
    SizeProbe probe;
    QSignalSpy done(&probe, &SizeProbe::finished);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host->setFaults({.lengthDelta = HUGE_LENGTH, .times = c.huge});
        probe.start(urls);
        ASSERT_TRUE(done.wait(10000));
        ASSERT_EQ(probe.unknownCount(), 0);
        EXPECT_EQ(std::count_if(probe.sizes().begin(), probe.sizes().end(),
                                [&](qint64 size) { return size > HUGE_LENGTH; }),
                  c.huge);
        EXPECT_EQ(probe.knownTotalOverflows(), c.overflows);
        EXPECT_EQ(probe.knownTotal(),
                  c.overflows ? std::numeric_limits<qint64>::max() : lengths + HUGE_LENGTH);
    }
}

TEST(SizeProbe, KeepsAtMostItsLimitOfRequestsOpen) {
    SlowHost host(60);
    SizeProbe probe;
    probe.setAtOnce(3);
    QList<QUrl> urls;
    for (int i = 0; i < 10; ++i)
        urls << host.url(i);
    QSignalSpy done(&probe, &SizeProbe::finished);
    probe.start(urls);
    ASSERT_TRUE(done.wait(15000));
    EXPECT_EQ(host.requests(), 10);
    // Exactly 3: fewer would mean that the probe does not use its limit, more that it breaks it.
    EXPECT_EQ(host.mostWaiting(), 3);
    EXPECT_EQ(probe.mostOpen(), 3);
    EXPECT_EQ(probe.unknownCount(), 0);
    // Ten answers of 1000 bytes each, as SlowHost announces.
    EXPECT_EQ(probe.knownTotal(), 10000);
}

TEST(SizeProbe, EndsAtItsDeadlineWithWhatItLearnt) {
    SlowHost silent(-1);
    SizeProbe probe;
    probe.setAtOnce(2);
    probe.setDeadline(300);
    QSignalSpy done(&probe, &SizeProbe::finished);
    // Two requests fill the limit and neither is answered, so no place comes free for the third
    // before the deadline.
    probe.start({silent.url(1), silent.url(2), silent.url(3)});
    ASSERT_TRUE(done.wait(10000)) << "a host that never answers must not hold the probe";
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(probe.unknownCount(), 3);
    EXPECT_EQ(silent.requests(), 2) << "the third was never due";
    EXPECT_FALSE(done.wait(300)) << "finished comes once";
}

TEST(SizeProbe, AnEmptyListFinishesFromTheEventLoopAndAnAbortedProbeNever) {
    SizeProbe probe;
    QSignalSpy done(&probe, &SizeProbe::finished);
    probe.start({});
    EXPECT_EQ(done.count(), 0) << "not before the caller could connect";
    ASSERT_TRUE(done.wait(2000));
    EXPECT_EQ(probe.knownTotal(), 0);

    SlowHost silent(-1);
    probe.start({silent.url(1)});
    probe.abort();
    EXPECT_FALSE(probe.isRunning());
    EXPECT_FALSE(done.wait(300));
    // Still the one signal from the empty list.
    EXPECT_EQ(done.count(), 1);
}
