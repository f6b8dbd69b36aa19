#include "listening/Downloader.h"

#include "support/RecordingHost.h"
#include "support/StoredRecordings.h"
#include "support/TempCatalogue.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace varelta;
using recordings::LoggedRequest;
using recordings::Recording;
using recordings::ServerFaults;

namespace {

// A resumed download asks again for this much of what it stored, to see that it still matches.
constexpr qint64 OVERLAP = 64 * 1024;

// A request as the test looks at it: the range asked, the status answered.
struct Asked {
    QByteArray range;
    int status = 0;
    bool operator==(const Asked&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Asked& a) {
    return out << '"' << a.range.toStdString() << "\" " << a.status;
}

class ResumeCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // Two recordings of about the same size made from different samples: past the first frames
        // (of silence, alike in both) their bytes differ, their lengths almost not.
        server = varelta::testing::startRecordingServer(1'500'000);
        first = server->library().find("S-1-1");
        other = server->library().find("Y-1-1");
        ASSERT_NE(first, nullptr);
        ASSERT_NE(other, nullptr);
        ASSERT_NE(first->bytes().mid(25'000, 5'000), other->bytes().mid(25'000, 5'000));
        item = varelta::testing::TempCatalogue::item("S", 1, "S-1-1");
    }

    // Runs the download of S-1-1 to its end, restarting after each interruption as the play
    // screen does; false when it failed or never ended.
    bool download() {
        Downloader downloader(server->urlFor("S-1-1"), server->address());
        downloader.setRetryDelays(10, 40);
        downloader.setStallTimeout(2000);
        downloader.setItem(item);
        bool complete = false;
        QString failure;
        QObject::connect(&downloader, &Downloader::downloadInterrupted, [&] { downloader.load(); });
        QObject::connect(&downloader, &Downloader::downloadComplete, [&] { complete = true; });
        QObject::connect(&downloader, &Downloader::downloadFailed, [&](const QString& text) { failure = text; });
        downloader.load();
        const bool ended = QTest::qWaitFor([&] { return complete || !failure.isEmpty(); }, 20000);
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        return ended && complete;
    }

    QList<Asked> asked() const {
        QList<Asked> list;
        for (const LoggedRequest& r : server->requests())
            if (r.method == "GET" && r.id == QLatin1String("S-1-1"))
                list << Asked{r.range, r.status};
        return list;
    }

    static QByteArray from(qint64 stored) { return "bytes=" + QByteArray::number(qMax<qint64>(0, stored - OVERLAP)) + "-"; }

    varelta::testing::TempCatalogue catalogue;
    std::unique_ptr<recordings::RecordingServer> server;
    const Recording* first = nullptr;
    const Recording* other = nullptr;
    std::shared_ptr<EmpThree> item;
};

} // namespace

// A body cut part way is continued with a request that starts a little before the stored end. When
// the host has meanwhile put another file under the same ETag, the bytes asked again differ from
// the stored ones: the download starts from zero, and the new file is stored whole, never the old
// one's start joined to the new one's rest.
TEST_F(ResumeCheck, AContinuedBodyIsComparedWithTheStoredEndAndAnotherOneStartsFromZero) {
    struct Case {
        const char* name;
        qint64 drop;     // bytes of the first answer
        bool swapped;    // from the drop on the host serves Y-1-1's bytes under S-1-1's ETag
    };
    const std::vector<Case> cases = {
        {"the same body, more stored than is asked again", 100'000, false},
        {"the same body, less stored than is asked again", 30'000, false},
        {"another body under the same ETag, more stored than is asked again", 100'000, true},
        {"another body under the same ETag, less stored than is asked again", 30'000, true},
        {"another body under the same ETag, many pieces stored", 1'200'000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ADM::instance().resetEmpThree(item);
        server->clearLog();
        server->setFaults({.dropAfter = c.drop, .times = 1, .sameEtagBody = c.swapped ? "Y-1-1" : ""});
        ASSERT_TRUE(download());

        const Recording* served = c.swapped ? other : first;
        const QByteArray stored = varelta::testing::storedRecording(item->uid());
        EXPECT_EQ(stored.size(), served->length);
        EXPECT_TRUE(stored == served->bytes()) << "byte for byte the body served last";
        const RecordingStore::State state = ADM::instance().recordingState(item->uid());
        EXPECT_TRUE(state.complete);
        EXPECT_EQ(state.stored, served->length);
        EXPECT_TRUE(ADM::instance().getEmpThree(item->uid())->hasFile());

        QList<Asked> expected{{"", 200}, {from(c.drop), 206}};
        if (c.swapped)
            expected << Asked{"", 200};
        EXPECT_EQ(asked(), expected);
        for (const LoggedRequest& r : server->requests())
            if (r.method == "GET" && !r.range.isEmpty()) {
                EXPECT_EQ(r.ifRange, first->etag) << "bound to the stored bytes' ETag";
            }
    }
}

// What an earlier run stored is compared too: the first request of a new run goes on only from
// stored bytes that are the server's.
TEST_F(ResumeCheck, BytesStoredByAnEarlierRunAreComparedBeforeAnyIsAdded) {
    const QByteArray body = first->bytes();
    QByteArray lastByteChanged = body;
    lastByteChanged[lastByteChanged.size() - 1] = char(lastByteChanged.back() ^ 0x5a);
    QByteArray middleByteChanged = body.left(400'000);
    middleByteChanged[400'000 - OVERLAP / 2] = char(middleByteChanged[400'000 - OVERLAP / 2] ^ 0x01);
    struct Case {
        const char* name;
        QByteArray stored; // under S-1-1's ETag and length, not marked complete
        QList<Asked> expected;
    };
    const std::vector<Case> cases = {
        {"the start of the recording", body.left(400'000), {{from(400'000), 206}}},
        {"every byte (the run ended before it marked it)", body, {{from(body.size()), 206}}},
        {"another recording's start", other->bytes().left(400'000), {{from(400'000), 206}, {"", 200}}},
        {"one byte changed in what is asked again", middleByteChanged, {{from(400'000), 206}, {"", 200}}},
        {"every byte, the last one changed", lastByteChanged, {{from(body.size()), 206}, {"", 200}}},
        {"a few bytes", body.left(1000), {{"bytes=0-", 206}}},
    };
    ADM& adm = ADM::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        adm.resetEmpThree(item);
        ASSERT_TRUE(adm.restartRecording(item->uid(), first->length, first->etag.toStdString()));
        for (qsizetype at = 0; at < c.stored.size(); at += qsizetype(RecordingStore::PIECE_BYTES)) {
            const qsizetype n = qMin<qsizetype>(qsizetype(RecordingStore::PIECE_BYTES), c.stored.size() - at);
            ASSERT_TRUE(adm.appendRecording(item->uid(), data::Blob::copyOf(c.stored.constData() + at, std::size_t(n))));
        }
        server->clearLog();
        server->setFaults({});
        ASSERT_TRUE(download());

        EXPECT_TRUE(varelta::testing::storedRecording(item->uid()) == body) << "byte for byte";
        EXPECT_TRUE(adm.recordingState(item->uid()).complete);
        EXPECT_TRUE(adm.getEmpThree(item->uid())->hasFile());
        EXPECT_EQ(asked(), c.expected);
    }
}

// A host that cuts every connection soon would leave little room for new bytes behind the ones
// asked again: after a connection that brought fewer new bytes than it asked again, the next asks
// for half as many, so each still gets on.
TEST_F(ResumeCheck, AfterAConnectionThatBroughtFewNewBytesTheNextAsksForFewerAgain) {
    struct Case {
        const char* name;
        ServerFaults faults;
        QList<Asked> expected;
    };
    const std::vector<Case> cases = {
        // 100 000 stored; then 34 464 new of 100 000; then 67 232 new after 32 768 asked again.
        {"cut after 100 000 bytes, three times",
         {.dropAfter = 100'000, .times = 3},
         {{"", 200}, {"bytes=34464-", 206}, {"bytes=101696-", 206}, {"bytes=168928-", 206}}},
        // 20 000 stored, all asked again and nothing new; then 10 000 asked again each time.
        {"cut after 20 000 bytes, four times",
         {.dropAfter = 20'000, .times = 4},
         {{"", 200}, {"bytes=0-", 206}, {"bytes=10000-", 206}, {"bytes=20000-", 206}, {"bytes=30000-", 206}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ADM::instance().resetEmpThree(item);
        server->clearLog();
        server->setFaults(c.faults);
        ASSERT_TRUE(download());
        EXPECT_TRUE(varelta::testing::storedRecording(item->uid()) == first->bytes()) << "byte for byte";
        EXPECT_EQ(asked(), c.expected);
    }
}

// A host that announces more bytes than every body holds: the first body ends short, and the part
// asked for next, the stored end again, shows by its Content-Range that every byte is stored.
TEST_F(ResumeCheck, ALengthLongerThanEveryBodyEndsWithThePartThatShowsEveryByteStored) {
    server->setFaults({.lengthDelta = 1000});
    ASSERT_TRUE(download());
    EXPECT_TRUE(varelta::testing::storedRecording(item->uid()) == first->bytes()) << "byte for byte";
    EXPECT_TRUE(ADM::instance().recordingState(item->uid()).complete);
    EXPECT_EQ(ADM::instance().recordingState(item->uid()).expected, first->length) << "the length the part names";
    // A close right behind a body may cost the tail Qt still buffered: more parts may come between.
    const QList<Asked> list = asked();
    ASSERT_GE(list.size(), 2);
    EXPECT_EQ(list.front(), (Asked{"", 200}));
    EXPECT_EQ(list.back(), (Asked{from(first->length), 206}));
    for (const Asked& a : list.mid(1))
        EXPECT_EQ(a.status, 206);
}
