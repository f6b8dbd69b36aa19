#include "views/DownloadAll.h"

#include "listening/DownloadQueue.h"
#include "platform/FileSystem.h"
#include "platform/network/SizeProbe.h"
#include "support/RecordingHost.h"
#include "support/StoredRecordings.h"
#include "support/TempCatalogue.h"
#include "ui/alert/AlertBox.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/ItemList.h"
#include "ui/utils/ByteSize.h"
#include "ui/utils/UIManager.h"
#include "views/PlayItemsView.h"
#include "views/RowStateIcon.h"
#include "views/SermonsView.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace varelta;
using namespace varelta::testing;

namespace {

// Members are destroyed in reverse order of declaration, so the owner widget and the queue go
// before the server and the catalogue that they work with.
class DownloadAllTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The body of every recording stalls: what is queued stays queued or running while the
        // test looks. HEAD answers carry no body and are not held up.
        host->setFaults({.stallAfter = 0});
        ADM::instance().setParamValue(ADM::DOWNLOAD_HOST, host->address().toStdString());
        setFreeMegabytes(5000);
        // The hook reads the member at each call, so a test changes the connection just by
        // assigning to network.
        DownloadAll::setInterfaceSource([this] { return QList<NetworkInterfaceInfo>{{network, true}}; });
        owner.resize(480, 800);
        owner.show();
    }
    // Both hooks are static and would outlast the fixture, and the interface source captures this,
    // so they have to be taken out before the fixture is destroyed.
    void TearDown() override {
        FileSystem::setSpaceProbe({});
        DownloadAll::setInterfaceSource({});
    }
    static void setFreeMegabytes(double mb) {
        FileSystem::setSpaceProbe([mb](const QString& path) -> std::optional<FileSystem::Space> {
            // Answers for this one folder name and gives nullopt for other paths. cleanPath
            // removes a trailing slash, with which fileName would be empty and the name would not
            // match.
            if (QFileInfo(QDir::cleanPath(path)).fileName() != QLatin1String("com.orbekin.vr"))
                return std::nullopt;
            // Total bytes first, then free bytes. One megabyte is 1048576 here, so 49 becomes
            // 51380224 free.
            return FileSystem::Space{qint64(100000) * 1048576, qint64(mb * 1048576)};
        });
    }
    // Makes a catalogue item. An empty download id stands for an item that is listed but has
    // nothing to fetch yet.
    std::shared_ptr<EmpThree> item(int seq, const std::string& download) {
        auto e = std::make_shared<EmpThree>();
        e->setType("S");
        e->setSeq(seq);
        e->setPart(1);
        e->setName("Sermon " + std::to_string(seq));
        e->setDownload(download);
        TempCatalogue::insert(e);
        return e;
    }
    // The length the server itself holds for a recording. The id has to be in its library, as the
    // result is dereferenced.
    qint64 lengthOf(const char* id) const { return host->library().find(id)->length; }
    // Waits for the next question or message of the run and answers it.
    AlertBox* waitForAlert(DownloadAll* run) {
        // The guarded pointer turns null if the run is destroyed while the wait turns the event
        // loop. The condition then stays false and the result is null, with no access to the
        // destroyed run.
        QPointer<DownloadAll> alive(run);
        if (!QTest::qWaitFor([&] { return alive && alive->alert() && alive->alert()->isOpen(); }, 10000))
            return nullptr;
        return alive->alert();
    }
    // Can be given the result of waitForAlert directly, as null fails here. A failed assertion
    // leaves this helper only, and the calling test goes on.
    static void answer(AlertBox* box, int result) {
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->button(result), nullptr);
        box->button(result)->click();
    }
    // The uids in the order of the queue, so that a test can compare the order as well as the
    // content.
    std::vector<std::string> queued() const {
        std::vector<std::string> uids;
        for (const auto& e : queue.entries())
            uids.push_back(e.uid);
        return uids;
    }

    TempCatalogue db;
    std::unique_ptr<recordings::RecordingServer> host = startRecordingServer();
    QString network = QStringLiteral("wifi");
    DownloadQueue queue;
    QWidget owner;
};

} // namespace

TEST_F(DownloadAllTest, OneQuestionCountsTheBatchAndTotalsTheHostsSizes) {
    auto one = item(1, "S-1-1");
    auto two = item(2, "S-2-1");
    auto stored = item(3, "S-3-1");
    storeRecording(stored, QByteArray(1000, 'x'));
    auto unavailable = item(4, "");
    auto running = item(5, "S-5-1");
    queue.enqueue({running->uid()});
    // The queue was idle, so the item runs at once, and the stalled body keeps it running for the
    // rest of the test.
    ASSERT_EQ(queue.status(running->uid()), DownloadQueue::Status::Downloading);

    DownloadAll* run = DownloadAll::start(&owner, &queue, {one, two, stored, unavailable, running});
    ASSERT_NE(run, nullptr);
    // Five items go in and two remain: the third is stored, the fourth has no download id and the
    // fifth is already being downloaded.
    ASSERT_EQ(run->batch().size(), 2u);
    QSignalSpy done(run, &DownloadAll::finished);
    AlertBox* box = waitForAlert(run);
    ASSERT_NE(box, nullptr);
    // The lines of the question are joined by carriage returns, and a no-break space keeps each
    // number with its label. Each reason for leaving items out has a line of its own.
    EXPECT_EQ(box->text(),
              QStringList({"Recordings to download:\u00A02",
                           "Size:\u00A0" + ByteSize::text(lengthOf("S-1-1") + lengthOf("S-2-1")),
                           "Left out: 1 already stored.", "Left out: 1 already being downloaded.",
                           "Left out: 1 not yet available for download.", "Download them now?"})
                  .join('\r'));
    int heads = 0;
    for (const auto& request : host->requests())
        heads += request.method == "HEAD" &&
                 !request.id.isEmpty(); // the downloader's reachability probe names none
    EXPECT_EQ(heads, 2) << "one size asked for each item of the batch";
    EXPECT_EQ(run->busyBox(), nullptr) << "the busy box goes with the answers";
    answer(box, AlertBox::YES);
    // No wait is needed, because the click on Yes itself queues the batch and ends the run.
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.at(0).at(0).toInt(), 2);
    // The running download keeps its place at the head, and the batch follows in the order in
    // which it was given.
    EXPECT_EQ(queued(), (std::vector<std::string>{running->uid(), one->uid(), two->uid()}));
}

TEST_F(DownloadAllTest, TheQuestionSpeaksOfOneRecordingAsOne) {
    auto one = item(1, "S-1-1");
    DownloadAll* run = DownloadAll::start(&owner, &queue, {one});
    AlertBox* box = waitForAlert(run);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), "Download all");
    EXPECT_EQ(box->text().split('\r').last(), "Download it now?");
    answer(box, AlertBox::NO);
}

TEST_F(DownloadAllTest, SizesTheHostDoesNotTellAreSaidToBeUnknown) {
    auto one = item(1, "S-1-1");
    auto two = item(2, "no-such-recording"); // 404: no size
    struct Case {
        const char* name;
        bool noLength;
        const char* sizeLine;
    };
    for (const Case& c :
         {Case{"one of two unknown", false, nullptr}, Case{"none announced", true, "Size: not known."}}) {
        SCOPED_TRACE(c.name);
        // setFaults is given a whole new set here, so the stall from SetUp has to be named again.
        recordings::ServerFaults faults{.stallAfter = 0};
        faults.noLength = c.noLength;
        host->setFaults(faults);
        DownloadAll* run = DownloadAll::start(&owner, &queue, {one, two});
        AlertBox* box = waitForAlert(run);
        ASSERT_NE(box, nullptr);
        // A null line means that the text depends on the server's recording and is built here. One
        // known size and one 404 give a lower bound, while no known size at all leaves no number
        // to show.
        const QString expected = c.sizeLine ? QString(c.sizeLine)
                                            : "Size: at least " + ByteSize::text(lengthOf("S-1-1")) +
                                                  "; not known for 1 of the 2.";
        EXPECT_EQ(box->text().split('\r').value(1), expected);
        answer(box, AlertBox::NO);
        EXPECT_TRUE(queue.entries().empty()) << "No queues nothing";
    }
}

// Lengths that add up past the largest number there is are said to be more than it, never wrapped
// round to a small size.
TEST_F(DownloadAllTest, SizesBeyondTheLargestNumberAreSaidToBeMoreThanIt) {
    std::vector<std::shared_ptr<EmpThree>> four;
    for (int seq = 1; seq <= 4; ++seq)
        four.push_back(item(seq, "S-" + std::to_string(seq) + "-1"));
    auto missing = item(5, "no-such-recording");
    struct Case {
        const char* name;
        bool withMissing;
        const char* sizeLine;
    };
    const Case cases[] = {
        {"four huge answers", false, "Size: more than 8589934592.0\u00A0GB"},
        {"four huge answers and one unknown", true,
         "Size: more than 8589934592.0\u00A0GB; not known for 1 of the 5."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->setFaults({.stallAfter = 0, .lengthDelta = 9'000'000'000'000'000'000});
        std::vector<std::shared_ptr<EmpThree>> batch = four;
        if (c.withMissing)
            batch.push_back(missing);
        DownloadAll* run = DownloadAll::start(&owner, &queue, batch);
        AlertBox* box = waitForAlert(run);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text().split(QLatin1Char('\r')).value(1).toStdString(), c.sizeLine);
        answer(box, AlertBox::NO);
        EXPECT_TRUE(queue.entries().empty());
    }
}

TEST_F(DownloadAllTest, SpaceAndMobileNetworkAreAskedOnceForTheWholeBatch) {
    auto one = item(1, "S-1-1");
    auto two = item(2, "S-2-1");
    const QString low = "Storage space is low.\rDownload anyway?";
    const QString mobile =
        "You are connected to a MOBILE network.\rIt is recommended that you connect to a WiFi "
        "network instead.\rDownload anyway?";
    struct Case {
        const char* name;
        double freeMb;
        const char* network;
        // The questions in order, and the answer to each; the batch is queued when all are Yes.
        std::vector<QString> questions;
        std::vector<int> answers;
        // The number that finished reports and that the queue holds afterwards: the whole batch of
        // 2 or nothing.
        int queued;
    };
    // The cases fix the order of the questions: low space is asked before the count, the mobile
    // network after it. They also show three levels of free space: 5000 raises no question, 120
    // asks, and 49 refuses with a message that can only be acknowledged.
    const std::vector<Case> cases = {
        {"roomy, on wifi: the count question only",
         5000,
         "wifi",
         {"Recordings to download:\u00A02"},
         {AlertBox::YES},
         2},
        {"low room asks first",
         120,
         "wifi",
         {low, "Recordings to download:\u00A02"},
         {AlertBox::YES, AlertBox::YES},
         2},
        {"low room, No", 120, "wifi", {low}, {AlertBox::NO}, 0},
        {"mobile asks last",
         5000,
         "mobile",
         {"Recordings to download:\u00A02", mobile},
         {AlertBox::YES, AlertBox::YES},
         2},
        {"mobile, No",
         5000,
         "mobile",
         {"Recordings to download:\u00A02", mobile},
         {AlertBox::YES, AlertBox::NO},
         0},
        {"too little room refuses", 49, "wifi", {"Not enough storage space."}, {AlertBox::OK}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the queue, and items still in it from the case before would be left out
        // of the new batch.
        queue.cancelAll();
        setFreeMegabytes(c.freeMb);
        network = c.network;
        DownloadAll* run = DownloadAll::start(&owner, &queue, {one, two});
        QSignalSpy done(run, &DownloadAll::finished);
        for (std::size_t i = 0; i < c.questions.size(); ++i) {
            AlertBox* box = waitForAlert(run);
            ASSERT_NE(box, nullptr) << "question " << i;
            // Just the start is compared, since the count question goes on with a size line that
            // is not the subject here.
            EXPECT_TRUE(box->text().startsWith(c.questions[i])) << box->text().toStdString();
            answer(box, c.answers[i]);
        }
        // The signal may have come with the last click or may still be on its way. Waiting alone
        // would miss one that has already come, so the count is looked at first.
        ASSERT_TRUE(done.count() == 1 || done.wait(2000));
        EXPECT_EQ(done.at(0).at(0).toInt(), c.queued);
        EXPECT_EQ(int(queue.entries().size()), c.queued);
    }
}

TEST_F(DownloadAllTest, AFailedItemIsTriedAgainAndNothingLeftToFetchIsSaid) {
    auto missing = item(1, "no-such-recording");
    // Counts GET requests alone. The size question is a HEAD request that also fails for this id,
    // and it would otherwise pass for a new try at the download.
    auto gets404 = [&] {
        int n = 0;
        for (const auto& request : host->requests())
            n += request.method == "GET" && request.status == 404;
        return n;
    };
    queue.enqueue({missing->uid()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.status(missing->uid()) == DownloadQueue::Status::Failed; },
                                10000));
    // Taken as a base after the first failure, however many requests that took, so that one more
    // proves a new try.
    const int before = gets404();
    DownloadAll* run = DownloadAll::start(&owner, &queue, {missing});
    ASSERT_EQ(run->batch().size(), 1u) << "a failed item counts";
    answer(waitForAlert(run), AlertBox::YES);
    EXPECT_TRUE(QTest::qWaitFor([&] { return gets404() > before; }, 10000)) << "asked for again";

    auto stored = item(2, "S-2-1");
    storeRecording(stored, QByteArray(1000, 'x'));
    auto unavailable = item(3, "");
    auto running = item(4, "S-4-1");
    queue.enqueue({running->uid()});
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<EmpThree>> items;
        const char* message;
    };
    // Each list holds a stored recording, so the message depends on what else is in it: nothing,
    // an item that is not available, or one that is under way.
    for (const Case& c :
         {Case{"all stored", {stored}, "Every recording of this list is stored on this device."},
          Case{"none available",
               {stored, unavailable},
               "The recordings of this list that are not stored are not yet available for download."},
          Case{"all on their way",
               {stored, running},
               "Every recording of this list that is not stored is already being downloaded."}}) {
        SCOPED_TRACE(c.name);
        DownloadAll* none = DownloadAll::start(&owner, &queue, c.items);
        // The batch is settled as soon as start returns, so it can be checked before the message
        // opens.
        ASSERT_TRUE(none->batch().empty());
        AlertBox* box = waitForAlert(none);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), c.message);
        answer(box, AlertBox::OK);
    }
}

// The catalogue list offers it in its title-bar menu and takes what it lists, its search applied.
TEST_F(DownloadAllTest, TheCatalogueListQueuesWhatItShowsNow) {
    // Twelve items, so that a search for "1" finds several and still leaves out 2 to 9.
    for (int seq = 1; seq <= 12; ++seq)
        item(seq, "S-" + std::to_string(seq) + "-1");
    Stage stage;
    // The navigator makes the view itself, so the queue is handed over by this signal. The
    // connection has to exist before pushView.
    QObject::connect(&stage.nav, &ViewNavigator::viewCreated, &stage.frame, [this](View* v) {
        if (auto* list = qobject_cast<SermonsView*>(v))
            list->setQueue(&queue);
    });
    stage.nav.pushView([] { return new SermonsView; }, {}, data::Value("S"), Transition::None);
    auto* list = stage.active<SermonsView>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->items().size(), 12u);
    // The cast serves only to compare the button's address with those of the title bar's content.
    ASSERT_TRUE(list->actionContent().contains(reinterpret_cast<QWidget*>(list->cMenu())));
    list->searchTxt()->setText("1"); // 1, 10, 11, 12
    // The run takes the items listed at the moment it is started, so the test waits until the
    // search has cut 12 down to 4.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->items().size() == 4; }, 3000));
    DownloadAll* run = list->downloadAll();
    AlertBox* box = waitForAlert(run);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().startsWith("Recordings to download:\u00A04\r"));
    answer(box, AlertBox::YES);
    std::vector<std::string> names;
    for (const auto& uid : queued())
        names.push_back(ADM::instance().getEmpThree(uid)->name());
    // The order of the list is kept in the queue, with Sermon 10 right after Sermon 1.
    EXPECT_EQ(names, (std::vector<std::string>{"Sermon 1", "Sermon 10", "Sermon 11", "Sermon 12"}));

    // The rows' icons follow the queue: running, waiting, and stored once the recording is whole.
    auto iconOf = [&](const std::string& name) {
        for (const auto& row : list->items())
            if (row.asEntity()->get("name").toString() == name)
                return list->itemListUI()->deduceIcon(row).cacheKey();
        // A name that is not listed gives 0, so the comparisons below fail for it.
        return qint64(0);
    };
    EXPECT_EQ(iconOf("Sermon 10"), UIManager::icon(UIManager::QUEUED_ICON24).cacheKey());
    // A screen reader hears it too.
    const QModelIndex second = list->itemListUI()->model()->index(1, 0); // Sermon 10
    EXPECT_EQ(second.data(Qt::AccessibleDescriptionRole).toString(), "Waiting to download")
        << "the item has no title";
    // Sermon 1 is at the head of the queue and runs. Its body is stalled, so its share stands
    // still, and the same share has to give the same shared icon.
    EXPECT_EQ(iconOf("Sermon 1"),
              RowStateIcon::downloading(RowStateIcon::shareOf(queue.entry(queued()[0]))).cacheKey());
}

// A playlist's entries too; the row's icon follows its download to the stored recording.
TEST_F(DownloadAllTest, APlaylistQueuesItsEntriesAndTheirRowsFollowTheDownloads) {
    // Takes away the stall of SetUp, because here the recordings have to arrive in full.
    host->setFaults({});
    auto list = TempCatalogue::playlist("Journey");
    auto one = item(1, "S-1-1");
    auto two = item(2, "S-2-1");
    item(3, "S-3-1"); // in the catalogue, not in the playlist
    TempCatalogue::entry(list, two, 1);
    TempCatalogue::entry(list, one, 2);
    Stage stage;
    QObject::connect(&stage.nav, &ViewNavigator::viewCreated, &stage.frame, [this](View* v) {
        if (auto* entries = qobject_cast<PlayItemsView*>(v))
            entries->setQueue(&queue);
    });
    // The playlist itself is the view's data, and the screen takes its entries from it.
    stage.nav.pushView([] { return new PlayItemsView; }, data::Value(data::EntityPtr(list)),
                       data::Value(ListUI::CONTEXT_VIEW.toStdString()), Transition::None);
    auto* entries = stage.active<PlayItemsView>();
    ASSERT_NE(entries, nullptr);
    // Two entries, although the catalogue holds three items.
    ASSERT_EQ(entries->items().size(), 2u);
    ASSERT_TRUE(entries->actionContent().contains(reinterpret_cast<QWidget*>(entries->cMenu())));
    DownloadAll* run = entries->downloadAll();
    answer(waitForAlert(run), AlertBox::YES);
    EXPECT_EQ(queued().size(), 2u);
    // No event loop has run since the click that queued the items, so neither of the two signals
    // can have been missed.
    QSignalSpy stored(&queue, &DownloadQueue::stored);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored.count() == 2; }, 20000));
    for (const auto& row : entries->items())
        EXPECT_EQ(entries->itemListUI()->deduceIcon(row).cacheKey(), PlayItemsView::playIcon().cacheKey())
            << "the entry's item is marked stored without a new query";
}
