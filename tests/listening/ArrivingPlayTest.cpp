// Playing a recording while the download stores it, against the loopback recording server with its
// bandwidth limit and faults; the sound goes to a fake output whose clock the test moves.
#include "listening/ArrivingPlay.h"

#include "dataobj/ADM.h"
#include "listening/ArrivingRecording.h"
#include "listening/BookmarkKeeper.h"
#include "listening/DownloadQueue.h"
#include "listening/Downloader.h"
#include "listening/ListeningSession.h"
#include "listening/Playback.h"
#include "platform/audio/AudioFixtures.h"
#include "platform/audio/ManualClock.h"
#include "platform/audio/ManualClockOutput.h"
#include "platform/audio/Mp3Sound.h"
#include "platform/audio/SoundChannel.h"
#include "platform/media/MediaSession.h"
#include "support/RecordingHost.h"
#include "support/StoredRecordings.h"
#include "support/TempCatalogue.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace varelta;
using namespace varelta::testing;
using recordings::LoggedRequest;
using recordings::RecordingServer;
using recordings::ServerFaults;
using State = ArrivingPlay::State;

namespace {

// Every recording about 600 KB: the catalogue's 48 kbps samples, some 100 s of sound.
constexpr qint64 RECORDING_BYTES = 600'000;

class ArrivingPlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = startRecordingServer(RECORDING_BYTES);
        ADM::instance().setParamValue(ADM::DOWNLOAD_HOST, server->address().toStdString());
        queue.setRetryDelays(50, 200);
    }

    // A catalogue item whose recording the server has under `id`, with its detail row at `position`.
    std::shared_ptr<EmpThree> item(const QString& id, double position = 0) {
        auto e = TempCatalogue::item("S", ++seq, id.toStdString());
        e->setDownload(id.toStdString());
        ADM::DMan().update(e);
        auto d = std::make_shared<EmpDetail>();
        d->setEtId(e->uid());
        d->setPosition(position);
        TempCatalogue::insert(d);
        return e;
    }
    void open(const std::shared_ptr<EmpThree>& e) { session.open(data::Value(data::EntityPtr(e))); }
    QList<LoggedRequest> gets(const QString& id) const {
        QList<LoggedRequest> out;
        for (const LoggedRequest& r : server->requests())
            if (r.method == "GET" && r.id == id)
                out << r;
        return out;
    }
    bool sounding() const {
        return playback.isPlaying() && clock.latest() && clock.latest()->isRunning() &&
               clock.latest()->pulledUSecs() > 0;
    }
    // Lets the sound play `ms` while the event loop turns (the download goes on meanwhile).
    void listen(int ms) {
        for (int t = 0; t < ms; t += 50) {
            clock.advance(50);
            QTest::qWait(5);
        }
    }
    static bool storedInCatalogue(const std::string& uid) {
        const auto row = ADM::instance().getEmpThree(uid);
        return row && row->hasFile();
    }

    ManualClock clock{200};
    TempCatalogue catalogue;
    std::unique_ptr<RecordingServer> server;
    DownloadQueue queue;
    ListeningSession session;
    Playback& playback = *session.playback();
    ArrivingPlay& arriving = *session.arriving();
    int seq = 0;
};

} // namespace

TEST_F(ArrivingPlayTest, SoundsBeforeTheDownloadEndsAndStoresTheServedBytesOnceMarkedOnlyAfterTheCheck) {
    struct Case {
        const char* name;
        qint64 bytesPerSecond;
    };
    const Case cases[] = {{"1 MB/s", 1'000'000}, {"128 kB/s", 128'000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerFaults faults;
        faults.bytesPerSecond = c.bytesPerSecond;
        server->setFaults(faults);
        const QString id = QStringLiteral("S-1-1");
        auto e = item(id);
        const QByteArray served = server->library().find(id)->bytes();
        open(e);
        ASSERT_FALSE(session.isReady());
        QSignalSpy stored(&queue, &DownloadQueue::stored);
        session.playArriving(&queue);
        EXPECT_EQ(arriving.state(), State::Loading);
        EXPECT_EQ(queue.status(e->uid()), DownloadQueue::Status::Downloading);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sounding(); }, 20000));
        EXPECT_EQ(session.state(), ListeningSession::State::Playing);
        EXPECT_EQ(arriving.state(), State::Playing);
        if (c.bytesPerSecond < 200'000) {
            // At 128 kB/s the whole takes some 5 s: the first sound comes long before.
            EXPECT_LT(arriving.recording()->storedBytes(), served.size());
            EXPECT_TRUE(arriving.lengthApproximate());
            EXPECT_FALSE(storedInCatalogue(e->uid())) << "not marked stored before the closing check";
            EXPECT_FALSE(ADM::instance().recordingState(e->uid()).complete);
        }
        EXPECT_GT(playback.length(), 90'000) << "the estimate from the size and the bit rate";

        listen(1000);
        const double before = playback.position();
        EXPECT_NEAR(before, 1000, 260);
        ASSERT_TRUE(stored.count() > 0 || stored.wait(20000));
        QTest::qWait(50);
        EXPECT_TRUE(storedInCatalogue(e->uid()));
        EXPECT_EQ(storedRecording(e->uid()), served) << "the bytes played are the ones stored";
        EXPECT_FALSE(arriving.lengthApproximate()) << "the scan's length replaced the estimate";
        EXPECT_NEAR(playback.length(), server->library().find(id)->seconds * 1000, 100);
        // The exact length does not move the place heard.
        EXPECT_NEAR(playback.position(), before, 1);
        EXPECT_TRUE(playback.isPlaying());
        listen(500);
        EXPECT_NEAR(playback.position(), before + 500, 60);
        const QList<LoggedRequest> fetched = gets(id);
        ASSERT_EQ(fetched.size(), 1) << "one fetch for listening and keeping";
        EXPECT_TRUE(fetched.front().range.isEmpty());

        session.close();
        EXPECT_NEAR(ADM::instance().getEmpDetail(e->uid())->position(), before + 500, 60);
        server->clearLog();
    }
}

TEST_F(ArrivingPlayTest, AtTheEdgeTheSoundWaitsWithItsPositionAndGoesOnAfterTheInterruption) {
    const QString id = QStringLiteral("S-1-1");
    auto e = item(id);
    const QByteArray served = server->library().find(id)->bytes();
    // The first answer stalls after 150 KB (some 25 s of sound); the next goes on with a Range.
    ServerFaults faults;
    faults.stallAfter = 150'000;
    faults.times = 1;
    server->setFaults(faults);
    open(e);
    session.playArriving(&queue);
    ASSERT_NE(queue.downloader(e->uid()), nullptr);
    queue.downloader(e->uid())->setStallTimeout(3000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sounding(); }, 20000));

    // Played faster than it arrives: it comes to the edge and waits there.
    QSignalSpy states(&arriving, &ArrivingPlay::stateChanged);
    for (int i = 0; i < 400 && arriving.state() != State::Buffering; ++i)
        listen(250);
    ASSERT_EQ(arriving.state(), State::Buffering);
    EXPECT_TRUE(MediaSession::instance().title().endsWith("(Buffering)"))
        << MediaSession::instance().title().toStdString();
    EXPECT_TRUE(playback.isPlaying()) << "waiting is not a pause";
    EXPECT_EQ(session.state(), ListeningSession::State::Playing);
    listen(300); // what the output still held sounds
    const double edge = playback.position();
    listen(1000);
    EXPECT_DOUBLE_EQ(playback.position(), edge) << "the position does not move at the edge";
    EXPECT_GT(edge, 15'000);

    // After the interruption the download goes on and the sound with it, by itself.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            clock.advance(50);
            return arriving.state() == State::Playing && playback.position() > edge + 1000;
        },
        30000));
    EXPECT_EQ(MediaSession::instance().title().toStdString(), e->name()) << "the desktop's title again";
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedInCatalogue(e->uid()); }, 30000));
    EXPECT_EQ(storedRecording(e->uid()), served);
    const QList<LoggedRequest> fetched = gets(id);
    ASSERT_EQ(fetched.size(), 2);
    EXPECT_TRUE(fetched[0].range.isEmpty());
    // The second asks for what was not stored, less the stretch a resume compares.
    ASSERT_TRUE(fetched[1].range.startsWith("bytes="));
    const qint64 from = fetched[1].range.mid(6, fetched[1].range.indexOf('-') - 6).toLongLong();
    EXPECT_GE(from, 150'000 - 65'536 - 1);
}

// A mark while it arrives is the sample the output has let sound (not what was decoded ahead), and
// marking stops nothing; at the edge, where the sound waits, it is the place where it stands.
TEST_F(ArrivingPlayTest, ABookmarkAddedWhileItArrivesIsThePlaceHeardAndAtTheEdgeWhereItStands) {
    const QString id = QStringLiteral("S-1-1");
    auto e = item(id);
    ServerFaults faults;
    faults.stallAfter = 150'000;
    faults.times = 1;
    server->setFaults(faults);
    open(e);
    session.playArriving(&queue);
    ASSERT_NE(queue.downloader(e->uid()), nullptr);
    queue.downloader(e->uid())->setStallTimeout(3000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sounding(); }, 20000));
    BookmarkKeeper& keeper = *session.bookmarks();
    const std::int64_t frame = 1152;

    listen(1234);
    ASSERT_EQ(arriving.state(), State::Playing);
    SoundChannel* channel = playback.channel();
    ManualClockOutput* out = clock.latest();
    const int made = clock.outputsMade();
    ASSERT_GT(out->pulledUSecs(), out->processedUSecs()) << "the decoder runs ahead of what is heard";
    const double played = out->processedUSecs() / 1e6 * playback.sampleRate();
    const auto id1 = keeper.addHere();
    ASSERT_TRUE(id1);
    const auto mark = ADM::instance().bookmark(*id1);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->uid, e->uid());
    EXPECT_EQ(mark->rate, playback.sampleRate());
    EXPECT_NEAR(static_cast<double>(mark->sample), played, frame);
    EXPECT_EQ(playback.channel(), channel);
    EXPECT_TRUE(out->isRunning()) << "the sound never stopped";
    const double before = playback.position();
    listen(200);
    EXPECT_GT(playback.position(), before + 150) << "and it goes on";

    for (int i = 0; i < 400 && arriving.state() != State::Buffering; ++i)
        listen(250);
    ASSERT_EQ(arriving.state(), State::Buffering);
    listen(300); // what the output still held sounds
    const std::int64_t stands = playback.positionSample();
    const auto id2 = keeper.addHere(QStringLiteral("at the edge"));
    ASSERT_TRUE(id2);
    EXPECT_EQ(ADM::instance().bookmark(*id2)->sample, stands) << "the place where it stands";
    EXPECT_GT(stands, mark->sample + 10 * playback.sampleRate());
    EXPECT_EQ(arriving.state(), State::Buffering) << "still waiting, not stopped";
    EXPECT_TRUE(playback.isPlaying());
    EXPECT_EQ(playback.channel(), channel) << "the same channel waits on";
    EXPECT_EQ(clock.outputsMade(), made) << "no second output";

    // It goes on by itself from there once the download does.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            clock.advance(50);
            return arriving.state() == State::Playing &&
                   playback.positionSample() > stands + playback.sampleRate();
        },
        30000));
    EXPECT_EQ(playback.channel(), channel);
    session.close();
}

TEST_F(ArrivingPlayTest, AFinalFailureEndsTheSoundWithTheQueuesReasonAndKeepsThePosition) {
    struct Case {
        const char* name;
        ServerFaults faults;
    };
    ServerFaults missing;
    missing.status = 404;
    ServerFaults page;
    page.htmlPage = true;
    const Case cases[] = {{"404", missing}, {"a web page", page}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->setFaults(c.faults);
        auto e = item(QStringLiteral("S-1-1"), 7000);
        open(e);
        QSignalSpy failed(&arriving, &ArrivingPlay::failed);
        QSignalSpy queueFailed(&queue, &DownloadQueue::failed);
        session.playArriving(&queue);
        ASSERT_TRUE(failed.wait(20000));
        ASSERT_EQ(queueFailed.count(), 1);
        EXPECT_EQ(failed.front().front().toString(), queueFailed.front().at(1).toString());
        EXPECT_EQ(arriving.state(), State::Off);
        EXPECT_FALSE(arriving.holds(e->uid())) << "no longer played from here";
        EXPECT_EQ(session.state(), ListeningSession::State::Stopped);
        EXPECT_FALSE(playback.isPlaying());
        EXPECT_FALSE(storedInCatalogue(e->uid()));
        EXPECT_DOUBLE_EQ(ADM::instance().getEmpDetail(e->uid())->position(), 7000);
        session.close();
    }
}

TEST(ArrivingPlayCushionTest, ALinkSlowerThanTheSoundAsksForMore) {
    EXPECT_DOUBLE_EQ(ArrivingPlay::cushionSeconds(16000, 0), ArrivingPlay::CUSHION_SECONDS);
    EXPECT_DOUBLE_EQ(ArrivingPlay::cushionSeconds(16000, 1'000'000), ArrivingPlay::CUSHION_SECONDS);
    EXPECT_DOUBLE_EQ(ArrivingPlay::cushionSeconds(16000, 16000), ArrivingPlay::CUSHION_SECONDS);
    EXPECT_GT(ArrivingPlay::cushionSeconds(16000, 12000), ArrivingPlay::CUSHION_SECONDS);
    EXPECT_DOUBLE_EQ(ArrivingPlay::cushionSeconds(16000, 1000), ArrivingPlay::MAX_CUSHION_SECONDS);
}

TEST_F(ArrivingPlayTest, ContinuousPlayGoesOnIntoAnItemNotStoredOnlyWhenTheListenerSaysSo) {
    struct Case {
        const char* name;
        const char* setting; // null: never set
        bool goesOn;
    };
    const Case cases[] = {{"by default", nullptr, false}, {"off", "FALSE", false}, {"on", "TRUE", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ADM& adm = ADM::instance();
        adm.setParamValue(ADM::CONTINUOUS_PLAY, "TRUE", "STRING");
        if (c.setting)
            adm.setParamValue(ArrivingPlay::CONTINUE_NOT_STORED, c.setting, "STRING");
        // The first is stored (about 5 s); the next one the server has.
        auto a = item(QStringLiteral("stored"));
        storeRecording(a, repeatedFrames(cbrSample("S-1-1"), 200));
        auto b = item(QStringLiteral("S-1-1"), 30000);
        arriving.setQueue(&queue);
        server->clearLog();
        open(a);
        ASSERT_TRUE(session.isReady());
        session.play();
        listen(6000);
        if (!c.goesOn) {
            EXPECT_EQ(session.empThree()->uid(), a->uid());
            EXPECT_EQ(session.state(), ListeningSession::State::Stopped);
            EXPECT_TRUE(gets(QStringLiteral("S-1-1")).isEmpty()) << "nothing fetched";
            session.close();
            continue;
        }
        ASSERT_EQ(session.empThree()->uid(), b->uid());
        ASSERT_TRUE(QTest::qWaitFor([&] { return sounding() && arriving.state() == State::Playing; }, 20000));
        EXPECT_TRUE(arriving.holds(b->uid()));
        // From its start, as continuous play goes on (the rest of the 6 s may have sounded of it).
        const double from = playback.position();
        EXPECT_LT(from, 1500);
        listen(1000);
        EXPECT_NEAR(playback.position(), from + 1000, 60);
        EXPECT_EQ(gets(QStringLiteral("S-1-1")).size(), 1);
        session.close();
    }
}

// The host replaced the file while it was played: after a drop it serves another body under another
// ETag. The download starts again from zero, the sound of the old body is let go (none of its
// decoders reads on into the new bytes), and what is kept is the new body, whole.
TEST_F(ArrivingPlayTest, AFileReplacedMidWayStartsAgainWithoutJoiningTheOldSoundToTheNew) {
    struct Case {
        const char* name;
        qint64 bytesPerSecond;
    };
    const Case cases[] = {{"1 MB/s", 1'000'000}, {"128 kB/s", 128'000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("S-1-1");
        const QByteArray old = server->library().find(id)->bytes();
        const recordings::Recording* replacement = server->library().find(QStringLiteral("Y-1-1"));
        ASSERT_NE(replacement, nullptr);
        const QByteArray replaced = replacement->bytes();
        ASSERT_NE(old, replaced);
        ServerFaults faults;
        faults.bytesPerSecond = c.bytesPerSecond;
        faults.dropAfter = 200'000; // some 33 s of sound
        faults.times = 1;
        faults.replacedBody = replacement->id;
        server->setFaults(faults);
        auto e = item(id);
        open(e);
        QSignalSpy states(&arriving, &ArrivingPlay::stateChanged);
        session.playArriving(&queue);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sounding(); }, 20000));
        std::weak_ptr<Mp3Sound> first = playback.sound();
        ASSERT_FALSE(first.expired());

        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                clock.advance(50);
                return storedInCatalogue(e->uid());
            },
            30000));
        EXPECT_EQ(storedRecording(e->uid()), replaced) << "the new body, whole; nothing of the old one";
        EXPECT_EQ(ADM::instance().recordingState(e->uid()).validator,
                  server->etagOf(*replacement).toStdString());

        // The start again was seen: it loaded anew, and the old body's sound is gone.
        QList<State> seen;
        for (const QList<QVariant>& s : states)
            seen << s.front().value<State>();
        const auto playingAt = seen.indexOf(State::Playing);
        ASSERT_GE(playingAt, 0);
        EXPECT_GE(seen.indexOf(State::Loading, playingAt), 0) << "loaded again after the old body sounded";
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                clock.advance(50);
                return sounding() && arriving.state() == State::Playing;
            },
            20000));
        EXPECT_TRUE(first.expired()) << "a decoder of the old body is still held";
        EXPECT_NE(playback.sound().get(), nullptr);
        const double at = playback.position();
        listen(500);
        EXPECT_NEAR(playback.position(), at + 500, 60);

        // A Range bound to the old ETag, answered with the whole new body, and nothing after.
        const QList<LoggedRequest> fetched = gets(id);
        ASSERT_EQ(fetched.size(), 2);
        EXPECT_TRUE(fetched[0].range.isEmpty());
        EXPECT_EQ(fetched[1].ifRange, server->etagOf(*server->library().find(id)));
        EXPECT_EQ(fetched[1].status, 200);
        session.close();
        server->clearLog();
    }
}

// Between two looks at the store another version may be stored from its start, past where the old
// one's readers are: a reader of the old version then reads nothing more rather than the new bytes.
TEST_F(ArrivingPlayTest, AReaderOfTheOldVersionReadsNothingOfTheNewOne) {
    auto e = item(QStringLiteral("S-1-1"));
    ADM& adm = ADM::instance();
    const QByteArray old(200'000, 'o'), replaced(300'000, 'n');
    ASSERT_TRUE(adm.restartRecording(e->uid(), 300'000, "\"old\""));
    ASSERT_TRUE(adm.appendRecording(e->uid(), data::Blob::copyOf(old.constData(), 100'000)));
    ArrivingRecording recording(e->uid());
    QSignalSpy restarted(&recording, &ArrivingRecording::restarted);
    const auto reader = recording.source()();
    auto readAt = [](data::ByteReader& r, qint64 offset, qint64 count) {
        QByteArray out(count, '\0');
        out.resize(static_cast<qsizetype>(r.readAt(static_cast<std::uint64_t>(offset),
                                                   reinterpret_cast<std::byte*>(out.data()),
                                                   static_cast<std::size_t>(count))));
        return out;
    };
    EXPECT_EQ(readAt(*reader, 0, 100'000), old.left(100'000));
    ASSERT_TRUE(adm.appendRecording(e->uid(), data::Blob::copyOf(old.constData() + 100'000, 100'000)));
    recording.refresh();
    ASSERT_EQ(recording.storedBytes(), 200'000);

    ASSERT_TRUE(adm.restartRecording(e->uid(), 300'000, "\"new\""));
    ASSERT_TRUE(adm.appendRecording(e->uid(), data::Blob::copyOf(replaced.constData(), replaced.size())));
    const QByteArray read = readAt(*reader, 100'000, 100'000);
    EXPECT_FALSE(read.contains('n')) << "the old version's reader read the new one's bytes";

    recording.refresh();
    EXPECT_EQ(restarted.count(), 1);
    EXPECT_EQ(readAt(*recording.source()(), 0, 300'000), replaced) << "a new reader reads the new version";
}
