#include "views/Varelta.h"

#include "components/MediaButton.h"
#include "dataobj/ADM.h"
#include "listening/ListeningSession.h"
#include "listening/Playback.h"
#include "listening/SleepTimer.h"
#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "platform/audio/AudioFixtures.h"
#include "platform/audio/ManualClock.h"
#include "platform/audio/ManualClockOutput.h"
#include "platform/media/MediaSession.h"
#include "support/StoredRecordings.h"
#include "support/TempCatalogue.h"
#include "ui/alert/AlertBox.h"
#include "ui/callout/CalloutMenuButton.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/ItemList.h"
#include "ui/components/MenuList.h"
#include "ui/lookup/BrowseLookup.h"
#include "views/ConfigView.h"
#include "views/DownloadsView.h"
#include "views/NowPlayingStrip.h"
#include "views/PlayBar.h"
#include "views/PlaySermonView.h"
#include "views/SermonsView.h"
#include "views/VareltaHomeView.h"
#include "views/WelcomeView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace varelta;
using namespace varelta::testing;
using data::Value;

namespace {

// The whole window on the shipped catalogue with "Keep playing after leaving the play screen" on:
// two of its items get a minute of recording each, and the output is the fake one.
class KeepPlayingTest : public ::testing::Test {
protected:
    // The folder has to be set and the old ADM instance released before the window exists, so that
    // the new instance opens in the temporary folder. A failed ASSERT_ here makes GoogleTest skip
    // the test body.
    void SetUp() override {
        ASSERT_TRUE(docs.isValid());
        FileSystem::setDocumentsFolder(docs.path());
        ADM::releaseInstance();
        window = std::make_unique<Varelta>();
        window->resize(480, 800);
        window->show();
        window->start();
        ADM& adm = ADM::instance();
        adm.setParamValue(ListeningSession::KEEP_PLAYING, "TRUE", "STRING");
        // Rows come back as text such as "uid=...", so the prefix is cut off below. The order
        // makes items[1] the successor of items[0] in the catalogue, which the Next request relies
        // on.
        const auto rows = TempCatalogue::rows("SELECT uid FROM empThree WHERE type = 'S' ORDER BY seq, part LIMIT 2");
        ASSERT_EQ(rows.size(), 2u);
        for (const std::string& row : rows) {
            auto item = adm.getEmpThree(row.substr(std::string("uid=").size()));
            ASSERT_NE(item, nullptr);
            // 2,489 frames of 576 samples at 22,050 Hz last about 65,018 ms, which the strip shows
            // as 01:05.
            storeRecording(item, repeatedFrames(cbrSample("S-1-1"), 2489));
            items.push_back(item);
        }
        nav()->push<SermonsView>({}, Value(std::string("S")), Transition::None);
    }
    // The window goes first because it works on the ADM instance. Deferred deletes are delivered
    // by hand, then the device and folder settings that outlive a test are put back.
    void TearDown() override {
        window.reset();
        ADM::releaseInstance();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Device::resetForTests();
        FileSystem::setDocumentsFolder({});
    }
    ViewNavigator* nav() const { return window->navigator(); }
    PlaySermonView* open(const std::shared_ptr<EmpThree>& item) {
        nav()->push<PlaySermonView>(Value(data::EntityPtr(item)), {}, Transition::None);
        return qobject_cast<PlaySermonView*>(nav()->activeView());
    }
    // Lets the event loop run until the list is active and returns false after three seconds
    // without it. The play pointer must not be relied on afterwards, as the view may be deleted.
    bool backToList(PlaySermonView* play) {
        play->leave(PlaySermonView::LeaveTo::Previous);
        return QTest::qWaitFor([&] { return qobject_cast<SermonsView*>(nav()->activeView()) != nullptr; }, 3000);
    }
    // Gives -1 for a missing row, so that a position which was not saved cannot pass for the start
    // of the recording.
    double storedPosition(const EmpThree& item) const {
        const auto rows = TempCatalogue::rows("SELECT position FROM empDetail WHERE et_id = '" + item.uid() + "'");
        return rows.empty() ? -1 : std::stod(rows.front().substr(std::string("position=").size()));
    }
    // Counts running outputs, not existing ones, since a paused or replaced channel can leave a
    // stopped one in the list.
    int runningOutputs() const {
        int n = 0;
        for (ManualClockOutput* output : clock.outputs())
            n += output->isRunning() ? 1 : 0;
        return n;
    }

    // The message boxes open over the window, "title|text" each.
    QStringList openAlerts() const {
        QStringList texts;
        for (AlertBox* box : window->findChildren<AlertBox*>())
            if (box->isOpen())
                texts.append(box->title() + "|" + box->text());
        return texts;
    }

    // Declared before the window and so destroyed after it.
    ManualClock clock;
    QTemporaryDir docs;
    std::unique_ptr<Varelta> window;
    std::vector<std::shared_ptr<EmpThree>> items;
};

TEST_F(KeepPlayingTest, BackKeepsItSoundingTheStripFollowsItAndAnotherItemTakesOverOnPlay) {
    const auto& a = items[0];
    const auto& b = items[1];
    EXPECT_FALSE(window->strip()->isVisible()) << "nothing loaded yet";
    PlaySermonView* play = open(a);
    ASSERT_NE(play, nullptr);
    play->playClicked();
    clock.advance(3000);
    ASSERT_TRUE(backToList(play));

    ListeningSession* session = window->session();
    EXPECT_TRUE(session->playback()->isPlaying()) << "Back keeps the sound going";
    EXPECT_EQ(runningOutputs(), 1);
    NowPlayingStrip* strip = window->strip();
    ASSERT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->nameLabel()->text().toStdString(), a->name());
    EXPECT_TRUE(strip->timeLabel()->text().contains("00:03 / 01:05")) << strip->timeLabel()->text().toStdString();
    EXPECT_TRUE(strip->refreshTimer()->isActive());
    EXPECT_GE(strip->refreshTimer()->interval(), 250) << "at most four updates a second";
    clock.advance(2000);
    // The strip updates from a real timer while the clock is moved by hand, so the test has to
    // wait for a tick. 3,000 + 2,000 ms gives 00:05.
    EXPECT_TRUE(QTest::qWaitFor([&] { return strip->timeLabel()->text().contains("00:05"); }, 2000))
        << "the time advances: " << strip->timeLabel()->text().toStdString();

    // A tap on the strip shows the same session: no second channel.
    QTest::mouseClick(strip->nameLabel(), Qt::LeftButton);
    auto* again = qobject_cast<PlaySermonView*>(nav()->activeView());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->empThree()->uid(), a->uid());
    EXPECT_TRUE(again->playBar()->isPlaying());
    EXPECT_FALSE(again->butPlay()->isEnabled());
    EXPECT_EQ(runningOutputs(), 1);
    EXPECT_FALSE(strip->isVisible()) << "not over a play screen";
    ASSERT_TRUE(backToList(again));

    // Another item's screen shows it and waits; its Play saves the first one's place and takes over.
    PlaySermonView* other = open(b);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->empThree()->uid(), b->uid());
    EXPECT_TRUE(session->playback()->isPlaying()) << "the first sounds on until Play";
    EXPECT_EQ(session->empThree()->uid(), a->uid());
    clock.advance(1000);
    other->playClicked();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // 3,000 + 2,000 + 1,000 ms of the first item were heard before the second took over. The 60 ms
    // allowed are a little over two frames of 26 ms.
    EXPECT_NEAR(storedPosition(*a), 6000, 60);
    // The item just left is noted as last played, although the other one is sounding by now.
    EXPECT_EQ(ADM::instance().getParamValue(ADM::LAST_PLAYED_EMPTHREE_UID), std::optional<std::string>(a->uid()));
    EXPECT_EQ(session->empThree()->uid(), b->uid());
    EXPECT_TRUE(other->playBar()->isPlaying());
    EXPECT_FALSE(other->butPlay()->isEnabled());
    clock.advance(1500);
    EXPECT_NEAR(session->playback()->position(), 1500, 60) << "the second one sounds";
    EXPECT_EQ(runningOutputs(), 1);
}

TEST_F(KeepPlayingTest, TheKeyboardAndAScreenReaderReachTheStripAndOpenThePlayScreen) {
    const auto& a = items[0];
    struct Case {
        const char* how;
        std::function<void(QAbstractButton*)> open;
    };
    const Case cases[] = {
        {"Return", [](QAbstractButton* b) { QTest::keyClick(b, Qt::Key_Return); }},
        {"Space", [](QAbstractButton* b) { QTest::keyClick(b, Qt::Key_Space); }},
        {"the press action",
         [](QAbstractButton* b) {
             QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(b);
             ASSERT_NE(iface->actionInterface(), nullptr);
             iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        PlaySermonView* play = open(a);
        ASSERT_NE(play, nullptr);
        if (!play->playBar()->isPlaying())
            play->playClicked();
        clock.advance(3000);
        ASSERT_TRUE(backToList(play));
        NowPlayingStrip* strip = window->strip();
        ASSERT_TRUE(strip->isVisible());
        QAbstractButton* button = strip->openButton();
        ASSERT_TRUE(button->focusPolicy() & Qt::TabFocus) << "Tab reaches it";
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
        EXPECT_EQ(iface->role(), QAccessible::Button);
        EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), "Now playing: " + a->name());
        EXPECT_TRUE(
            iface->text(QAccessible::Description).contains(QRegularExpression("^\\d\\d:\\d\\d of 01:05$")))
            << iface->text(QAccessible::Description).toStdString();
        button->setFocus(Qt::TabFocusReason);
        c.open(button);
        // A screen reader's press clicks the way Qt's buttons do, after a short show of the press.
        QTest::qWaitFor([&] { return qobject_cast<PlaySermonView*>(nav()->activeView()) != nullptr; }, 2000);
        auto* again = qobject_cast<PlaySermonView*>(nav()->activeView());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->empThree()->uid(), a->uid());
        ASSERT_TRUE(backToList(again));
    }
}

TEST_F(KeepPlayingTest, WithTheSettingOffBackStopsTheSoundAndNoStripShows) {
    ADM::instance().setParamValue(ListeningSession::KEEP_PLAYING, "FALSE", "STRING");
    PlaySermonView* play = open(items[0]);
    play->playClicked();
    clock.advance(4000);
    ASSERT_TRUE(backToList(play));
    EXPECT_FALSE(window->session()->playback()->isPlaying());
    EXPECT_FALSE(window->session()->hasItem());
    EXPECT_FALSE(window->strip()->isVisible());
    EXPECT_NEAR(storedPosition(*items[0]), 4000, 60);
}

// Coming back to the home view cues the last played item: the session knows it but has opened no
// output. The play request then loads and starts it without a play screen.
TEST_F(KeepPlayingTest, TheDesktopsPlaySoundsTheLastItemWhereItIsWithTheStrip) {
    const auto& a = items[0];
    ADM::instance().setParamValue(ADM::LAST_PLAYED_EMPTHREE_UID, a->uid());
    nav()->popToFirstView(Transition::None);
    ListeningSession* session = window->session();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->isCued(); }, 2000)) << "offered once the home menu is up";
    EXPECT_EQ(clock.outputsMade(), 0) << "loaded only on Play";
    EXPECT_FALSE(window->strip()->isVisible());

    emit MediaSession::instance().playRequested();
    EXPECT_NE(qobject_cast<VareltaHomeView*>(nav()->activeView()), nullptr) << "no play screen";
    ASSERT_TRUE(session->hasItem());
    EXPECT_EQ(session->empThree()->uid(), a->uid());
    EXPECT_TRUE(session->playback()->isPlaying());
    NowPlayingStrip* strip = window->strip();
    ASSERT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->nameLabel()->text().toStdString(), a->name());
    clock.advance(2000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return strip->timeLabel()->text().contains("00:02"); }, 2000))
        << strip->timeLabel()->text().toStdString();

    // Next follows continuous play from here too.
    emit MediaSession::instance().nextRequested();
    // Checked straight after the emit, so the switch has to happen inside the signal call.
    EXPECT_EQ(session->empThree()->uid(), items[1]->uid());
    EXPECT_TRUE(session->playback()->isPlaying());
    EXPECT_EQ(strip->nameLabel()->text().toStdString(), items[1]->name());
    EXPECT_EQ(runningOutputs(), 1);
}

// The offer to the desktop waits for the window's first paint, and is made then.
TEST_F(KeepPlayingTest, TheLastItemIsOfferedOnceTheWindowIsPaintedNotBefore) {
    ADM::instance().setParamValue(ADM::LAST_PLAYED_EMPTHREE_UID, items[1]->uid());
    Varelta other;
    other.resize(480, 800);
    other.start();
    QTest::qWait(50);
    EXPECT_FALSE(other.session()->isCued()) << "nothing before the home menu is painted";
    other.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.session()->isCued(); }, 2000))
        << "offered after the paint";
}

TEST_F(KeepPlayingTest, WithTheSettingOffNothingIsOfferedToTheDesktop) {
    ADM::instance().setParamValue(ListeningSession::KEEP_PLAYING, "FALSE", "STRING");
    ADM::instance().setParamValue(ADM::LAST_PLAYED_EMPTHREE_UID, items[0]->uid());
    nav()->popToFirstView(Transition::None);
    // An offer would come while the event loop runs, so it gets 50 ms to appear. Checking at once
    // would pass even with one on its way.
    QTest::qWait(50);
    EXPECT_FALSE(window->session()->isCued());
    emit MediaSession::instance().playRequested();
    EXPECT_FALSE(window->session()->hasItem());
    EXPECT_EQ(clock.outputsMade(), 0);
}

TEST_F(KeepPlayingTest, APlayThatCannotSoundFromTheStripSaysSoFromTheWindowOnce) {
    PlaySermonView* play = open(items[0]);
    play->playClicked();
    clock.advance(2000);
    ASSERT_TRUE(backToList(play));
    NowPlayingStrip* strip = window->strip();
    ASSERT_TRUE(strip->isVisible());
    // The first click pauses. It is needed because a click on a sounding item would not ask for
    // the device, while the second click below has to.
    QTest::mouseClick(strip->butPlayPause(), Qt::LeftButton);
    ASSERT_FALSE(window->session()->playback()->isPlaying());
    EXPECT_TRUE(openAlerts().isEmpty());

    clock.setDeviceAvailable(false);
    QTest::mouseClick(strip->butPlayPause(), Qt::LeftButton);
    // Comparing the whole list also fails on a second box with the same text.
    EXPECT_EQ(openAlerts(), QStringList{"Play|Unable to play sound"});
    EXPECT_FALSE(window->session()->playback()->isPlaying());
    EXPECT_EQ(strip->butPlayPause()->accessibleName(), "Play") << "still offers Play";
    EXPECT_TRUE(strip->isVisible());
}

// The device goes after the screen has opened, so the failure first shows on Play. With the play
// screen on top the window must not add its own message to the bar's, hence exactly one box.
TEST_F(KeepPlayingTest, OnThePlayScreenOnlyItsBarSaysItCannotSound) {
    PlaySermonView* play = open(items[0]);
    clock.setDeviceAvailable(false);
    play->playClicked();
    EXPECT_EQ(openAlerts().count(), 1) << openAlerts().join(", ").toStdString();
}

TEST_F(KeepPlayingTest, ALongNameIsCutInTheStripInsteadOfWideningTheWindow) {
    const std::string name(300, 'w');
    items[0]->setName(name);
    PlaySermonView* play = open(items[0]);
    play->playClicked();
    ASSERT_TRUE(backToList(play));
    // Lets pending layout work run first, or the widths would not yet reflect the long name.
    QCoreApplication::processEvents();
    NowPlayingStrip* strip = window->strip();
    ASSERT_TRUE(strip->isVisible());
    EXPECT_EQ(window->width(), 480);
    EXPECT_LE(strip->width(), 480);
    EXPECT_LT(strip->nameLabel()->width(), 480);
    EXPECT_EQ(strip->nameLabel()->text().toStdString(), name) << "the whole name is kept for reading out";
}

// The resume entries of the home menu, "id|description" each.
QStringList resumeEntries(VareltaHomeView* home) {
    QStringList found;
    for (int row = 0; row < home->menu()->count(); ++row) {
        const MenuItemPtr item = home->menu()->itemAt(row);
        if (item->id() == VareltaHomeView::LAST_PLAYED_EMPTHREE ||
            item->id() == VareltaHomeView::LAST_PLAYED_PLAYITEM)
            found.append(item->id() + "|" + item->description());
    }
    return found;
}

TEST_F(KeepPlayingTest, AnotherItemsScreenShowsThatItemInFullWhileTheFirstSoundsOn) {
    const auto& a = items[0];
    const auto& b = items[1];
    {
        auto detail = ADM::instance().getEmpDetail(b->uid());
        detail->setPosition(12000);
        ADM::DMan().update(detail);
    }
    PlaySermonView* play = open(a);
    play->setSpeed(1.5);
    play->sleepClicked();
    play->playClicked();
    clock.advance(4000);
    ASSERT_TRUE(backToList(play));

    PlaySermonView* other = open(b);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(window->session()->empThree()->uid(), a->uid()) << "the first sounds on";
    EXPECT_EQ(other->totTrackTimeLabel()->text(), "01:05") << "its own length";
    EXPECT_EQ(other->trackTimeLabel()->text(), "00:12") << "where it starts";
    EXPECT_TRUE(other->playBar()->isEnabled());
    EXPECT_EQ(other->playBar()->value(), 18) << "12 s of 65 s";
    EXPECT_EQ(other->speedLabel()->text(), QString("1.5") + QChar(0x00D7));
    EXPECT_FALSE(other->butSleep()->text().isEmpty());
    EXPECT_EQ(other->butSleep()->text(), window->session()->sleepTimer()->text());
    EXPECT_TRUE(other->butPlay()->isEnabled());
    EXPECT_FALSE(other->butNext()->isEnabled()) << "Next would act on the other item";

    // The place can be chosen before Play; the one sounding is left alone.
    other->skipForwardClicked();
    EXPECT_EQ(other->trackTimeLabel()->text(), "00:42");
    EXPECT_NEAR(window->session()->playback()->position(), 4000 * 1.5, 100) << "the first one did not move";
    other->playClicked();
    EXPECT_EQ(window->session()->empThree()->uid(), b->uid());
    EXPECT_NEAR(window->session()->playback()->position(), 42000, 60) << "it starts where it was put";
    EXPECT_NEAR(storedPosition(*a), 6000, 100) << "the first one's place is kept";
    EXPECT_EQ(other->totTrackTimeLabel()->text(), "01:05");
    EXPECT_EQ(runningOutputs(), 1);
}

TEST_F(KeepPlayingTest, TheStripStaysOnEveryScreenButThePlayScreenWhileItSounds) {
    PlaySermonView* play = open(items[0]);
    play->playClicked();
    ASSERT_TRUE(backToList(play));
    struct Case {
        const char* screen;
        std::function<void()> push;
    };
    const Case cases[] = {
        {"Downloads", [&] { nav()->push<DownloadsView>({}, {}, Transition::None); }},
        {"Welcome", [&] { nav()->push<WelcomeView>({}, {}, Transition::None); }},
        {"Settings", [&] { nav()->push<ConfigView>({}, {}, Transition::None); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        c.push();
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->strip()->isVisible());
        EXPECT_TRUE(window->session()->playback()->isPlaying());
        nav()->pop(Transition::None);
        QCoreApplication::processEvents();
    }
}

TEST_F(KeepPlayingTest, NextAndPreviousFollowThePlayOrderOnThePlayScreenAndTheStrip) {
    const auto& a = items[0];
    const auto& b = items[1];
    PlaySermonView* play = open(a);
    play->playClicked();
    EXPECT_FALSE(play->butPrevious()->isEnabled()) << "the first of its type";
    ASSERT_TRUE(play->butNext()->isEnabled());
    QTest::mouseClick(play->butNext(), Qt::LeftButton);
    EXPECT_EQ(window->session()->empThree()->uid(), b->uid());
    EXPECT_EQ(play->empThree()->uid(), b->uid());
    EXPECT_TRUE(play->playBar()->isPlaying()) << "playing goes on there";
    EXPECT_TRUE(play->butPrevious()->isEnabled());
    EXPECT_FALSE(play->butNext()->isEnabled()) << "the one after is not stored";
    EXPECT_EQ(runningOutputs(), 1);

    ASSERT_TRUE(backToList(play));
    NowPlayingStrip* strip = window->strip();
    ASSERT_TRUE(strip->isVisible());
    EXPECT_FALSE(strip->butNext()->isEnabled());
    ASSERT_TRUE(strip->butPrevious()->isEnabled());
    QTest::mouseClick(strip->butPrevious(), Qt::LeftButton);
    EXPECT_EQ(window->session()->empThree()->uid(), a->uid());
    EXPECT_EQ(strip->nameLabel()->text().toStdString(), a->name());
    EXPECT_TRUE(strip->butNext()->isEnabled());
    EXPECT_FALSE(strip->butPrevious()->isEnabled());
    EXPECT_TRUE(window->session()->playback()->isPlaying());
    EXPECT_TRUE(MediaSession::instance().canGoNext());
    EXPECT_FALSE(MediaSession::instance().canGoPrevious());
}

TEST_F(KeepPlayingTest, HomesResumeNamesWhatTheSessionPlays) {
    const auto& a = items[0];
    const auto& b = items[1];
    ADM::instance().setParamValue(ADM::LAST_PLAYED_EMPTHREE_UID, a->uid());
    PlaySermonView* play = open(b);
    play->playClicked();
    play->leave(PlaySermonView::LeaveTo::First);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return qobject_cast<VareltaHomeView*>(nav()->activeView()) != nullptr; }, 3000));
    auto* home = qobject_cast<VareltaHomeView*>(nav()->activeView());
    ASSERT_TRUE(window->session()->playback()->isPlaying());
    EXPECT_EQ(resumeEntries(home),
              QStringList{VareltaHomeView::LAST_PLAYED_EMPTHREE + "|" + QString::fromStdString(b->name())});

    // Moved on while the menu shows: the entry follows.
    QTest::mouseClick(window->strip()->butPrevious(), Qt::LeftButton);
    ASSERT_EQ(window->session()->empThree()->uid(), a->uid());
    EXPECT_EQ(resumeEntries(home),
              QStringList{VareltaHomeView::LAST_PLAYED_EMPTHREE + "|" + QString::fromStdString(a->name())});
}

TEST_F(KeepPlayingTest, ThePlayScreensMenuAddsItsItemToAPlaylist) {
    const auto& a = items[0];
    auto list = TempCatalogue::playlist("Evenings");
    PlaySermonView* play = open(a);
    ASSERT_NE(play, nullptr);
    play->cMenu()->openDropDown();
    MenuList* menu = play->cMenu()->menu();
    const MenuItemPtr entry = menu->getMenuItem(PlaySermonView::MENU_ADD_TO_PLAYLIST);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name(), "Add to playlist\u2026");
    QTest::mouseClick(menu->viewport(), Qt::LeftButton, {},
                      menu->visualRect(menu->model()->index(menu->rowOf(entry.get()), 0)).center());
    QCoreApplication::processEvents();
    BrowseLookup* lookup = nullptr;
    for (BrowseLookup* open : window->findChildren<BrowseLookup*>())
        if (open->isOpen())
            lookup = open;
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(lookup->title().toStdString(), "Choose a playlist for " + a->name());
    lookup->list()->setSelectedIndex(0);
    QTest::mouseClick(lookup->closeButton(BrowseLookup::SELECT), Qt::LeftButton);
    EXPECT_EQ(TempCatalogue::rows("SELECT seq FROM playItem WHERE playHead_uid = '" + list->uid() +
                                  "' AND empThree_uid = '" + a->uid() + "'"),
              std::vector<std::string>{"seq=1"});
}

TEST_F(KeepPlayingTest, HomesPlaylistResumeNamesThePlaylistTheSessionPlaysFrom) {
    auto list = TempCatalogue::playlist("Evenings");
    auto first = TempCatalogue::entry(list, items[0], 1);
    TempCatalogue::entry(list, items[1], 2);
    nav()->push<PlaySermonView>(Value(data::EntityPtr(first)), {}, Transition::None);
    auto* play = qobject_cast<PlaySermonView*>(nav()->activeView());
    ASSERT_NE(play, nullptr);
    play->playClicked();
    play->leave(PlaySermonView::LeaveTo::First);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return qobject_cast<VareltaHomeView*>(nav()->activeView()) != nullptr; }, 3000));
    auto* home = qobject_cast<VareltaHomeView*>(nav()->activeView());
    ASSERT_TRUE(window->session()->playback()->isPlaying());
    EXPECT_EQ(ADM::instance().getParamValue(ADM::LAST_PLAYED_PLAYITEM_UID).value_or(""), "")
        << "written only when the session closes";
    EXPECT_EQ(resumeEntries(home), QStringList{VareltaHomeView::LAST_PLAYED_PLAYITEM + "|Evenings"});
    ASSERT_NE(home->lastPlayItem(), nullptr);
    EXPECT_EQ(home->lastPlayItem()->uid(), first->uid());

    // On to the playlist's next entry from the strip: the entry follows.
    QTest::mouseClick(window->strip()->butNext(), Qt::LeftButton);
    ASSERT_EQ(window->session()->empThree()->uid(), items[1]->uid());
    ASSERT_NE(home->lastPlayItem(), nullptr);
    EXPECT_NE(home->lastPlayItem()->uid(), first->uid());
    EXPECT_EQ(home->lastPlayItem()->empThree()->uid(), items[1]->uid());
}

TEST_F(KeepPlayingTest, TheStripsButtonsKeepThePlayScreensOrderRightToLeft) {
    PlaySermonView* play = open(items[0]);
    play->playClicked();
    ASSERT_TRUE(backToList(play));
    NowPlayingStrip* strip = window->strip();
    ASSERT_TRUE(strip->isVisible());
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        window->setLayoutDirection(direction);
        QCoreApplication::processEvents();
        const int previous = strip->butPrevious()->mapTo(strip, QPoint()).x();
        const int playPause = strip->butPlayPause()->mapTo(strip, QPoint()).x();
        const int next = strip->butNext()->mapTo(strip, QPoint()).x();
        EXPECT_LT(previous, playPause);
        EXPECT_LT(playPause, next);
    }
    window->setLayoutDirection(Qt::LeftToRight);
}

} // namespace

TEST_F(KeepPlayingTest, InARightToLeftScreenTheStripsTimeStandsUnderItsName) {
    PlaySermonView* play = open(items[0]);
    ASSERT_NE(play, nullptr);
    play->playClicked();
    clock.advance(3000);
    ASSERT_TRUE(backToList(play));
    NowPlayingStrip* strip = window->strip();
    ASSERT_TRUE(strip->isVisible());
    // Where the ink of a label lies: the mean column of its text's pixels, as a share of its width.
    const auto inkCentre = [](QLabel* label) {
        const QImage shot = label->grab().toImage();
        const QColor ground = shot.pixelColor(0, 0);
        double sum = 0;
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y) != ground) {
                    sum += x;
                    ++n;
                }
        return n ? sum / n / shot.width() : -1.0;
    };
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        QApplication::setLayoutDirection(direction);
        strip->refresh();
        QCoreApplication::processEvents();
        const double time = inkCentre(strip->timeLabel());
        ASSERT_GE(time, 0) << "the time is drawn";
        EXPECT_EQ(time > 0.5, direction == Qt::RightToLeft) << time;
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}
