#include "listening/Downloader.h"

#include "platform/FileSystem.h"
#include "platform/audio/Mp3Sound.h"
#include "platform/network/HttpDownload.h"
#include "platform/network/ReachabilityMonitor.h"
#include "support/RecordingHost.h"
#include "support/StoredRecordings.h"
#include "support/TempCatalogue.h"

#include <QDeadlineTimer>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace varelta;

namespace {

// A loopback address on which nothing listens: every request to it is refused at once.
QString closedAddress() {
    // Port 0 lets the system pick a free port, which has to be read before close(), since
    // serverPort() is 0 afterwards. EXPECT is used because a failed ASSERT returns without a
    // value, which a function returning a QString does not allow.
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    return address;
}

} // namespace

TEST(DownloaderUnit, PercentIsTruncatedAndZeroWithoutATotal) {
    struct Case {
        qint64 loaded, total;
        int expected;
    };
    // Truncation keeps 100 for a body that is entirely there: 99,999 of 100,000 gives 99. A total
    // of 0 gives 0 instead of a division by zero. For 60 MiB, a hundred times the byte count is
    // 6,291,456,000, more than 32 bits hold, so the last two sizes catch narrow arithmetic.
    const std::vector<Case> cases = {
        {12345, 100000, 12}, {0, 100000, 0},         {99999, 100000, 99},
        {100000, 100000, 100}, {5, 0, 0},            {60LL << 20, 60LL << 20, 100},
        {(60LL << 20) - 1, 60LL << 20, 99},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Downloader::percent(c.loaded, c.total), c.expected) << c.loaded << " of " << c.total;
}

TEST(DownloaderUnit, ConnectionTypeIsTheFirstActiveWifiOrMobileInterface) {
    using List = QList<NetworkInterfaceInfo>;
    struct Case {
        const char* name;
        List interfaces;
        QString expected;
    };
    // Names have to match as a whole, whatever their capitals: "wifi0" is passed over. Among
    // active matches the order of the list decides and wifi has no preference. Without a match the
    // result is empty.
    const std::vector<Case> cases = {
        {"wifi in any capitals", {{"WiFi", true}}, "WIFI"},
        {"upper-case mobile", {{"MOBILE", true}}, "MOBILE"},
        {"inactive mobile, then active wifi", {{"mobile", false}, {"wifi", true}}, "WIFI"},
        {"first active of both counts", {{"mobile", true}, {"wifi", true}}, "MOBILE"},
        {"other names are passed over", {{"eth0", true}, {"wifi0", true}, {"mobile", true}}, "MOBILE"},
        {"no active interface", {{"wifi", false}, {"mobile", false}}, ""},
        {"no interface", {}, ""},
    };
    // One object serves all rounds, so connectionType() has to ask the source anew each time; a
    // remembered first answer would fail in the second round.
    Downloader downloader({}, closedAddress());
    for (const auto& c : cases) {
        EXPECT_EQ(Downloader::connectionTypeOf(c.interfaces), c.expected) << c.name;
        downloader.setInterfaceSource([&] { return c.interfaces; });
        EXPECT_EQ(downloader.connectionType(), c.expected) << c.name << " (through the source)";
    }
}

TEST(DownloaderUnit, DeviceInterfacesAreNamedAfterTheirKind) {
    struct Case {
        const char* systemName;
        int type;
        QString expected;
    };
    // wlan0 and wlp2s0 are taken for wifi by their names, although their type says Ethernet, and
    // en0 by its type. Interfaces of neither kind keep their system name, which connectionTypeOf()
    // then passes over.
    const std::vector<Case> cases = {
        {"wlan0", QNetworkInterface::Ethernet, "wifi"},
        {"wlp2s0", QNetworkInterface::Ethernet, "wifi"},
        {"en0", QNetworkInterface::Wifi, "wifi"},
        {"rmnet_data0", QNetworkInterface::Unknown, "mobile"},
        {"ccmni1", QNetworkInterface::Unknown, "mobile"},
        {"eth0", QNetworkInterface::Ethernet, "eth0"},
        {"lo", QNetworkInterface::Loopback, "lo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetworkInterfaces::nameFor(c.systemName, c.type), c.expected) << c.systemName;
    // Runs over whatever the machine has, possibly nothing, so just the rule that no name is empty
    // can be checked.
    for (const auto& iface : NetworkInterfaces::list())
        EXPECT_FALSE(iface.name.isEmpty());
}

TEST(DownloaderUnit, LosingTheInternetWhileIdleOnlyUpdatesTheFlag) {
    // The second address is the one the monitor probes. Its port is closed, so the first report
    // has to be negative.
    Downloader downloader(closedAddress() + "/uc?export=download&id=S-1-1", closedAddress());
    QSignalSpy interrupted(&downloader, &Downloader::downloadInterrupted);
    QSignalSpy connected(&downloader, &Downloader::internetConnectedChanged);
    EXPECT_FALSE(downloader.internetConnected()) << "false until the monitor reports";
    EXPECT_TRUE(downloader.monitor()->isRunning()) << "the monitor starts with the downloader";
    // The monitor is already running; the spy still sees its first report because that comes when
    // wait() lets the event loop turn.
    QSignalSpy reported(downloader.monitor(), &ReachabilityMonitor::statusChanged);
    ASSERT_TRUE(reported.wait(5000));
    EXPECT_FALSE(reported.at(0).at(0).toBool());
    EXPECT_FALSE(downloader.internetConnected());
    // The signal tells of a change and not of each report, so a negative report on a flag that is
    // already false stays silent.
    EXPECT_EQ(connected.count(), 0) << "it was false already";
    EXPECT_EQ(interrupted.count(), 0);
    EXPECT_FALSE(downloader.isDownloading());
}

TEST(DownloaderUnit, CancelBeforeLoadOnlyClearsTheFlag) {
    Downloader downloader(closedAddress() + "/x", closedAddress());
    QSignalSpy progress(&downloader, &Downloader::downloadProgress);
    QSignalSpy downloading(&downloader, &Downloader::isDownloadingChanged);
    // Nothing is under way and the flag is already false, so there is no change to announce.
    downloader.cancel();
    EXPECT_FALSE(downloader.isDownloading());
    EXPECT_EQ(progress.count(), 0);
    EXPECT_EQ(downloading.count(), 0);
}

TEST(DownloaderUnit, AnAddressThatCannotBeRequestedSendsNoEventAndStaysDownloading) {
    // A well-formed address with a scheme other than HTTP, and a text that is no address at all.
    for (const QString& url : {QStringLiteral("ftp://127.0.0.1/x"), QStringLiteral("not an address")}) {
        Downloader downloader(url, closedAddress());
        QSignalSpy progress(&downloader, &Downloader::downloadProgress);
        QSignalSpy interrupted(&downloader, &Downloader::downloadInterrupted);
        downloader.load();
        // load() sets the flag before it finds that no request can be made, and leaves it set:
        // ending the state is up to the owner.
        EXPECT_TRUE(downloader.isDownloading()) << url.toStdString();
        // A request that is issued reports 10 at once.
        EXPECT_EQ(progress.count(), 0) << url.toStdString();
        EXPECT_EQ(interrupted.count(), 0) << url.toStdString();
    }
}

TEST(DownloaderUnit, AnAddressThatCannotBeRequestedIsReportedOnceAsALoadError) {
    Downloader downloader("ftp://127.0.0.1/x", closedAddress());
    QSignalSpy errors(&downloader, &Downloader::loadError);
    downloader.load();
    // Read without running the event loop, so the error is emitted within load(), and once.
    ASSERT_EQ(errors.count(), 1);
    EXPECT_TRUE(errors.front().front().toString().contains("ftp://127.0.0.1/x"));
}

TEST(DownloaderUnit, WithoutAUrlOnlyTheMonitorRuns) {
    Downloader downloader({}, closedAddress());
    QSignalSpy progress(&downloader, &Downloader::downloadProgress);
    // The flag goes up even without an address, but no request is made and so no progress comes.
    downloader.load();
    EXPECT_TRUE(downloader.isDownloading());
    EXPECT_EQ(progress.count(), 0);
    EXPECT_TRUE(downloader.monitor()->isRunning());
    // Takes back both things that were running: the monitor stops and the flag is cleared.
    downloader.unload();
    EXPECT_FALSE(downloader.monitor()->isRunning());
    EXPECT_FALSE(downloader.isDownloading());
}

// Over loopback, against the recording server; the owner restarts after every interruption, as the
// play screen does.
namespace {

using recordings::LoggedRequest;
using recordings::Recording;
using recordings::RecordingServer;
using recordings::ServerFaults;

// Records what a Downloader reports and restarts it, since an interrupted Downloader does not call
// load() by itself. The handlers keep a pointer to this object, so an Owner has to stay where it
// was built for as long as the Downloader can emit.
struct Owner {
    Downloader& downloader;
    // When false, interruptions are merely counted and the Downloader stays as the interruption
    // left it.
    bool restart = true;
    QList<int> progress;
    QList<int> attemptOfProgress; // how many interruptions came before each report
    QList<QByteArray> completed;
    QStringList failures;
    int interruptions = 0;
    // The flag as seen from inside the downloadComplete handler, where it is still set; it falls
    // afterwards.
    bool downloadingWhileComplete = false;
    // Whether the catalogue already showed the file as present when downloadComplete came.
    bool marked = false;

    explicit Owner(Downloader& d) : downloader(d) {
        QObject::connect(&d, &Downloader::downloadProgress, [this](int p) {
            // Both lists grow together, so an index found in one is valid in the other.
            progress << p;
            attemptOfProgress << interruptions;
        });
        // What the download stored, read back as playback reads it.
        QObject::connect(&d, &Downloader::downloadComplete, [this] {
            completed << varelta::testing::storedRecording(downloader.item()->uid());
            downloadingWhileComplete = downloader.isDownloading();
            marked = ADM::instance().getEmpThree(downloader.item()->uid())->hasFile();
        });
        QObject::connect(&d, &Downloader::downloadFailed, [this](const QString& text) { failures << text; });
        QObject::connect(&d, &Downloader::downloadInterrupted, [this] {
            // Counted before load(), so that progress reported from then on is booked under the
            // new attempt.
            ++interruptions;
            if (restart)
                downloader.load();
        });
    }
    // Looks at completion alone: a download that ends in failure uses up the whole time and gives
    // false.
    bool waitForCompletion(int ms = 10000) {
        return QTest::qWaitFor([&] { return !completed.isEmpty(); }, ms);
    }
};

// Stands between the downloader and the server and passes the bytes on both ways, but the
// server's close only once `bodyTaken()` says the downloader has read all that came before it. A
// reply that ends in an error drops what Qt still buffers beyond its read buffer, so on a busy
// machine a close right behind the body could cut off its tail, and the test would be about that.
class CloseAfterTheBody : public QObject {
public:
    CloseAfterTheBody(quint16 serverPort, std::function<bool()> bodyTaken)
        : _port(serverPort), _bodyTaken(std::move(bodyTaken)) {
        EXPECT_TRUE(_listener.listen(QHostAddress::LocalHost, 0));
        connect(&_listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = _listener.nextPendingConnection())
                relay(client);
        });
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(_listener.serverPort()); }

private:
    void relay(QTcpSocket* client) {
        client->setParent(this);
        auto* upstream = new QTcpSocket(client);
        upstream->connectToHost(QHostAddress::LocalHost, _port); // writes wait in its buffer meanwhile
        connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] { upstream->write(client->readAll()); });
        connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
        connect(upstream, &QTcpSocket::disconnected, client, [this, client, upstream] {
            client->write(upstream->readAll());
            // Bounded: a downloader that never takes the body fails by what it stored.
            auto* wait = new QTimer(client);
            const QDeadlineTimer deadline(5000);
            connect(wait, &QTimer::timeout, client, [this, client, wait, deadline] {
                if (!_bodyTaken() && !deadline.hasExpired())
                    return;
                wait->stop();
                client->disconnectFromHost();
            });
            wait->start(5);
        });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    }

    QTcpServer _listener;
    quint16 _port;
    std::function<bool()> _bodyTaken;
};

class DownloaderLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        server = varelta::testing::startRecordingServer();
        recording = server->library().find("S-1-1");
        ASSERT_NE(recording, nullptr);
        ASSERT_GT(recording->length, 1'000'000);
    }
    // `via`: the address of a relay to the server, for the recording's requests.
    std::unique_ptr<Downloader> make(const QString& id = "S-1-1", const QString& via = {}) {
        QString url = server->urlFor(id);
        if (!via.isEmpty())
            url.replace(server->address(), via);
        auto d = std::make_unique<Downloader>(url, server->address());
        d->setItem(varelta::testing::TempCatalogue::item("S", ++items, id.toStdString()));
        d->setRetryDelays(10, 40);
        d->setStallTimeout(300);
        return d;
    }
    varelta::testing::TempCatalogue catalogue;
    int items = 0;
    QList<QByteArray> ranges() const {
        QList<QByteArray> list;
        for (const LoggedRequest& r : server->requests())
            if (r.method == "GET")
                list << r.range;
        return list;
    }
    QList<int> statuses() const {
        QList<int> list;
        for (const LoggedRequest& r : server->requests())
            if (r.method == "GET")
                list << r.status;
        return list;
    }
    std::unique_ptr<RecordingServer> server;
    const Recording* recording = nullptr;
};

} // namespace

TEST_F(DownloaderLoopback, DroppedTwiceThenCompletesWithExactlyTheServedBytes) {
    server->setFaults({.dropAfter = 300'000, .times = 2});
    auto downloader = make();
    Owner owner(*downloader);
    downloader->load();
    ASSERT_TRUE(owner.waitForCompletion());

    EXPECT_EQ(owner.interruptions, 2);
    ASSERT_EQ(owner.completed.size(), 1);
    const QByteArray& bytes = owner.completed.first();
    EXPECT_EQ(bytes.size(), recording->length);
    EXPECT_TRUE(bytes == recording->bytes()) << "byte for byte";
    EXPECT_TRUE(owner.marked) << "marked as downloaded once stored";

    const QByteArray etag = recording->etag;
    // Each continuation asks again for the last 64 KB stored, to compare them.
    EXPECT_EQ(ranges(), (QList<QByteArray>{"", "bytes=234464-", "bytes=468928-"}));
    EXPECT_EQ(statuses(), (QList<int>{200, 206, 206}));
    for (const LoggedRequest& r : server->requests())
        EXPECT_EQ(r.ifRange, r.range.isEmpty() ? QByteArray() : etag) << r.range.toStdString();

    ASSERT_GE(owner.progress.size(), 5);
    EXPECT_EQ(owner.progress.mid(0, 2), (QList<int>{10, 20}));
    EXPECT_EQ(owner.progress.last(), 100);
    // Each later attempt starts at the share already stored and counts on from it.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const qsizetype first = owner.attemptOfProgress.indexOf(attempt);
        ASSERT_GE(first, 0);
        ASSERT_GT(owner.attemptOfProgress.size(), first + 2);
        const int stored = Downloader::percent(attempt * 300'000 - (attempt - 1) * 65'536, recording->length);
        EXPECT_EQ(owner.progress.mid(first, 2), (QList<int>{qMax(10, stored), qMax(20, stored)})) << attempt;
        EXPECT_GE(owner.progress.at(first + 2), stored) << attempt;
    }
    EXPECT_TRUE(owner.downloadingWhileComplete);
    EXPECT_FALSE(downloader->isDownloading());
}

// What a player reading while the download goes on is told: after each committed piece, how far
// the recording is stored from its start; never more than the store holds at that moment, never
// less than it said before (a continued download goes on from it), and at last the whole.
TEST_F(DownloaderLoopback, EachCommittedPieceTellsHowFarTheRecordingIsStored) {
    server->setFaults({.dropAfter = 1'500'000, .times = 1});
    auto downloader = make();
    Owner owner(*downloader);
    QList<qint64> told;
    QList<qint64> inStore;
    QObject::connect(downloader.get(), &Downloader::storedUpTo, [&](qint64 bytes) {
        told << bytes;
        inStore << ADM::instance().recordingState(downloader->item()->uid()).stored;
    });
    downloader->load();
    ASSERT_TRUE(owner.waitForCompletion());
    EXPECT_EQ(owner.interruptions, 1);
    ASSERT_GE(told.size(), 2) << "a recording of more than a piece is told more than once";
    for (qsizetype i = 0; i < told.size(); ++i) {
        EXPECT_LE(told[i], inStore[i]) << "told more than is stored, at " << i;
        if (i > 0) {
            EXPECT_GT(told[i], told[i - 1]) << "went back, at " << i;
        }
    }
    EXPECT_EQ(told.last(), recording->length);
}

// The scan stored with the recording, made while its pieces were committed (over what a run
// before stored, then over the new pieces), is what a scan of the whole served body finds, and
// the closing check did not scan the stored whole for it.
TEST_F(DownloaderLoopback, TheScanMadeAsThePiecesCameIsTheScanOfTheWhole) {
    static QStringList wholeScans;
    wholeScans.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
            if (m.contains(QLatin1String("scans the stored whole")))
                wholeScans << m;
        });
    struct Case {
        const char* name;
        ServerFaults faults;
    };
    const Case cases[] = {
        {"in one go", {}},
        // Each continuation scans what the one before stored, then follows.
        {"dropped twice", {.dropAfter = 1'300'000, .times = 2}},
    };
    const std::shared_ptr<Mp3Sound> whole = Mp3Sound::load(
        data::Blob::copyOf(recording->bytes().constData(), std::size_t(recording->bytes().size())));
    ASSERT_NE(whole, nullptr);
    const Mp3Sound::Scan expected = whole->scan();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->setFaults(c.faults);
        wholeScans.clear();
        auto downloader = make();
        Owner owner(*downloader);
        downloader->load();
        ASSERT_TRUE(owner.waitForCompletion());
        const auto stored = ADM::instance().recordingScan(downloader->item()->uid());
        ASSERT_TRUE(stored.has_value()) << "no scan stored";
        EXPECT_EQ(stored->lengthSamples, expected.lengthSamples);
        EXPECT_EQ(stored->indexStep, expected.index.step);
        EXPECT_EQ(stored->index, expected.index.offsets);
        EXPECT_TRUE(wholeScans.isEmpty()) << wholeScans.join('\n').toStdString();
    }
    qInstallMessageHandler(previous);
}

TEST_F(DownloaderLoopback, AFailedDownloadHandsOverNothing) {
    struct Case {
        const char* name;
        QString id;
        ServerFaults faults;
    };
    // lengthDelta is added to the announced length: 1000 promises bytes that do not come, and
    // minus the full length announces 0. No case limits its fault to a number of requests, so a
    // repeated request would fail as well.
    const std::vector<Case> cases = {
        {"an error status", "S-1-1", {.status = 500}},
        {"a body shorter than its length", "S-1-1", {.lengthDelta = 1000}},
        {"a dropped connection", "S-1-1", {.dropAfter = 5000}},
        {"an empty body", "S-1-1", {.lengthDelta = -recording->length}},
    };
    for (const auto& c : cases) {
        server->setFaults(c.faults);
        auto downloader = make(c.id);
        Owner owner(*downloader);
        owner.restart = false;
        downloader->load();
        EXPECT_TRUE(QTest::qWaitFor([&] { return owner.interruptions > 0; }, 5000)) << c.name;
        // Five times the first retry delay: a Downloader that restarted by itself would have run
        // into the fault again and raised the count.
        QTest::qWait(50);
        EXPECT_EQ(owner.interruptions, 1) << c.name;
        EXPECT_TRUE(owner.completed.isEmpty()) << c.name;
        EXPECT_TRUE(downloader->isDownloading()) << c.name << ": an interruption leaves the state to the owner";
    }
}

TEST_F(DownloaderLoopback, AStalledTransferIsInterruptedAndContinuesWhereItStopped) {
    server->setFaults({.stallAfter = 200'000, .times = 1});
    auto downloader = make();
    Owner owner(*downloader);
    downloader->load();
    ASSERT_TRUE(owner.waitForCompletion());
    EXPECT_EQ(owner.interruptions, 1);
    EXPECT_TRUE(owner.completed.first() == recording->bytes());
    EXPECT_EQ(ranges(), (QList<QByteArray>{"", "bytes=134464-"}));
}

TEST_F(DownloaderLoopback, NoLengthCompletesWithUnknownProgress) {
    server->setFaults({.noLength = true});
    auto downloader = make();
    Owner owner(*downloader);
    downloader->load();
    ASSERT_TRUE(owner.waitForCompletion());
    EXPECT_EQ(owner.interruptions, 0);
    EXPECT_TRUE(owner.completed.first() == recording->bytes());
    // The two early steps do not depend on a total and come as usual.
    EXPECT_EQ(owner.progress.mid(0, 2), (QList<int>{10, 20}));
    for (int p : owner.progress.mid(2))
        EXPECT_EQ(p, 0) << "no total, no percent";
}

TEST_F(DownloaderLoopback, ALengthLongerThanTheBodyEndsOnceTheStoredEndShowsEveryByteIsStored) {
    // The whole body arrives but falls short of the announced length; asking again for the stored
    // end gets it with the true length, which is what is stored: nothing more is fetched.
    server->setFaults({.lengthDelta = 1000, .times = 1});
    std::unique_ptr<Downloader> downloader;
    CloseAfterTheBody relay(server->port(), [&] { return downloader && downloader->storedBytes() >= recording->length; });
    downloader = make("S-1-1", relay.address());
    // Only the short body interrupts it, not a pause of a busy machine.
    downloader->setStallTimeout(HttpDownload::DEFAULT_STALL_TIMEOUT_MS);
    Owner owner(*downloader);
    downloader->load();
    ASSERT_TRUE(owner.waitForCompletion());
    EXPECT_EQ(owner.interruptions, 1);
    EXPECT_EQ(statuses(), (QList<int>{200, 206}));
    EXPECT_EQ(ranges().value(1), "bytes=" + QByteArray::number(recording->length - 65536) + "-");
    EXPECT_TRUE(owner.completed.first() == recording->bytes());
}

TEST_F(DownloaderLoopback, ATotalBelowWhatIsStoredStartsAgainFromZero) {
    // More is stored than the recording has: the server's answer for the stored end gives a total
    // below what is stored, so what is stored is not the recording.
    auto downloader = make();
    const auto uid = downloader->item()->uid();
    ASSERT_TRUE(ADM::instance().restartRecording(uid, recording->length + 5000, recording->etag.toStdString()));
    ASSERT_TRUE(ADM::instance().appendRecording(uid, data::Blob(std::string(std::size_t(recording->length + 5000), 'x'))));
    downloader->setItem(downloader->item());
    Owner owner(*downloader);
    downloader->load();
    ASSERT_TRUE(owner.waitForCompletion());
    EXPECT_EQ(statuses(), (QList<int>{206, 200}));
    EXPECT_TRUE(owner.completed.first() == recording->bytes()) << "the old bytes went";
}

TEST_F(DownloaderLoopback, AWholeAnswerToARangeRequestStartsFromZero) {
    server->setFaults({.dropAfter = 400'000, .times = 1});
    auto downloader = make();
    Owner owner(*downloader);
    QObject::connect(downloader.get(), &Downloader::downloadInterrupted, [&] { server->setRevision(1); });
    downloader->load();
    ASSERT_TRUE(owner.waitForCompletion());
    EXPECT_EQ(statuses(), (QList<int>{200, 200})) << "the validator changed, so the server sent it all";
    EXPECT_EQ(ranges().value(1), "bytes=334464-");
    EXPECT_EQ(owner.completed.first().size(), recording->length) << "not appended to the old bytes";
    EXPECT_TRUE(owner.completed.first() == recording->bytes());
}

TEST_F(DownloaderLoopback, RestartsAreSpacedAndTheSpacingEndsWithProgress) {
    EXPECT_EQ(Downloader::FIRST_RETRY_DELAY_MS, 1000);
    EXPECT_EQ(Downloader::MAX_RETRY_DELAY_MS, 30000);
    server->setFaults({.status = 503, .times = 4});
    auto downloader = make();
    downloader->setRetryDelays(20, 80);
    Owner owner(*downloader);
    QList<int> waits;
    QList<int> requestsWhenRestarted;
    QObject::connect(downloader.get(), &Downloader::downloadInterrupted, [&] {
        // Runs after the owner's load(): the restart waits instead of asking at once.
        EXPECT_TRUE(downloader->isWaitingToRetry());
        // After the n-th interruption the log still holds n requests although load() has returned,
        // so the restart has not been sent yet.
        requestsWhenRestarted << int(ranges().size());
        // load() has already taken the current delay and doubled it for the next time: while 20 ms
        // are being waited, 40 is read here. The waits themselves are 20, 40, 80 and 80 ms.
        waits << downloader->nextRetryDelay();
    });
    downloader->load();
    EXPECT_FALSE(downloader->isWaitingToRetry()) << "the first load asks at once";
    EXPECT_EQ(owner.progress, QList<int>{10});
    ASSERT_TRUE(owner.waitForCompletion());
    EXPECT_EQ(owner.interruptions, 4);
    // The delay after each failure, already doubled for the next one, stops at the maximum.
    EXPECT_EQ(waits, (QList<int>{40, 80, 80, 80}));
    EXPECT_EQ(requestsWhenRestarted, (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(downloader->nextRetryDelay(), 20) << "bytes arrived: the next wait is the first one again";
}

TEST_F(DownloaderLoopback, LosingTheInternetWhileDownloadingInterruptsIt) {
    // A second server is what the monitor probes. Taking it away looks like a lost connection
    // while the server that sends the recording goes on, so the interruption can come from the
    // monitor alone.
    auto probeHost = varelta::testing::startRecordingServer();
    // More than 1,000,000 bytes at this speed take at least five seconds, so the body is still
    // arriving when the probe server goes.
    server->setFaults({.bytesPerSecond = 200'000});
    Downloader downloader(server->urlFor("S-1-1"), probeHost->address());
    downloader.setRetryDelays(10, 40);
    downloader.monitor()->setInterval(30);
    Owner owner(downloader);
    owner.restart = false;
    QSignalSpy connected(&downloader, &Downloader::internetConnectedChanged);
    ASSERT_TRUE(connected.wait(5000));
    EXPECT_TRUE(downloader.internetConnected());
    downloader.load();
    // More than three reports means that the transfer is past the two early steps and bytes of the
    // body are coming in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.progress.size() > 3; }, 5000));

    probeHost.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.interruptions > 0; }, 5000));
    EXPECT_FALSE(downloader.internetConnected());
    // One change to true when the monitor first reached its server and one back to false.
    EXPECT_EQ(connected.count(), 2);
    EXPECT_TRUE(downloader.isDownloading());
    const int progressSoFar = owner.progress.size();
    QTest::qWait(100);
    EXPECT_EQ(owner.progress.size(), progressSoFar) << "the request was closed";
    EXPECT_EQ(owner.interruptions, 1);

    downloader.cancel();
    EXPECT_FALSE(downloader.isDownloading());
    EXPECT_TRUE(owner.completed.isEmpty());
}

// Servers that lie, never end, send the wrong thing or say to wait: what the user is told, what is
// stored (nothing, or exactly the served bytes) and how the requests are spaced.
TEST_F(DownloaderLoopback, HostileServersGetTheirSoundAnswer) {
    struct Case {
        const char* name;
        QString id;
        ServerFaults faults;
        QString failure;         // empty: completes with the served bytes
        qint64 freeBytes = -1;   // the data folder's free space; -1: as it is
        QList<int> statuses;     // of the GETs, when it matters
    };
    const qint64 length = recording->length;
    const std::vector<Case> cases = {
        {"a length no recording has", "S-1-1", {.lengthDelta = 8'000'000'000'000'000'000LL - length},
         "This recording is too large to be stored.", -1, {200}},
        {"an endless body without a length", "S-1-1", {.endlessBytes = 40'000'000},
         "Not enough storage space: the recording is larger than the 5 MB that are free.", 5 << 20, {200}},
        {"a web page instead of the recording", "S-1-1", {.htmlPage = true},
         "The server did not send a recording.", -1, {200}},
        {"an id the server does not have", "no-such-id", {}, "This recording is not on the server.", -1, {404}},
        {"a recording the server removed", "S-1-1", {.status = 410}, "This recording is not on the server.", -1, {410}},
        {"no length and a connection dropped mid-body", "S-1-1", {.dropAfter = 100'000, .noLength = true, .times = 1},
         {}, -1, {200, 206}},
        {"a 206 of another version", "S-1-1", {.dropAfter = 300'000, .times = 2, .lyingEtag = true},
         {}, -1, {200, 206, 200}},
        // Redirects: as many as are followed, then one more, then a loop that never ends.
        {"the most redirects that are followed", "S-1-1", {.times = 20, .redirectToSelf = true},
         {}, -1, QList<int>(20, 302) << 200},
        {"one redirect more", "S-1-1", {.times = 21, .redirectToSelf = true},
         "The server sends this recording round in circles.", -1, QList<int>(21, 302)},
        {"a redirect to itself for ever", "S-1-1", {.redirectToSelf = true},
         "The server sends this recording round in circles.", -1, QList<int>(21, 302)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->clearLog();
        server->setFaults(c.faults);
        if (c.freeBytes >= 0)
            FileSystem::setSpaceProbe([free = c.freeBytes](const QString&) -> std::optional<FileSystem::Space> {
                return FileSystem::Space{qint64(1) << 40, free};
            });
        auto downloader = make(c.id);
        Owner owner(*downloader);
        downloader->load();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !owner.completed.isEmpty() || !owner.failures.isEmpty(); }, 20000));
        QTest::qWait(100); // no retry comes after a final answer
        FileSystem::setSpaceProbe({});
        const QByteArray stored = varelta::testing::storedRecording(downloader->item()->uid());
        const bool marked = ADM::instance().getEmpThree(downloader->item()->uid())->hasFile();
        if (c.failure.isEmpty()) {
            ASSERT_EQ(owner.completed.size(), 1);
            EXPECT_TRUE(owner.completed.first() == recording->bytes()) << "byte for byte";
            EXPECT_TRUE(marked);
        } else {
            EXPECT_EQ(owner.failures, QStringList{c.failure});
            EXPECT_TRUE(stored.isEmpty()) << stored.size() << " bytes kept";
            EXPECT_FALSE(marked);
            EXPECT_FALSE(downloader->isDownloading());
        }
        if (!c.statuses.isEmpty()) {
            EXPECT_EQ(statuses(), c.statuses);
        }
    }
}

// Every body drops part way and every Range is answered for another version, so each attempt
// starts from zero and gets no further than the first: the spacing keeps growing.
TEST_F(DownloaderLoopback, AttemptsThatRestartFromZeroDoNotResetTheSpacing) {
    server->setFaults({.dropAfter = 300'000, .lyingEtag = true});
    auto downloader = make();
    downloader->setRetryDelays(50, 400);
    Owner owner(*downloader);
    downloader->load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.interruptions >= 5; }, 20000));
    downloader->cancel();
    QList<qint64> starts; // the arrivals of the whole-body requests
    // Requests with a Range are left out: they lie between two whole downloads and bring nothing
    // that is kept.
    for (const LoggedRequest& r : server->requests())
        if (r.method == "GET" && r.range.isEmpty())
            starts << r.arrivedMs;
    // Four starts give at least three gaps, with lower bounds of 50, 100 and 200 ms; later ones
    // stay at 400. If arriving bytes alone reset the spacing, the wait would fall back to 50 each
    // time.
    ASSERT_GE(starts.size(), 4);
    // The waits double from 50 ms: each gap between two whole downloads holds at least the wait.
    qint64 wait = 50;
    for (qsizetype i = 1; i < starts.size(); ++i, wait = qMin<qint64>(wait * 2, 400))
        EXPECT_GE(starts[i] - starts[i - 1], wait) << "attempt " << i;
}

TEST_F(DownloaderLoopback, RetryAfterIsHonouredWithinItsBound) {
    server->setFaults({.status = 503, .times = 1, .retryAfter = "1"});
    auto downloader = make();
    // The Downloader's own waits end at 20 ms, so a gap of a second can come only from the
    // server's Retry-After.
    downloader->setRetryDelays(10, 20);
    Owner owner(*downloader);
    downloader->load();
    ASSERT_TRUE(owner.waitForCompletion());
    QList<qint64> gets;
    for (const LoggedRequest& r : server->requests())
        if (r.method == "GET")
            gets << r.arrivedMs;
    ASSERT_EQ(gets.size(), 2);
    EXPECT_GE(gets[1] - gets[0], 1000) << "the server asked for a second";
}

TEST(HttpDownloadUnit, RetryAfterReadsSecondsAndDatesAndIsBounded) {
    // The current time is passed in, so the dates below keep their distance from it whenever the
    // test runs.
    const QDateTime now = QDateTime::fromString("2026-12-26T10:00:00Z", Qt::ISODate);
    struct Case {
        QByteArray value;
        qint64 expected;
    };
    // A plain number is seconds, with blanks around it allowed, and a date is turned into its
    // distance from now: 10:00:30 gives 30,000 ms. A day is cut to the bound. A date already past
    // gives 0, meaning no wait, whereas -1 means that the value cannot be used.
    const std::vector<Case> cases = {
        {"120", 120'000},
        {" 5 ", 5'000},
        {"0", 0},
        {"86400", HttpDownload::MAX_RETRY_AFTER_MS},
        {"Sat, 26 Dec 2026 10:00:30 GMT", 30'000},
        {"Sat, 26 Dec 2026 09:00:00 GMT", 0},
        {"-5", -1},
        {"soon", -1},
        {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HttpDownload::parseRetryAfter(c.value, now), c.expected) << c.value.toStdString();
}
