// The loopback recording server, asked by hand over a socket so every header is under the test's
// control.
#include "CatalogueSource.h"
#include "Mp3Frames.h"
#include "support/RecordingHost.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <mpg123.h>

using namespace varelta;
using namespace varelta::recordings;

namespace {

// What ask() could read of one answer. The defaults stay when no whole header block arrived, so
// status 0 means that nothing was parsed.
struct Response {
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    // Set when the socket was found unconnected, which lets the fault tests tell a dropped
    // connection from a stalled one.
    bool closed = false;
};

// Sends raw request text and reads the answer: until the server closes, until Content-Length bytes of
// body have come, or for at most `waitMs`. The server runs on this thread: the client never blocks.
Response ask(quint16 port, const QByteArray& request, int waitMs = 5000) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(request);
    QByteArray raw;
    Response r;
    // Both stay -1 until known: headEnd is the offset of the blank line after the headers, length
    // the announced body size. Without a length only a close or the time limit ends the wait.
    qsizetype headEnd = -1;
    qint64 length = -1;
    // A HEAD answer announces a length but carries no body, so waiting for that many bytes would
    // run into the time limit.
    const bool head = request.startsWith("HEAD");
    // qWaitFor calls this repeatedly and runs the event loop in between, which is when the server
    // gets to answer. The raw bytes add up over the calls, while the headers are parsed once, when
    // the blank line first shows.
    auto done = [&] {
        raw += socket.readAll();
        if (headEnd < 0 && (headEnd = raw.indexOf("\r\n\r\n")) >= 0) {
            // Splitting at the line feed leaves a carriage return on each line. The status is the
            // second word, so "HTTP/1.1 206 Partial Content" gives 206, and a line without a
            // second word gives 0.
            const auto lines = raw.left(headEnd).split('\n');
            r.status = lines.value(0).split(' ').value(1).toInt();
            // The status line is skipped. Names are lowered so a lookup does not depend on the
            // server's spelling, and trimming also removes the carriage return.
            for (const auto& line : lines.mid(1)) {
                const auto colon = line.indexOf(':');
                r.headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
            }
            if (r.headers.contains("content-length"))
                length = r.headers["content-length"].toLongLong();
        }
        // The bytes were read above first, so those that came just before the close are not lost.
        if (socket.state() == QAbstractSocket::UnconnectedState) {
            r.closed = true;
            return true;
        }
        if (headEnd >= 0 && head)
            return true;
        // The 4 is the blank line itself: with headEnd 120 and length 10 the answer is complete at
        // 134 bytes. An answer marked "Connection: close" is read until the close even beyond its
        // length, so a body longer than announced is seen whole.
        return headEnd >= 0 && length >= 0 && raw.size() - headEnd - 4 >= length &&
               r.headers.value("connection") != "close";
    };
    (void)QTest::qWaitFor(done, waitMs);
    // After a timeout this is the part that came so far, which the stall and bandwidth checks
    // compare.
    if (headEnd >= 0)
        r.body = raw.mid(headEnd + 4);
    return r;
}

// The extra text must be whole header lines, each with its own line end, because the blank line
// that ends the request follows directly. The id goes in as it is, so a test can pass percent
// escapes.
QByteArray get(const QString& id, const QByteArray& extra = {}) {
    return "GET /uc?export=download&id=" + id.toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

// Decodes MP3 bytes; the number of samples per channel, or -1 when the decoder fails.
qint64 decodedSamples(const QByteArray& mp3) {
    mpg123_init();
    int err = MPG123_OK;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // In feed mode the decoder cannot know that the input is complete: it asks for more at the
    // end, which is why MPG123_NEED_MORE counts as success below.
    mpg123_open_feed(h);
    mpg123_feed(h, reinterpret_cast<const unsigned char*>(mp3.constData()), mp3.size());
    qint64 bytes = 0;
    int channels = 1, encoding = 0;
    long rate = 0;
    unsigned char buf[32768];
    int rc = MPG123_OK;
    // MPG123_NEW_FORMAT comes before the first samples and is no end: it tells the channels and
    // encoding needed to turn bytes into samples. Whatever else is not MPG123_OK ends the loop.
    for (;;) {
        size_t got = 0;
        rc = mpg123_read(h, buf, sizeof buf, &got);
        // Added before the result is looked at, since the call that ends the loop may still have
        // delivered bytes.
        bytes += qint64(got);
        if (rc == MPG123_NEW_FORMAT)
            mpg123_getformat(h, &rate, &channels, &encoding);
        else if (rc != MPG123_OK)
            break;
    }
    const int width = encoding ? mpg123_encsize(encoding) : 2;
    mpg123_delete(h);
    if (rc != MPG123_NEED_MORE && rc != MPG123_DONE)
        return -1;
    // With 16-bit stereo a sample takes 2 * 2 bytes, so 4608 decoded bytes are 1152 samples per
    // channel.
    return bytes / (width * channels);
}

// SetUp runs before each test, so faults, revision and log entries left by one test do not reach
// the next.
class RecordingServerTest : public ::testing::Test {
protected:
    void SetUp() override { server = varelta::testing::startRecordingServer(); }
    std::unique_ptr<RecordingServer> server;
    quint16 port() const { return server->port(); }
};

} // namespace

TEST_F(RecordingServerTest, ServesEveryCatalogueIdWithItsLengthAndValidator) {
    const QStringList ids = server->library().ids();
    ASSERT_GT(ids.size(), 800);
    // Starting values that the first recording replaces, so both ends come from real lengths.
    qint64 shortest = std::numeric_limits<qint64>::max(), longest = 0;
    for (const QString& id : ids) {
        const Recording* r = server->library().find(id);
        ASSERT_NE(r, nullptr) << id.toStdString();
        shortest = qMin(shortest, r->length);
        longest = qMax(longest, r->length);
    }
    EXPECT_GT(longest, 4 * shortest) << "the lengths vary with the item";
    EXPECT_GT(server->library().find("S-9-1")->seconds, 60.0) << "some recordings are minutes long";

    // Three ids go over the socket; the others are checked in the library alone, by the loop
    // above.
    for (const QString& id : {ids.first(), ids.at(ids.size() / 2), ids.last()}) {
        const Recording* r = server->library().find(id);
        ASSERT_NE(r, nullptr);
        const Response head = ask(port(), "HEAD /uc?export=download&id=" + id.toLatin1() + " HTTP/1.1\r\n\r\n");
        EXPECT_EQ(head.status, 200) << id.toStdString();
        EXPECT_EQ(head.headers.value("content-length").toLongLong(), r->length) << id.toStdString();
        EXPECT_EQ(head.headers.value("etag"), r->etag) << id.toStdString();
        EXPECT_EQ(head.headers.value("accept-ranges"), "bytes");
        EXPECT_TRUE(head.body.isEmpty());
    }
}

// The length and SHA-256 in the catalogue source are those of the bodies served, so a change of the
// samples or of how the server makes its recordings shows here until the source is filled again.
TEST_F(RecordingServerTest, TheCatalogueSourceKnowsTheLengthAndSha256OfWhatItServes) {
    const auto items = varelta::catalogue::readCatalogueFile(VARELTA_SOURCE_DIR "/src/dataobj/catalogue.csv");
    const QStringList ids = server->library().ids();
    QStringList asked{ids.first(), ids.at(ids.size() / 2), ids.last(), "S-1-1", "S-7-2", "L-1-1", "Y-1-1"};
    asked.removeDuplicates();
    for (const auto& item : items) {
        if (!asked.contains(QString::fromStdString(item.download)))
            continue;
        SCOPED_TRACE(item.download);
        const Response full = ask(port(), get(QString::fromStdString(item.download)));
        ASSERT_EQ(full.status, 200);
        EXPECT_EQ(full.body.size(), item.length);
        EXPECT_EQ(QCryptographicHash::hash(full.body, QCryptographicHash::Sha256).toHex().toStdString(),
                  item.sha256);
        asked.removeOne(QString::fromStdString(item.download));
    }
    EXPECT_TRUE(asked.isEmpty()) << asked.join(' ').toStdString();
}

// Decodes one block of sample frames as the unit, then expects the served body to be whole copies
// of that block and to decode to that many times its samples.
TEST_F(RecordingServerTest, ARecordingIsTheSampleFramesRepeatedAndDecodesWhole) {
    QFile sampleFile(QStringLiteral(VARELTA_SOURCE_DIR "/src/dataobj/samples/S-7-2.mp3"));
    ASSERT_TRUE(sampleFile.open(QIODevice::ReadOnly));
    const Mp3Frames frames = Mp3Frames::parse(sampleFile.readAll());
    ASSERT_GT(frames.frames, 10);
    const qint64 blockSamples = decodedSamples(frames.bytes);
    ASSERT_GT(blockSamples, 0);

    const Recording* r = server->library().find("S-7-2");
    ASSERT_NE(r, nullptr);
    const Response full = ask(port(), get("S-7-2"));
    ASSERT_EQ(full.status, 200);
    ASSERT_EQ(full.body.size(), r->length);
    EXPECT_EQ(full.body, r->bytes());
    // Exact only because the next line finds no remainder: a block of 1000 bytes and a length of
    // 5000 give 5 repeats.
    const qint64 repeats = r->length / frames.bytes.size();
    EXPECT_EQ(r->length % frames.bytes.size(), 0) << "whole frames only";
    EXPECT_TRUE(full.body.startsWith(frames.bytes));
    // The encoder's frame of stream information is left out, or the decoder would stop at the old length.
    EXPECT_EQ(decodedSamples(full.body), repeats * blockSamples);
}

TEST_F(RecordingServerTest, ByteRangesAndIfRange) {
    const Recording* r = server->library().find("L-1-1");
    ASSERT_NE(r, nullptr);
    const QByteArray all = r->bytes();
    const qint64 n = r->length;
    const QByteArray etag = r->etag;
    struct Case {
        const char* name;
        QByteArray headers;
        int status;
        // The count is also the Content-Length expected; -1 skips both checks, for the 416
        // answers.
        qint64 first, count; // the body expected
        QByteArray contentRange;
    };
    const QByteArray N = QByteArray::number(n);
    const std::vector<Case> cases = {
        {"a middle range", "Range: bytes=100-199\r\n", 206, 100, 100, "bytes 100-199/" + N},
        {"from an offset on", "Range: bytes=" + QByteArray::number(n - 10) + "-\r\n", 206, n - 10, 10,
         "bytes " + QByteArray::number(n - 10) + "-" + QByteArray::number(n - 1) + "/" + N},
        {"the last bytes", "Range: bytes=-50\r\n", 206, n - 50, 50,
         "bytes " + QByteArray::number(n - 50) + "-" + QByteArray::number(n - 1) + "/" + N},
        {"an end past the length", "Range: bytes=10-99999999\r\n", 206, 10, n - 10,
         "bytes 10-" + QByteArray::number(n - 1) + "/" + N},
        {"If-Range of the same version", "Range: bytes=5-\r\nIf-Range: " + etag + "\r\n", 206, 5, n - 5,
         "bytes 5-" + QByteArray::number(n - 1) + "/" + N},
        {"If-Range of another version", "Range: bytes=5-\r\nIf-Range: \"other\"\r\n", 200, 0, n, {}},
        {"If-Range with a date", "Range: bytes=5-\r\nIf-Range: Wed, 21 Oct 2015 07:28:00 GMT\r\n", 200, 0, n, {}},
        {"several ranges", "Range: bytes=0-1,5-6\r\n", 200, 0, n, {}},
        {"another unit", "Range: items=0-1\r\n", 200, 0, n, {}},
        {"a reversed range", "Range: bytes=9-3\r\n", 200, 0, n, {}},
        {"starting at the length", "Range: bytes=" + N + "-\r\n", 416, 0, -1, "bytes */" + N},
        {"an empty suffix", "Range: bytes=-0\r\n", 416, 0, -1, "bytes */" + N},
    };
    for (const auto& c : cases) {
        const Response res = ask(port(), get("L-1-1", c.headers));
        EXPECT_EQ(res.status, c.status) << c.name;
        EXPECT_EQ(res.headers.value("content-range"), c.contentRange) << c.name;
        if (c.count >= 0) {
            EXPECT_EQ(res.headers.value("content-length").toLongLong(), c.count) << c.name;
            // Compared inside EXPECT_TRUE, so a failure does not print two whole recordings.
            EXPECT_TRUE(res.body == all.mid(c.first, c.count)) << c.name;
        }
    }
}

TEST_F(RecordingServerTest, UnknownAddressesAndMethods) {
    struct Case {
        const char* name;
        QByteArray request;
        int status;
    };
    // Apart from the last two, each request must miss the catalogue. In the escaped one %26 and
    // %3D stand for & and =, so the id asked for is "S-1-1&export=view" and must not be cut down
    // to S-1-1. The POST names a good address, so its 405 comes from the method alone.
    const std::vector<Case> cases = {
        {"unknown id", get("S-999-1"), 404},
        {"no id", "GET /uc?export=download HTTP/1.1\r\n\r\n", 404},
        {"not a download", "GET /uc?export=view&id=S-1-1 HTTP/1.1\r\n\r\n", 404},
        {"another path", "GET /S-1-1 HTTP/1.1\r\n\r\n", 404},
        {"an id with more query", get("S-1-1%26export%3Dview"), 404},
        {"a write", "POST /uc?export=download&id=S-1-1 HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 405},
        {"not HTTP", "HELLO\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        const Response res = ask(port(), c.request);
        EXPECT_EQ(res.status, c.status) << c.name;
        // An error must not be labelled as sound, or a client could store its text as a recording.
        EXPECT_FALSE(res.headers.value("content-type").startsWith("audio")) << c.name;
    }
    ASSERT_FALSE(server->requests().isEmpty());
    // The log keeps the order of arrival, so its first entry is the unknown id.
    EXPECT_EQ(server->requests().first().status, 404);
}

TEST_F(RecordingServerTest, AnswersRequestsOneAfterAnotherOnOneConnection) {
    const Recording* r = server->library().find("Y-1-1");
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port());
    // Two requests at once: the second waits for the first answer's body.
    socket.write(get("Y-1-1", "Range: bytes=0-9\r\n") + get("Y-1-1", "Range: bytes=10-19\r\n"));
    QByteArray raw;
    // Bytes 10 to 19 of the recording, the whole body of the second answer.
    const QByteArray second = r->bytes().mid(10, 10);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            raw += socket.readAll();
            // Two 206 status lines with the second range at the very end show that both answers
            // came, in the order asked.
            return raw.count("HTTP/1.1 206") == 2 && raw.endsWith(second);
        },
        5000))
        << raw.toStdString();
    // The server must not hang up after an answer, or a client could not send its next request on
    // the same connection.
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(server->requests().size(), 2);
}

// Tries the switches one after another. Each setFaults() call hands over a complete set, so a
// switch it does not name is back at its default.
TEST_F(RecordingServerTest, FaultSwitches) {
    const Recording* r = server->library().find("S-1-1");
    const QByteArray all = r->bytes();
    // The cuts and bounds below go up to 100000 bytes and mean something only for a longer
    // recording.
    ASSERT_GT(r->length, 200000);

    // An error status for the first request only.
    server->setFaults({.status = 503, .times = 1});
    EXPECT_EQ(ask(port(), get("S-1-1")).status, 503);
    // The single faulty answer is used up, so this request is served in full without another
    // setFaults() call.
    EXPECT_EQ(ask(port(), get("S-1-1")).body, all);

    // A drop after N bytes, also in a range.
    server->setFaults({.dropAfter = 1000});
    Response res = ask(port(), get("S-1-1"));
    // The full length is still announced, which is how a client can tell that the body was cut.
    EXPECT_EQ(res.headers.value("content-length").toLongLong(), r->length);
    EXPECT_TRUE(res.closed);
    EXPECT_EQ(res.body, all.left(1000));
    res = ask(port(), get("S-1-1", "Range: bytes=5000-\r\n"));
    EXPECT_EQ(res.status, 206);
    // The drop counts the bytes sent in this answer and not the position in the recording: bytes
    // 5000 to 5999 arrive.
    EXPECT_EQ(res.body, all.mid(5000, 1000));

    // A stall: the connection stays open and nothing more comes.
    server->setFaults({.stallAfter = 700});
    // A stalled answer never completes, so ask() always uses up its whole wait here; one second
    // replaces the default five.
    res = ask(port(), get("S-1-1"), 1000);
    EXPECT_FALSE(res.closed);
    EXPECT_EQ(res.body, all.left(700));

    // No length: the end of the connection ends the body.
    server->setFaults({.noLength = true});
    res = ask(port(), get("S-1-1"));
    EXPECT_FALSE(res.headers.contains("content-length"));
    EXPECT_TRUE(res.closed);
    EXPECT_EQ(res.body, all);

    // A wrong length in both directions; the body is the recording all the same.
    for (const qint64 delta : {qint64(1000), qint64(-1000)}) {
        // With +1000 the body ends 1000 bytes before the announced length, with -1000 it runs 1000
        // bytes past it. In both cases the close marks the real end.
        server->setFaults({.lengthDelta = delta});
        res = ask(port(), get("S-1-1"));
        EXPECT_EQ(res.headers.value("content-length").toLongLong(), r->length + delta) << delta;
        EXPECT_TRUE(res.closed) << delta;
        EXPECT_EQ(res.body, all) << delta;
    }

    // A bandwidth limit: at 100 kB/s a quarter second brings far less than the whole.
    server->setFaults({.bytesPerSecond = 100000});
    // A quarter of a second at this rate is about 25000 bytes; the bound of 100000 leaves room for
    // late timers and bursts.
    res = ask(port(), get("S-1-1"), 250);
    EXPECT_EQ(res.status, 200);
    EXPECT_LT(res.body.size(), 100000);
    EXPECT_TRUE(all.startsWith(res.body));

    server->setFaults({});
    EXPECT_EQ(ask(port(), get("S-1-1")).body, all);
}

TEST_F(RecordingServerTest, FaultSwitchesForTheDownloadsOwnChecks) {
    const Recording* r = server->library().find("S-1-1");
    const QByteArray all = r->bytes();

    // An endless body: no length, the recording and on past its end, until the cap closes it.
    const qint64 cap = r->length * 2 + 12345;
    server->setFaults({.endlessBytes = cap});
    Response res = ask(port(), get("S-1-1"), 20000);
    EXPECT_EQ(res.status, 200);
    EXPECT_FALSE(res.headers.contains("content-length"));
    EXPECT_TRUE(res.closed) << "the cap ends it";
    ASSERT_EQ(res.body.size(), cap);
    EXPECT_TRUE(res.body.startsWith(all));
    EXPECT_EQ(res.body.mid(r->length, r->length), all) << "then the recording again";
    // A client that stops reading and closes ends it earlier.
    {
        server->setFaults({.endlessBytes = qint64(1) << 40});
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port());
        socket.write(get("S-1-1"));
        QByteArray raw;
        ASSERT_TRUE(QTest::qWaitFor([&] { raw += socket.readAll(); return raw.size() > 3 * r->length; }, 20000));
        socket.abort();
        QTest::qWait(50);
    }

    // A lying validator on a part: 206 for the range asked, named as another version.
    server->setFaults({.lyingEtag = true});
    res = ask(port(), get("S-1-1", "Range: bytes=100-\r\nIf-Range: " + r->etag + "\r\n"));
    EXPECT_EQ(res.status, 206);
    EXPECT_NE(res.headers.value("etag"), r->etag);
    EXPECT_FALSE(res.headers.value("etag").isEmpty());
    EXPECT_EQ(res.body, all.mid(100));
    res = ask(port(), get("S-1-1", "Range: bytes=100-\r\nIf-Range: \"another\"\r\n"));
    EXPECT_EQ(res.status, 206) << "If-Range is ignored";
    EXPECT_EQ(res.body, all.mid(100));
    res = ask(port(), get("S-1-1"));
    EXPECT_EQ(res.status, 200) << "without a Range the whole recording, under its own name";
    EXPECT_EQ(res.headers.value("etag"), r->etag);

    // A web page where the recording should be.
    server->setFaults({.htmlPage = true});
    res = ask(port(), get("S-1-1"));
    EXPECT_EQ(res.status, 200);
    EXPECT_TRUE(res.headers.value("content-type").startsWith("text/html"));
    EXPECT_TRUE(res.body.startsWith("<!DOCTYPE html>"));
    EXPECT_EQ(res.headers.value("content-length").toLongLong(), res.body.size());

    // A redirect to the very address asked, for the first `times` requests; the next gets the recording.
    server->setFaults({.times = 2, .redirectToSelf = true});
    for (int turn = 0; turn < 2; ++turn) {
        res = ask(port(), get("S-1-1"));
        EXPECT_EQ(res.status, 302) << turn;
        EXPECT_EQ(res.headers.value("location"), "/uc?export=download&id=S-1-1") << turn;
    }
    EXPECT_EQ(ask(port(), get("S-1-1")).body, all);

    // A status with Retry-After, in seconds or as a date; final answers for a known id.
    struct Case {
        int status;
        QByteArray retryAfter;
    };
    const Case cases[] = {{503, "120"}, {503, "Wed, 21 Oct 2026 07:28:00 GMT"}, {429, "5"}, {404, {}}, {410, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        server->setFaults({.status = c.status, .retryAfter = c.retryAfter});
        res = ask(port(), get("S-1-1"));
        EXPECT_EQ(res.status, c.status);
        EXPECT_EQ(res.headers.value("retry-after"), c.retryAfter);
        EXPECT_EQ(res.headers.contains("retry-after"), !c.retryAfter.isEmpty());
        EXPECT_FALSE(res.headers.value("content-type").startsWith("audio"));
    }
    server->setFaults({});
    EXPECT_EQ(ask(port(), get("S-1-1")).body, all);
}

TEST_F(RecordingServerTest, TheLogHoldsEachRequestsRangeValidatorAndArrival) {
    server->clearLog();
    const QByteArray etag = server->library().find("S-1-1")->etag;
    ask(port(), get("S-1-1", "Range: bytes=10-19\r\nIf-Range: " + etag + "\r\n"));
    // The second request is sent only after this pause, so the two arrivals are at least 120 ms
    // apart.
    QTest::qWait(120);
    ask(port(), get("S-1-1"));
    // The first line is no HTTP request, yet the Range header after it must still reach the log.
    ask(port(), "HELLO\r\nRange: bytes=1-2\r\n\r\n");
    const QList<LoggedRequest> log = server->requests();
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0].range, "bytes=10-19");
    EXPECT_EQ(log[0].ifRange, etag);
    EXPECT_EQ(log[0].status, 206);
    EXPECT_TRUE(log[1].range.isEmpty());
    EXPECT_TRUE(log[1].ifRange.isEmpty());
    EXPECT_EQ(log[2].status, 400) << "a malformed request is logged too";
    EXPECT_EQ(log[2].range, "bytes=1-2");
    EXPECT_GE(log[1].arrivedMs - log[0].arrivedMs, 120) << "the spacing of the requests";
    EXPECT_GE(log[2].arrivedMs, log[1].arrivedMs);
    // Arrivals and elapsedMs() are on the same clock, so no logged arrival can lie after the
    // present reading.
    EXPECT_LE(log[2].arrivedMs, server->elapsedMs());
}

TEST_F(RecordingServerTest, ANewRevisionChangesEveryValidator) {
    const Recording* r = server->library().find("S-1-1");
    server->setRevision(2);
    const Response res = ask(port(), get("S-1-1", "Range: bytes=5-\r\nIf-Range: " + r->etag + "\r\n"));
    EXPECT_EQ(res.status, 200) << "the old validator no longer matches";
    // The recording's own etag is read after setRevision() and must still differ from the one
    // served: it stays as it was, and etagOf() gives the validator now in force.
    EXPECT_NE(res.headers.value("etag"), r->etag);
    EXPECT_EQ(res.headers.value("etag"), server->etagOf(*r));
}

TEST(RecordingLibrary, RefusesACatalogueItCannotServe) {
    QTemporaryDir dir;
    const QString samples = QStringLiteral(VARELTA_SOURCE_DIR "/src/dataobj/samples");
    // Returns the full path, so a case below can write its file and name it in one expression.
    auto write = [&](const char* name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return dir.filePath(name);
    };
    const QByteArray header = "type,seq,part,name,title,download\n";
    struct Case {
        const char* name;
        QString csv, samples;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"no catalogue", dir.filePath("missing.csv"), samples, "missing.csv: cannot be read"},
        {"an id used twice", write("twice.csv", header + "S,1,1,a,t,x\nS,2,1,b,t,x\n"), samples,
         "twice.csv:3: the download id \"x\" is already used on line 2"},
        {"no samples", write("ok.csv", header + "S,1,1,a,t,x\n"), dir.filePath("none"), "holds no sample"},
        {"a sample that is no MP3", write("one.csv", header + "S,1,1,a,t,x\n"),
         (QDir(dir.path()).mkdir("bad"), write("bad/S-1-1.mp3", "not sound at all"), dir.filePath("bad")),
         "S-1-1.mp3: holds no MPEG Layer III frames"},
    };
    for (const auto& c : cases) {
        try {
            RecordingLibrary::fromCatalogue(c.csv, c.samples);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const std::exception& e) {
            // Only a part of the message is compared, since the text around it may hold the
            // temporary directory's path.
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.name << ": " << e.what();
        }
    }
}
