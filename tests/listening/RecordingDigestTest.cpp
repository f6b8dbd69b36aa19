#include "listening/RecordingDigest.h"

#include "dataobj/entities/RecordingSources.h"
#include "listening/Downloader.h"

#include "support/RecordingHost.h"
#include "support/StoredRecordings.h"
#include "support/TempCatalogue.h"

#include <QCryptographicHash>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>

using namespace varelta;
using recordings::Recording;
using recordings::ServerFaults;

namespace {

QByteArray sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Bytes held in memory that count how many of them were read.
class CountingReader : public data::ByteReader {
public:
    explicit CountingReader(QByteArray bytes) : _bytes(std::move(bytes)) {}
    std::uint64_t size() const override { return std::uint64_t(_bytes.size()); }
    std::size_t readAt(std::uint64_t offset, std::byte* out, std::size_t count) override {
        if (offset >= size())
            return 0;
        const std::size_t n = std::min<std::size_t>(count, std::size_t(size() - offset));
        std::memcpy(out, _bytes.constData() + offset, n);
        read += qint64(n);
        return n;
    }
    qint64 read = 0;

private:
    QByteArray _bytes;
};

QByteArray patterned(qsizetype size) {
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7919) >> 3);
    return bytes;
}

} // namespace

TEST(RecordingDigest, PiecesThatFollowEachOtherGiveTheWholesSha256AndAnyOtherGivesNone) {
    const QByteArray body = patterned(300'000);
    struct Piece {
        const char* uid;
        qint64 offset;
        qint64 size;
    };
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        bool whole; // the sum is the body's
    };
    const std::vector<Case> cases = {
        {"in order", {{"a", 0, 100'000}, {"a", 100'000, 150'000}, {"a", 250'000, 50'000}}, true},
        {"a gap", {{"a", 0, 100'000}, {"a", 150'000, 150'000}}, false},
        {"an overlap", {{"a", 0, 100'000}, {"a", 90'000, 210'000}}, false},
        {"another recording's piece between",
         {{"a", 0, 100'000}, {"b", 100'000, 100'000}, {"a", 100'000, 200'000}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDigest digest;
        digest.restart("a");
        for (const Piece& p : c.pieces)
            digest.take(p.uid, p.offset, body.constData() + p.offset, p.size);
        const RecordingDigest::Sum sum = digest.sum();
        EXPECT_EQ(RecordingDigest::matches(sum, body.size(), sha256(body)), c.whole);
        EXPECT_EQ(sum.sha256.isEmpty(), !c.whole) << "no sum of bytes it did not follow";
    }
}

// The published SHA-256 values (FIPS 180-2's examples and the empty message), through one digest
// started again for each, as the piece writer does from one download to the next: each whole at once,
// then cut into pieces of a byte and of 13 bytes, and then read back from the store.
TEST(RecordingDigest, GivesThePublishedSha256sAcrossRestarts) {
    struct Case {
        const char* name;
        QByteArray message;
        QByteArray sha256;
    };
    const std::vector<Case> cases = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million a", QByteArray(1'000'000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    RecordingDigest digest;
    for (const qint64 piece : {qint64(0), qint64(1), qint64(13)}) {
        for (const Case& c : cases) {
            if (piece == 1 && c.message.size() > 1000)
                continue; // a million single-byte pieces say nothing the 13-byte ones do not
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            digest.restart("a");
            const qint64 step = piece ? piece : qMax<qint64>(1, c.message.size());
            for (qint64 at = 0; at < c.message.size(); at += step)
                digest.take("a", at, c.message.constData() + at, qMin(step, c.message.size() - at));
            const RecordingDigest::Sum sum = digest.sum();
            EXPECT_EQ(sum.length, c.message.size());
            EXPECT_EQ(sum.sha256.toStdString(), c.sha256.toStdString());
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", read from the store");
        CountingReader stored(c.message);
        // Another uid, so it reads what is stored instead of keeping what it covers.
        ASSERT_TRUE(digest.follow(c.name, c.message.size(), &stored));
        EXPECT_EQ(stored.read, c.message.size());
        EXPECT_EQ(digest.sum().sha256.toStdString(), c.sha256.toStdString());
    }
}

// After a start or a resume the stored start is read once; what follows is taken as it is stored.
TEST(RecordingDigest, TheStoredStartIsReadOnceAndWhatFollowsIsTakenAsStored) {
    const QByteArray body = patterned(2'500'000);
    CountingReader stored(body.left(1'200'000));
    RecordingDigest digest;
    ASSERT_TRUE(digest.follow("a", 1'200'000, &stored));
    EXPECT_EQ(stored.read, 1'200'000);
    ASSERT_TRUE(digest.follow("a", 1'200'000, &stored)) << "a second resume at the same end";
    EXPECT_EQ(stored.read, 1'200'000) << "nothing read again";
    digest.take("a", 1'200'000, body.constData() + 1'200'000, body.size() - 1'200'000);
    EXPECT_TRUE(RecordingDigest::matches(digest.sum(), body.size(), sha256(body)));

    // Another length stored than it covers (another writer's pieces): it reads them again.
    RecordingDigest other;
    other.restart("a");
    other.take("a", 0, body.constData(), 1000);
    CountingReader more(body.left(5000));
    ASSERT_TRUE(other.follow("a", 5000, &more));
    EXPECT_EQ(more.read, 5000);
    EXPECT_TRUE(RecordingDigest::matches(other.sum(), 5000, sha256(body.left(5000))));

    CountingReader cut(body.left(100));
    RecordingDigest unreadable;
    EXPECT_FALSE(unreadable.follow("a", 5000, &cut)) << "fewer bytes stored than said";
    EXPECT_TRUE(unreadable.sum().sha256.isEmpty());
}

namespace {

// Downloads through the recording server of an item whose length and SHA-256 the catalogue may know.
class DigestCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // More than one piece, so the digest spans pieces and a resume.
        server = varelta::testing::startRecordingServer(2'500'000);
        served = server->library().find("S-1-1");
        ASSERT_NE(served, nullptr);
        item = varelta::testing::TempCatalogue::item("S", 1, "S-1-1");
    }

    void know(qint64 length, const QByteArray& sha) {
        RecordingSources::set(ADM::SMan(), item->uid(), {length, sha.toStdString()});
    }
    void knowServed() { know(served->length, sha256(served->bytes())); }

    // Runs a download of S-1-1 to its end, restarting after each interruption as the play screen
    // does; the failure's text, empty when it completed.
    QString download() {
        Downloader downloader(server->urlFor("S-1-1"), server->address());
        downloader.setRetryDelays(10, 40);
        downloader.setStallTimeout(2000);
        downloader.setItem(item);
        bool complete = false;
        QString failure;
        QObject::connect(&downloader, &Downloader::downloadInterrupted, [&] { downloader.load(); });
        QObject::connect(&downloader, &Downloader::downloadComplete, [&] { complete = true; });
        QObject::connect(&downloader, &Downloader::downloadFailed,
                         [&](const QString& text) { failure = text; });
        downloader.load();
        EXPECT_TRUE(QTest::qWaitFor([&] { return complete || !failure.isEmpty(); }, 20000)) << "never ended";
        return failure;
    }

    // Pieces of the item in the file, with or without their head row.
    int pieces() const {
        const auto rows = varelta::testing::TempCatalogue::rows(
            "SELECT COUNT(*) AS n FROM recordingPiece WHERE et_id = '" + item->uid() + "'");
        return rows.empty() ? -1 : std::stoi(rows.front().substr(2));
    }

    void expectStoredWhole(const QByteArray& body) {
        EXPECT_TRUE(varelta::testing::storedRecording(item->uid()) == body) << "byte for byte";
        EXPECT_TRUE(ADM::instance().recordingState(item->uid()).complete);
        EXPECT_TRUE(ADM::instance().getEmpThree(item->uid())->hasFile());
    }
    void expectNothingKept() {
        EXPECT_EQ(ADM::instance().recordingState(item->uid()).stored, 0);
        EXPECT_FALSE(ADM::instance().getEmpThree(item->uid())->hasFile());
        EXPECT_TRUE(QTest::qWaitFor([&] { return pieces() == 0; }, 10000)) << pieces() << " pieces left";
    }

    varelta::testing::TempCatalogue catalogue;
    std::unique_ptr<recordings::RecordingServer> server;
    const Recording* served = nullptr;
    std::shared_ptr<EmpThree> item;
};

const QString REFUSED = QStringLiteral("The server did not send this recording.");

} // namespace

// The closing check compares the stored bytes with what the catalogue knows of the recording: a body
// of the right length with other bytes is refused and nothing of it stays; the right one, whole or
// continued after a cut, is kept; an item the catalogue knows nothing of is kept as it arrives.
TEST_F(DigestCheck, TheClosingCheckKeepsOnlyTheBytesTheCatalogueKnows) {
    struct Case {
        const char* name;
        bool known;
        qint64 lengthOff; // added to the known length
        ServerFaults faults;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"the right body", true, 0, {}, true},
        {"the right body, cut twice and continued", true, 0, {.dropAfter = 900'000, .times = 2}, true},
        {"one byte changed", true, 0, {.changedByteAt = 1'700'000}, false},
        {"the first byte changed, cut and continued",
         true,
         0,
         {.dropAfter = 1'100'000, .times = 1, .changedByteAt = 0},
         false},
        {"the right bytes, the catalogue knows a longer recording", true, 1, {}, false},
        {"one byte changed, the catalogue knows nothing", false, 0, {.changedByteAt = 1'700'000}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ADM::instance().resetEmpThree(item);
        ADM::SMan().createStatement("DELETE FROM recordingSource").execute();
        if (c.known)
            know(served->length + c.lengthOff, sha256(served->bytes()));
        server->setFaults(c.faults);
        QByteArray body = served->bytes();
        if (c.faults.changedByteAt >= 0)
            body[c.faults.changedByteAt] = char(~body[c.faults.changedByteAt]);

        const QString failure = download();
        if (c.kept) {
            EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
            expectStoredWhole(body);
        } else {
            EXPECT_EQ(failure.toStdString(), REFUSED.toStdString());
            expectNothingKept();
        }
    }
}

// A download continued by a later run (a new downloader, a new writer) hashes what the earlier run
// stored before it adds to it: the right start passes, a changed byte far before the part asked
// again (which the resume's own comparison cannot see) is refused at the end.
TEST_F(DigestCheck, ADownloadContinuedByALaterRunHashesWhatTheEarlierOneStored) {
    const QByteArray body = served->bytes();
    QByteArray changedEarly = body.left(1'300'000);
    changedEarly[1000] = char(~changedEarly[1000]);
    struct Case {
        const char* name;
        QByteArray stored; // by the earlier run, under S-1-1's length and ETag, not complete
        bool kept;
    };
    const std::vector<Case> cases = {
        {"the recording's start", body.left(1'300'000), true},
        {"a byte changed long before the stored end", changedEarly, false},
    };
    knowServed();
    ADM& adm = ADM::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        adm.resetEmpThree(item);
        ASSERT_TRUE(adm.restartRecording(item->uid(), served->length, served->etag.toStdString()));
        for (qsizetype at = 0; at < c.stored.size(); at += qsizetype(RecordingStore::PIECE_BYTES)) {
            const qsizetype n = qMin<qsizetype>(qsizetype(RecordingStore::PIECE_BYTES), c.stored.size() - at);
            ASSERT_TRUE(adm.appendRecording(item->uid(),
                                            data::Blob::copyOf(c.stored.constData() + at, std::size_t(n))));
        }
        server->clearLog();
        server->setFaults({});
        const QString failure = download();
        bool continued = false;
        for (const auto& r : server->requests())
            continued = continued || (r.method == "GET" && r.status == 206);
        EXPECT_TRUE(continued) << "went on from the stored end";
        if (c.kept) {
            EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
            expectStoredWhole(body);
        } else {
            EXPECT_EQ(failure.toStdString(), REFUSED.toStdString());
            expectNothingKept();
        }
    }
}
