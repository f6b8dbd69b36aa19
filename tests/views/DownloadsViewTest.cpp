#include "views/DownloadsView.h"

#include "components/BusyBox.h"
#include "listening/DownloadQueue.h"
#include "listening/ListeningSession.h"
#include "listening/Playback.h"
#include "platform/FileSystem.h"
#include "platform/audio/AudioFixtures.h"
#include "platform/audio/ManualClock.h"
#include "support/RecordingHost.h"
#include "support/StoredRecordings.h"
#include "support/TempCatalogue.h"
#include "ui/alert/AlertBox.h"
#include "ui/callout/CalloutMenu.h"
#include "ui/callout/CalloutMenuButton.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/ItemList.h"
#include "ui/components/MenuList.h"
#include "ui/utils/ByteSize.h"
#include "ui/utils/UIManager.h"
#include "views/RowStateIcon.h"
#include "views/SermonsView.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace varelta;
using namespace varelta::testing;

namespace {

// The stage is declared last and destroyed first, so its views are gone before the queue they
// show, and the queue before the server and the catalogue.
class DownloadsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ADM::instance().setParamValue(ADM::DOWNLOAD_HOST, host->address().toStdString());
        // Small retry delays let a download that keeps failing reach the Failed state well within
        // the ten seconds that the tests wait for it.
        queue.setRetryDelays(20, 100);
        // Connected before a view is pushed, so that a new screen has its queue from the moment it
        // is created.
        QObject::connect(&stage.nav, &ViewNavigator::viewCreated, &stage.frame,
                         [this](View* v) { DownloadsView::giveQueue(v, &queue); });
    }
    // Without a download id the item cannot be fetched, but a test can still store a recording for
    // it directly.
    std::shared_ptr<EmpThree> item(int seq, const std::string& download = {}) {
        auto e = std::make_shared<EmpThree>();
        e->setType("S");
        e->setSeq(seq);
        e->setPart(1);
        e->setName("Sermon " + std::to_string(seq));
        e->setDownload(download);
        TempCatalogue::insert(e);
        return e;
    }
    DownloadsView* open() {
        stage.nav.pushView([] { return new DownloadsView; }, {}, {}, Transition::None);
        return stage.active<DownloadsView>();
    }
    // The rows as "name|description".
    static std::vector<std::string> rowsOf(const DownloadsView& view) {
        std::vector<std::string> out;
        for (const auto& row : view.rows())
            out.push_back(row.asRecord()->get("name").toString() + "|" +
                          row.asRecord()->get("desc").toString());
        return out;
    }
    // Holds the row and chooses the entry of its menu; false when the menu does not offer it.
    static bool holdAndChoose(DownloadsView& view, int row, const QString& id,
                              QStringList* offered = nullptr) {
        ItemList* list = view.list();
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        // Holding a row arrives as a context menu event. It goes to the viewport, with the
        // position in viewport coordinates and the matching global one.
        QContextMenuEvent press(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &press);
        // When no menu opens, offered is left as the caller passed it.
        if (!list->isMenuOpen())
            return false;
        MenuList* menu = list->cMenu()->menu();
        // Filled before the entry is looked up, so a caller can name an entry that the row does
        // not have and still learn what it offers.
        if (offered) {
            offered->clear();
            for (const auto& entry : menu->menuItems())
                offered->append(entry->name());
        }
        const MenuItemPtr entry = menu->getMenuItem(id);
        if (!entry) {
            // Nothing was chosen, so the menu is closed here; it would otherwise still be open
            // when the next row is held.
            list->cMenu()->dismiss();
            return false;
        }
        QTest::mouseClick(menu->viewport(), Qt::LeftButton, {},
                          menu->visualRect(menu->model()->index(menu->rowOf(entry.get()), 0)).center());
        return true;
    }
    static void chooseFromTitleMenu(DownloadsView& view, const QString& id) {
        view.cMenu()->openDropDown();
        MenuList* menu = view.cMenu()->menu();
        const MenuItemPtr entry = menu->getMenuItem(id);
        // Unlike holdAndChoose, a missing entry is a failure here. The assertion leaves this
        // helper only, and the calling test goes on.
        ASSERT_NE(entry, nullptr) << id.toStdString();
        QTest::mouseClick(menu->viewport(), Qt::LeftButton, {},
                          menu->visualRect(menu->model()->index(menu->rowOf(entry.get()), 0)).center());
    }
    static void answer(AlertBox* box, int result) {
        ASSERT_NE(box, nullptr);
        // Being present is not enough: a box that has been answered already must not be clicked
        // again.
        ASSERT_TRUE(box->isOpen());
        ASSERT_NE(box->button(result), nullptr);
        box->button(result)->click();
    }
    // Asks the database and not the screen, so that a removal is proved even if the rows were
    // wrong.
    static std::vector<std::string> storedUids() {
        std::vector<std::string> out;
        for (const auto& s : ADM::instance().storedRecordings())
            out.push_back(s.uid);
        return out;
    }

    TempCatalogue db;
    std::unique_ptr<recordings::RecordingServer> host = startRecordingServer();
    DownloadQueue queue;
    Stage stage;
};

} // namespace

TEST_F(DownloadsViewTest, StorageShowsEachRecordingWithItsSizeAndRemovalsSayWhatTheyFree) {
    auto a = item(1), b = item(2), c = item(3), d = item(4);
    storeRecording(a, QByteArray(3 * 1048576, 'a'));
    storeRecording(b, QByteArray(1536, 'b'));
    storeRecording(c, QByteArray(2 * 1048576, 'c'));
    storeRecording(d, QByteArray(1048576, 'd'));
    ADM::instance().setPlayedThrough(b->uid(), true);
    ADM::instance().setPlayedThrough(c->uid(), true);

    DownloadsView* view = open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->page(), DownloadsView::Page::Queue);
    EXPECT_TRUE(view->labInfo()->isVisibleTo(view)) << "nothing is queued";
    QTest::mouseClick(view->butStoragePage(), Qt::LeftButton);
    ASSERT_EQ(view->page(), DownloadsView::Page::Storage);
    const std::string nbsp = "\u00A0";
    EXPECT_EQ(rowsOf(*view), (std::vector<std::string>{"Sermon 1|3.0" + nbsp + "MB",
                                                       "Sermon 3|2.0" + nbsp + "MB, played to the end",
                                                       "Sermon 4|1.0" + nbsp + "MB",
                                                       "Sermon 2|2" + nbsp + "KB, played to the end"}))
        << "the largest first";
    EXPECT_TRUE(
        view->labSummary()->text().startsWith("Recordings take " + ByteSize::text(6 * 1048576 + 1536)));
    EXPECT_EQ(view->butStoragePage()->text(), "Stored (4)");

    // The queue's Cancel all is no action of this page.
    view->cMenu()->openDropDown();
    EXPECT_EQ(view->cMenu()->menu()->getMenuItem(DownloadsView::MENU_CANCEL_ALL), nullptr);
    view->cMenu()->menu()->clearMenuSelection();
    PopUp::topmost()->dismiss();
    QCoreApplication::processEvents();

    // One: its own room, under the words the catalogue uses for it.
    const int rowD = view->rowOf(d->uid());
    QStringList offered;
    ASSERT_TRUE(holdAndChoose(*view, rowD, DownloadsView::ROW_REMOVE, &offered));
    EXPECT_EQ(offered, QStringList{"Remove download"});
    EXPECT_EQ(view->alert()->title(), "Remove download") << "one recording";
    EXPECT_EQ(view->alert()->text(), "Remove the recording of Sermon 4 from the device?\rIt frees 1.0" +
                                         QString(QChar(0x00A0)) + "MB. The place where it resumes is kept.");
    answer(view->alert(), AlertBox::NO);
    EXPECT_EQ(storedUids().size(), 4u) << "No removes nothing";
    ASSERT_TRUE(holdAndChoose(*view, rowD, DownloadsView::ROW_REMOVE));
    answer(view->alert(), AlertBox::YES);
    EXPECT_EQ(view->rows().size(), 3u);
    EXPECT_EQ(view->rowOf(d->uid()), -1);

    // The played ones: only those heard to the end.
    chooseFromTitleMenu(*view, DownloadsView::MENU_REMOVE_PLAYED);
    EXPECT_EQ(view->alert()->text(), "Remove the recordings played to the end?\rRecordings: 2. It frees " +
                                         ByteSize::text(2 * 1048576 + 1536) + ".");
    answer(view->alert(), AlertBox::YES);
    EXPECT_EQ(storedUids(), std::vector<std::string>{a->uid()});
    EXPECT_FALSE(b->hasFile() && c->hasFile());

    chooseFromTitleMenu(*view, DownloadsView::MENU_REMOVE_PLAYED);
    EXPECT_EQ(view->alert()->text(), "No stored recording has been played to the end.");
    answer(view->alert(), AlertBox::OK);

    chooseFromTitleMenu(*view, DownloadsView::MENU_REMOVE_ALL);
    EXPECT_TRUE(view->alert()->text().startsWith(
        "Remove all recordings from the device?\rRecordings: 1. It frees 3.0"));
    answer(view->alert(), AlertBox::YES);
    EXPECT_TRUE(storedUids().empty());
    EXPECT_EQ(ADM::instance().recordingsSize(), 0);
    EXPECT_TRUE(view->labInfo()->isVisibleTo(view));
    EXPECT_EQ(view->labInfo()->text(), "No recordings are stored on this device.");
    EXPECT_FALSE(a->hasFile()) << "the item held elsewhere is no longer downloaded";
}

TEST_F(DownloadsViewTest, TheDatabaseFileShrinksByWhatARemovalFrees) {
    auto a = item(1), b = item(2);
    storeRecording(a, QByteArray(8 * 1048576, 'a'));
    storeRecording(b, QByteArray(1048576, 'b'));
    // The database file once the write-ahead log is copied back into it and cut to nothing (it is
    // after a second without commits).
    const auto settledSize = [&] {
        // SQLite keeps its write-ahead log beside the database, under the same name with this
        // ending.
        const QString log = db.databasePath() + "-wal";
        // A log that does not exist counts as cut back too.
        const bool cut = QTest::qWaitFor([&] { return !QFileInfo::exists(log) || QFileInfo(log).size() == 0; }, 15000);
        EXPECT_TRUE(cut) << "the log was not cut back";
        return QFileInfo(db.databasePath()).size();
    };
    // Measured only once the log is settled, because the 9 MB just written could otherwise still
    // be partly in the log and missing from the file size.
    const qint64 before = settledSize();
    DownloadsView* view = open();
    view->showPage(DownloadsView::Page::Storage);
    ASSERT_TRUE(holdAndChoose(*view, view->rowOf(a->uid()), DownloadsView::ROW_REMOVE));
    answer(view->alert(), AlertBox::YES);
    // Deleted content leaves free pages inside the file, and the vacuum is what gives them back.
    // The size means nothing until it has ended.
    ASSERT_TRUE(ADM::instance().vacuum().wait(20000));
    const qint64 after = settledSize();
    // The file may keep up to 256 KB of the 8 MB removed, so it has to shrink by at least 8388608
    // - 262144 = 8126464 bytes.
    EXPECT_LE(after, before - 8 * 1048576 + 256 * 1024) << "before " << before << ", after " << after;
}

TEST_F(DownloadsViewTest, TheQueuePageShowsWhatRunsWaitsAndFailedAndItsRowMenusAct) {
    host->setFaults({.stallAfter = 300000}); // the running one stays part way
    auto running = item(1, "S-1-1");
    auto waiting = item(2, "S-2-1");
    auto later = item(3, "S-3-1");
    auto missing = item(4, "no-such-recording");
    queue.enqueue({missing->uid()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.status(missing->uid()) == DownloadQueue::Status::Failed; },
                                10000));
    queue.enqueue({running->uid(), waiting->uid(), later->uid()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.entry(running->uid()).stored >= 300000; }, 10000));

    DownloadsView* view = open();
    ASSERT_NE(view, nullptr);
    const auto rows = rowsOf(*view);
    ASSERT_EQ(rows.size(), 4u);
    const DownloadQueue::Entry run = queue.entry(running->uid());
    EXPECT_EQ(rows[0], "Sermon 1|Downloading " + std::to_string(RowStateIcon::shareOf(run)) +
                           "%: " + ByteSize::text(run.stored).toStdString() + " of " +
                           ByteSize::text(run.expected).toStdString());
    EXPECT_EQ(rows[1], "Sermon 2|Waiting");
    EXPECT_EQ(rows[2], "Sermon 3|Waiting");
    EXPECT_EQ(rows[3], "Sermon 4|" + queue.entry(missing->uid()).failure.toStdString());
    EXPECT_FALSE(queue.entry(missing->uid()).failure.isEmpty());
    EXPECT_EQ(view->labSummary()->text(), "1 downloading, 2 waiting, 1 failed");
    EXPECT_EQ(view->butQueuePage()->text(), "Downloads (4)");
    // The icons tell the states apart.
    auto iconAt = [&](int row) {
        return view->list()->deduceIcon(view->rows()[std::size_t(row)]).cacheKey();
    };
    EXPECT_EQ(iconAt(0), RowStateIcon::downloading(RowStateIcon::shareOf(run)).cacheKey());
    EXPECT_EQ(iconAt(1), UIManager::icon(UIManager::QUEUED_ICON24).cacheKey());
    EXPECT_EQ(iconAt(3), UIManager::icon(UIManager::FAILED_ICON24).cacheKey());

    // Each row offers what fits its state.
    QStringList offered;
    EXPECT_FALSE(holdAndChoose(*view, 0, DownloadsView::ROW_RETRY, &offered));
    EXPECT_EQ(offered, QStringList{"Cancel Download"});
    EXPECT_FALSE(holdAndChoose(*view, 3, DownloadsView::ROW_FIRST, &offered));
    EXPECT_EQ(offered, QStringList({"Try again", "Remove from list"}));

    // A tap on the failed row tells the whole reason; No leaves it failed.
    ItemList* list = view->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(3, 0)).center());
    ASSERT_NE(view->alert(), nullptr);
    EXPECT_EQ(view->alert()->text(), queue.entry(missing->uid()).failure + "\rTry the download again?");
    EXPECT_EQ(view->alert()->title(), "Sermon 4");
    answer(view->alert(), AlertBox::NO);
    EXPECT_EQ(queue.status(missing->uid()), DownloadQueue::Status::Failed);

    // Move the last waiting one to the head of the waiting ones.
    ASSERT_TRUE(holdAndChoose(*view, 2, DownloadsView::ROW_FIRST, &offered));
    EXPECT_EQ(offered, QStringList({"Download First", "Cancel Download"}));
    EXPECT_EQ(queue.entries()[1].uid, later->uid());
    EXPECT_EQ(rowsOf(*view)[1], "Sermon 3|Waiting") << "the screen follows the queue";

    // Try the failed one again: it waits at the tail, and fails again.
    const int before = int(host->requests().size());
    ASSERT_TRUE(holdAndChoose(*view, 3, DownloadsView::ROW_RETRY));
    EXPECT_TRUE(queue.entry(missing->uid()).failure.isEmpty());
    EXPECT_EQ(rowsOf(*view)[3], "Sermon 4|Waiting");
    EXPECT_EQ(int(host->requests().size()), before) << "one download at a time";

    // Cancel the running one: the next one starts.
    ASSERT_TRUE(holdAndChoose(*view, 0, DownloadsView::ROW_CANCEL));
    EXPECT_EQ(queue.status(running->uid()), DownloadQueue::Status::None);
    EXPECT_EQ(view->rowOf(running->uid()), -1);
    EXPECT_EQ(queue.status(later->uid()), DownloadQueue::Status::Downloading);

    // Cancel all asks first.
    chooseFromTitleMenu(*view, DownloadsView::MENU_CANCEL_ALL);
    EXPECT_EQ(view->alert()->text(),
              "Cancel all downloads?\rDownloads in the list: 3. What arrived of them stays stored.");
    answer(view->alert(), AlertBox::NO);
    EXPECT_EQ(queue.entries().size(), 3u);
    chooseFromTitleMenu(*view, DownloadsView::MENU_CANCEL_ALL);
    answer(view->alert(), AlertBox::YES);
    EXPECT_TRUE(queue.entries().empty());
    EXPECT_TRUE(view->rows().empty());
    EXPECT_TRUE(view->labInfo()->isVisibleTo(view));
    // What arrived of the cancelled download stays, and shows on the other page.
    view->showPage(DownloadsView::Page::Storage);
    ASSERT_GE(view->rowOf(running->uid()), 0);
    EXPECT_TRUE(rowsOf(*view)[std::size_t(view->rowOf(running->uid()))].find("not downloaded in full") !=
                std::string::npos);
}

TEST_F(DownloadsViewTest, ProgressAndPauseShowAsTheyHappenAndATapOpensThePlayScreen) {
    // The limited rate keeps the download going long enough to be seen part way.
    host->setFaults({.bytesPerSecond = 400000});
    auto one = item(1, "S-1-1");
    DownloadsView* view = open();
    ASSERT_NE(view, nullptr);
    queue.enqueue({one->uid()});
    ASSERT_EQ(view->rows().size(), 1u) << "a row for the new entry";
    // Read straight after enqueue, before the event loop can deliver a reply, so no size is known
    // yet.
    EXPECT_EQ(rowsOf(*view), std::vector<std::string>{"Sermon 1|Connecting\u2026"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowStateIcon::shareOf(queue.entry(one->uid())) >= 2; }, 10000));
    // The share and the row text are read with no event loop in between, so both belong to the
    // same moment of a download that goes on.
    const int share = RowStateIcon::shareOf(queue.entry(one->uid()));
    const std::string desc = rowsOf(*view)[0];
    // A search that may match only at position 0, which makes it a test of how the text starts.
    // The byte counts after it keep changing and are not compared.
    EXPECT_EQ(desc.rfind("Sermon 1|Downloading " + std::to_string(share) + "%: ", 0), 0u) << desc;
    EXPECT_EQ(view->list()->deduceIcon(view->rows()[0]).cacheKey(),
              RowStateIcon::downloading(share).cacheKey());

    // Short of space, the queue pauses and the screen says why; "Resume downloads" goes on.
    FileSystem::setSpaceProbe([](const QString&) { return FileSystem::Space{1 << 30, 10 << 20}; });
    // The item is queued anew so that the low space is met. The queue is paused as soon as enqueue
    // returns.
    queue.cancelAll();
    queue.enqueue({one->uid()});
    ASSERT_TRUE(queue.isPaused());
    EXPECT_EQ(view->labSummary()->text().split('\n').value(0), "Paused: Not enough storage space.");
    EXPECT_EQ(rowsOf(*view), std::vector<std::string>{"Sermon 1|Waiting: downloads are paused"});
    // Taken out before resuming, so that the queue no longer meets the low figure.
    FileSystem::setSpaceProbe({});
    chooseFromTitleMenu(*view, DownloadsView::MENU_RESUME);
    EXPECT_FALSE(queue.isPaused());
    // The entry is in the menu only while there is a pause to end.
    EXPECT_EQ(view->cMenu()->menu()->getMenuItem(DownloadsView::MENU_RESUME), nullptr);

    // A tap opens the item's play screen, which shows the download's progress.
    int plays = 0;
    data::Value shown;
    // A bare view stands in for the play screen and records how often it is created and with which
    // data.
    SermonsView::setPlayScreen([&] {
        auto* v = new View;
        // The data is read once creation is complete, because the factory returns the view before
        // the navigator can pass the data to it.
        QObject::connect(v, &View::creationComplete, v, [&, v] {
            ++plays;
            shown = v->data();
        });
        return v;
    });
    ItemList* list = view->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    // The factory is static and refers to local variables of this test, so it is reset before they
    // go out of scope.
    SermonsView::setPlayScreen({});
    ASSERT_EQ(plays, 1);
    EXPECT_EQ(shown.asEntity()->uid(), one->uid());
}

TEST_F(DownloadsViewTest, ARecordingThatSoundsBehindTheScreensIsLetGoBeforeItIsRemoved) {
    // Declared before the session, so that it is still there when the session is destroyed.
    ManualClock clock;
    ListeningSession session;
    auto a = item(1), b = item(2);
    // The place heard is kept in the detail record of the item, so one has to exist before the
    // recording is played.
    auto detail = std::make_shared<EmpDetail>();
    detail->setEtId(a->uid());
    TempCatalogue::insert(detail);
    // Item 1 needs real audio frames because it is played. Item 2 is only stored and removed, so
    // filler bytes will do.
    storeRecording(a, repeatedFrames(cbrSample("S-1-1"), 2489));
    storeRecording(b, QByteArray(1000, 'b'));
    session.open(data::Value(data::EntityPtr(a)));
    ASSERT_TRUE(session.isReady());
    session.play();
    // Moves the playback on by 3000 without waiting in real time.
    clock.advance(3000);

    DownloadsView* view = open();
    // Through this the screen learns of the session that plays behind it and can make it let go of
    // the recording.
    view->setSession(&session);
    view->showPage(DownloadsView::Page::Storage);
    chooseFromTitleMenu(*view, DownloadsView::MENU_REMOVE_ALL);
    answer(view->alert(), AlertBox::YES);
    EXPECT_TRUE(storedUids().empty());
    // The removal has stopped the session and taken the recording from it, so it does not play on
    // from something that is no longer stored.
    EXPECT_EQ(session.state(), ListeningSession::State::Stopped);
    EXPECT_FALSE(session.isReady());
    EXPECT_FALSE(session.playback()->isPlaying());
    const auto rows = TempCatalogue::rows("SELECT position FROM empDetail WHERE et_id = '" + a->uid() + "'");
    ASSERT_EQ(rows.size(), 1u);
    // The row comes as text starting with "position=", which is cut off before the number is read.
    // The position may differ from the 3000 played by up to 50.
    EXPECT_NEAR(std::stod(rows.front().substr(std::string("position=").size())), 3000, 50)
        << "the place heard is kept";
}

TEST_F(DownloadsViewTest, TheShownPagesTabIsCheckedForAScreenReaderAndStaysSoWhenTappedAgain) {
    DownloadsView* view = open();
    ASSERT_NE(view, nullptr);
    const auto checked = [](QWidget* w) {
        return bool(QAccessible::queryAccessibleInterface(w)->state().checked);
    };
    struct Case {
        const char* tap;
        bool queue;
    };
    const Case cases[] = {
        {"", true}, {"storage", false}, {"storage", false}, {"queue", true}, {"queue", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tap);
        if (std::string(c.tap) == "storage")
            view->butStoragePage()->click();
        else if (std::string(c.tap) == "queue")
            view->butQueuePage()->click();
        EXPECT_EQ(view->page() == DownloadsView::Page::Queue, c.queue);
        EXPECT_EQ(checked(view->butQueuePage()), c.queue);
        EXPECT_EQ(checked(view->butStoragePage()), !c.queue);
        EXPECT_EQ(view->butQueuePage()->chromeColor() == QColor(UIManager::CHOSEN_CHROME_COLOR), c.queue);
    }
}
