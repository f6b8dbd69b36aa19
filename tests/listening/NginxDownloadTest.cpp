#include "listening/Downloader.h"

#include "platform/audio/AudioFixtures.h"
#include "support/NginxHost.h"
#include "support/StoredRecordings.h"
#include "support/TempCatalogue.h"

#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

// The download against a real web server: Debian's nginx serves the recording with its own ETag
// and its own answers to Range and If-Range, and the connection is cut in the middle of the body.

using namespace varelta;
using varelta::testing::NginxHost;

namespace {

// Per connection: the transfer lasts a few seconds, long enough for a piece to be stored before the
// drop and for most of the body to come after it.
constexpr qint64 RATE = 1'000'000;
constexpr int FRAMES = 25'000; // about 3.9 MB of the sample's frames

// The owner the play screen is: it starts again after every interruption.
struct Owner {
    Downloader& downloader;
    int interruptions = 0;
    qint64 storedAtFirstInterruption = -1;
    bool completed = false;
    QStringList failures;

    explicit Owner(Downloader& d) : downloader(d) {
        QObject::connect(&d, &Downloader::downloadInterrupted, [this] {
            // What was received is committed before the owner hears of the interruption.
            if (++interruptions == 1)
                storedAtFirstInterruption = ADM::instance().recordingState(downloader.item()->uid()).stored;
            downloader.load();
        });
        QObject::connect(&d, &Downloader::downloadComplete, [this] { completed = true; });
        QObject::connect(&d, &Downloader::downloadFailed, [this](const QString& text) { failures << text; });
    }
};

class NginxDownload : public ::testing::Test {
protected:
    void SetUp() override {
        if (NginxHost::binary().isEmpty())
            GTEST_SKIP() << "no nginx binary (Debian package nginx): the download against a real web server "
                            "is not tried";
        recording = varelta::testing::repeatedFrames(varelta::testing::cbrSample("S-1-1"), FRAMES);
        ASSERT_GT(recording.size(), 3'000'000);
        nginx = std::make_unique<NginxHost>(RATE);
        const QString error = nginx->start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        ADM::instance().setParamValue(ADM::DOWNLOAD_HOST, nginx->host().toStdString());
    }

    // A catalogue item whose recording nginx serves under `id`.
    std::shared_ptr<EmpThree> item(const QString& id, const QByteArray& bytes) {
        EXPECT_TRUE(nginx->serve(id, bytes));
        auto e = std::make_shared<EmpThree>();
        e->setType("S");
        e->setSeq(++items);
        e->setPart(1);
        e->setName(id.toStdString());
        e->setDownload(id.toStdString());
        varelta::testing::TempCatalogue::insert(e);
        return e;
    }
    // A downloader as the play screen makes one: the address from ADM, the item as stored.
    std::unique_ptr<Downloader> downloaderFor(const std::string& uid) {
        auto stored = ADM::instance().getEmpThree(uid);
        EXPECT_TRUE(stored);
        const QString url = ADM::instance().downloadUrl(stored->download());
        EXPECT_TRUE(url.startsWith(nginx->host() + "/uc?")) << url.toStdString();
        auto d = std::make_unique<Downloader>(url, nginx->host());
        d->setItem(stored);
        d->setRetryDelays(50, 400);
        return d;
    }
    static qint64 stored(const std::string& uid) { return ADM::instance().recordingState(uid).stored; }
    // The requests nginx logged for one id, in order.
    QList<NginxHost::Request> requestsFor(const QString& id) const {
        QList<NginxHost::Request> list;
        for (const auto& r : nginx->requests())
            if (r.uri == "/uc?export=download&id=" + id.toStdString())
                list << r;
        return list;
    }
    static bool waitFor(const std::function<bool()>& done, int ms) { return QTest::qWaitFor(done, ms); }

    varelta::testing::TempCatalogue catalogue;
    std::unique_ptr<NginxHost> nginx;
    QByteArray recording;
    int items = 0;
};

enum class Drop { WorkerKilled, ServerRestarted, DownloaderReplaced };

} // namespace

// However the transfer is cut, the next request asks nginx for exactly the bytes not yet stored,
// bound to nginx's ETag, and gets them as a 206; the stored recording is the file.
TEST_F(NginxDownload, ACutTransferResumesWithARangeOnNginxsETagAndEndsByteForByte) {
    struct Case {
        const char* name;
        Drop drop;
    };
    const std::vector<Case> cases = {
        {"the worker is killed mid-body", Drop::WorkerKilled},
        {"nginx is stopped mid-body and started again", Drop::ServerRestarted},
        {"the downloader is let go mid-body and a new one takes the item up", Drop::DownloaderReplaced},
    };
    static const QRegularExpression strongETag(QStringLiteral("^\"[0-9a-f]+-[0-9a-f]+\"$"));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("drop-%1").arg(i);
        const std::string uid = item(id, recording)->uid();
        auto downloader = downloaderFor(uid);
        auto owner = std::make_unique<Owner>(*downloader);
        downloader->load();
        ASSERT_TRUE(waitFor([&] { return stored(uid) > 0 || owner->completed; }, 10000)) << "nothing stored";
        ASSERT_FALSE(owner->completed) << "done before the drop";

        qint64 storedAtDrop = -1;
        switch (c.drop) {
        case Drop::WorkerKilled:
            ASSERT_TRUE(nginx->killWorkers()) << "no worker found";
            ASSERT_TRUE(waitFor([&] { return owner->interruptions > 0; }, 10000))
                << "the cut was not noticed";
            storedAtDrop = owner->storedAtFirstInterruption;
            break;
        case Drop::ServerRestarted: {
            nginx->stop();
            ASSERT_TRUE(waitFor([&] { return owner->interruptions > 0; }, 10000))
                << "the cut was not noticed";
            storedAtDrop = owner->storedAtFirstInterruption;
            // A few restarts meet a closed port before the server is back.
            QTest::qWait(300);
            const QString error = nginx->start();
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
            break;
        }
        case Drop::DownloaderReplaced:
            downloader->unload();
            owner.reset();
            downloader.reset();
            storedAtDrop = stored(uid);
            downloader = downloaderFor(uid);
            owner = std::make_unique<Owner>(*downloader);
            downloader->load();
            break;
        }
        ASSERT_GT(storedAtDrop, 0);
        ASSERT_LT(storedAtDrop, recording.size()) << "the drop did not land mid-body";

        ASSERT_TRUE(waitFor([&] { return owner->completed || !owner->failures.isEmpty(); }, 30000))
            << "never completed\n"
            << nginx->errorLog().toStdString();
        EXPECT_TRUE(owner->failures.isEmpty()) << owner->failures.join(" / ").toStdString();
        const QByteArray bytes = varelta::testing::storedRecording(uid);
        EXPECT_EQ(bytes.size(), recording.size());
        EXPECT_TRUE(bytes == recording) << "byte for byte";
        EXPECT_TRUE(ADM::instance().getEmpThree(uid)->hasFile()) << "marked as downloaded";

        QList<NginxHost::Request> resumed;
        for (const auto& r : requestsFor(id)) {
            if (r.range.empty())
                EXPECT_EQ(r.status, 200) << "a whole answer";
            else
                resumed << r;
        }
        ASSERT_EQ(resumed.size(), 1) << "one drop, one request for the rest";
        const NginxHost::Request& rest = resumed.first();
        // The last 64 KB stored are asked for again, to be compared.
        const qint64 from = std::max<qint64>(0, storedAtDrop - 65536);
        EXPECT_EQ(rest.range, "bytes=" + std::to_string(from) + "-") << "from what was stored";
        EXPECT_TRUE(strongETag.match(QString::fromStdString(rest.etag)).hasMatch()) << rest.etag;
        EXPECT_EQ(rest.ifRange, rest.etag) << "bound to nginx's own ETag";
        EXPECT_EQ(rest.status, 206);
        EXPECT_EQ(rest.bodyBytes, recording.size() - from);
        EXPECT_EQ(rest.contentRange, "bytes " + std::to_string(from) + "-" +
                                         std::to_string(recording.size() - 1) + "/" +
                                         std::to_string(recording.size()));
        downloader->unload();
        if (HasFailure())
            return;
    }
}

// Replaced on the server between the drop and the resume, the file has another ETag: nginx answers
// the If-Range request with the whole new file, and only that is stored.
TEST_F(NginxDownload, AFileReplacedBeforeTheResumeIsStoredWholeFromItsNewVersion) {
    const QString id = QStringLiteral("replaced");
    const std::string uid = item(id, recording)->uid();
    auto downloader = downloaderFor(uid);
    downloader->load();
    ASSERT_TRUE(waitFor([&] { return stored(uid) > 0; }, 10000)) << "nothing stored";
    downloader->unload();
    downloader.reset();
    const RecordingStore::State before = ADM::instance().recordingState(uid);
    ASSERT_GT(before.stored, 0);
    ASSERT_LT(before.stored, recording.size());

    // Another size, so another ETag even within the same second.
    const QByteArray replacement =
        varelta::testing::repeatedFrames(varelta::testing::cbrSample("S-7-2"), FRAMES / 2);
    ASSERT_NE(replacement.size(), recording.size());
    ASSERT_TRUE(nginx->serve(id, replacement));
    downloader = downloaderFor(uid);
    Owner owner(*downloader);
    downloader->load();
    ASSERT_TRUE(waitFor([&] { return owner.completed || !owner.failures.isEmpty(); }, 30000))
        << "never completed";
    EXPECT_TRUE(owner.failures.isEmpty()) << owner.failures.join(" / ").toStdString();
    EXPECT_EQ(owner.interruptions, 0);

    const QByteArray bytes = varelta::testing::storedRecording(uid);
    EXPECT_EQ(bytes.size(), replacement.size());
    EXPECT_TRUE(bytes == replacement) << "the new version, byte for byte, none of the old";
    EXPECT_TRUE(ADM::instance().getEmpThree(uid)->hasFile());

    // The let-go request may be logged after the next one: nginx notices the close only when it
    // writes again.
    QList<NginxHost::Request> whole, ranged;
    for (const auto& r : requestsFor(id))
        (r.range.empty() ? whole : ranged) << r;
    ASSERT_EQ(whole.size(), 1);
    ASSERT_EQ(ranged.size(), 1);
    const NginxHost::Request& first = whole.first();
    const NginxHost::Request& last = ranged.first();
    EXPECT_EQ(before.validator, first.etag) << "the ETag is what the resume is bound to";
    EXPECT_EQ(last.range, "bytes=" + std::to_string(std::max<std::int64_t>(0, before.stored - 65536)) + "-");
    EXPECT_EQ(last.ifRange, first.etag);
    EXPECT_EQ(last.status, 200) << "another version: the whole of it";
    EXPECT_NE(last.etag, first.etag);
    EXPECT_EQ(last.bodyBytes, replacement.size());
    EXPECT_EQ(ADM::instance().recordingState(uid).validator, last.etag);
    downloader->unload();
}

// Every byte was stored but the program ended before it marked the item: the Range asks only for
// the last stored bytes again, which nginx sends (206) and which match; the item ends with exactly
// the file, marked.
TEST_F(NginxDownload, EveryByteStoredButUnmarkedEndsWithTheFileMarked) {
    const QString id = QStringLiteral("unmarked");
    const std::string uid = item(id, recording)->uid();
    auto downloader = downloaderFor(uid);
    downloader->load();
    ASSERT_TRUE(waitFor([&] { return stored(uid) > 0; }, 10000)) << "nothing stored";
    downloader->unload();
    downloader.reset();
    // The last pieces committed, as a download does, and then no mark.
    const qint64 from = stored(uid);
    ASSERT_LT(from, recording.size());
    for (qint64 at = from; at < recording.size(); at += qint64(RecordingStore::PIECE_BYTES)) {
        const QByteArray piece = recording.mid(at, qint64(RecordingStore::PIECE_BYTES));
        ASSERT_TRUE(ADM::instance().appendRecording(
            uid, data::Blob::copyOf(piece.constData(), std::size_t(piece.size()))));
    }
    ASSERT_EQ(stored(uid), recording.size());
    ASSERT_FALSE(ADM::instance().getEmpThree(uid)->hasFile());

    downloader = downloaderFor(uid);
    Owner owner(*downloader);
    downloader->load();
    ASSERT_TRUE(waitFor([&] { return owner.completed || !owner.failures.isEmpty(); }, 30000))
        << "never completed";
    EXPECT_TRUE(owner.failures.isEmpty()) << owner.failures.join(" / ").toStdString();
    EXPECT_TRUE(varelta::testing::storedRecording(uid) == recording) << "byte for byte";
    EXPECT_TRUE(ADM::instance().getEmpThree(uid)->hasFile());

    // The first request of the run is for the last 64 KB stored, to compare them.
    const std::string after = "bytes=" + std::to_string(recording.size() - 65536) + "-";
    std::string log;
    std::optional<NginxHost::Request> asked;
    for (const auto& r : requestsFor(id)) {
        log += (r.range.empty() ? "whole" : r.range) + " -> " + std::to_string(r.status) + " " +
               r.contentRange + ", " + std::to_string(r.bodyBytes) + " bytes\n";
        if (r.range == after && !asked)
            asked = r;
    }
    ASSERT_TRUE(asked) << log;
    EXPECT_EQ(asked->status, 206) << log;
    EXPECT_EQ(asked->bodyBytes, 65536) << log;
    downloader->unload();
}
