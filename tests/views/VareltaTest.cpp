#include "views/Varelta.h"
#include "dataobj/ADM.h"
#include "platform/BusyPointer.h"
#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "ui/alert/AlertBox.h"
#include "ui/callout/CalloutMenuButton.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/MenuList.h"
#include "ui/components/PopUp.h"
#include "ui/file/SDCard.h"
#include "ui/utils/UIManager.h"
#include "views/ConfigView.h"
#include "listening/DownloadQueue.h"
#include "support/RecordingHost.h"
#include "ui/components/ItemList.h"
#include "views/PlaySermonView.h"
#include "views/RowStateIcon.h"
#include "views/DownloadsView.h"
#include "views/PlayItemsView.h"
#include "views/SermonsView.h"
#include "views/VareltaHomeView.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace varelta;

namespace {

struct VareltaTest : ::testing::Test {
    // The order matters: the documents folder and the quit handler are set before the window
    // exists, and any earlier ADM instance is released so that the database is opened in this
    // test's folder. If the assertion fails, the window stays null and TearDown still runs, where
    // deleting null does nothing.
    void SetUp() override {
        ASSERT_TRUE(docs.isValid());
        FileSystem::setDocumentsFolder(docs.path());
        Device::setQuitHandler([this] { ++quits; });
        ADM::releaseInstance();
        prepare();
        window = new Varelta;
        window->resize(480, 800);
        window->show();
        window->start();
    }
    // Hook for derived fixtures. It runs after the documents folder is set but before the window
    // is created, so it can plant files that the start will meet.
    virtual void prepare() {}
    // Takes things down in reverse: the window goes first because it may use the ADM, then the
    // ADM, then widgets waiting for deferred deletion. The quit handler captures this fixture, so
    // it must not be called once the fixture is gone.
    void TearDown() override {
        delete window;
        ADM::releaseInstance();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Device::resetForTests();
        FileSystem::setDocumentsFolder({});
    }
    // The open message box over the window, if any.
    AlertBox* openBox() const {
        // A box that was closed can still be a child of the window until its deferred deletion
        // runs, so being found is not enough and isOpen decides.
        for (AlertBox* box : window->findChildren<AlertBox*>())
            if (box->isOpen())
                return box;
        return nullptr;
    }
    // Picks an options menu entry as a user does: click the menu button, find the row by its id,
    // click the middle of that row. The assertions here only leave this helper, so a calling test
    // carries on after a failure and has to check the outcome itself.
    void choose(const QString& id) {
        QTest::mouseClick(window->cMenu(), Qt::LeftButton);
        MenuList* menu = window->cMenu()->menu();
        ASSERT_TRUE(window->cMenu()->isOpen());
        // Stays -1 when no entry has the id, which the assertion after the loop reports together
        // with the id.
        int row = -1;
        for (int i = 0; i < menu->count(); ++i)
            if (menu->itemAt(i)->id() == id)
                row = i;
        ASSERT_GE(row, 0) << id.toStdString();
        // An item view receives its mouse events on the viewport, and visualRect is in viewport
        // coordinates, so the click has to go there and not to the list itself.
        QTest::mouseClick(menu->viewport(), Qt::LeftButton, {},
                          menu->visualRect(menu->model()->index(row, 0)).center());
    }

    // As a member it outlives TearDown, so the folder is removed only after the window and the ADM
    // are gone.
    QTemporaryDir docs;
    Varelta* window = nullptr;
    int quits = 0;
};

TEST_F(VareltaTest, HomeScreenShowsTitleExitButtonAndOptionsMenu) {
    ASSERT_NE(qobject_cast<VareltaHomeView*>(window->navigator()->activeView()), nullptr);
    EXPECT_EQ(window->titleBar()->title(), "Varelta Audio Player");
    EXPECT_EQ(window->titleBar()->navigationWidgets(), QList<QWidget*>{window->butExit()});
    EXPECT_EQ(window->titleBar()->actionWidgets(), QList<QWidget*>{window->cMenu()});
    EXPECT_TRUE(window->butExit()->isVisible());
    EXPECT_TRUE(window->cMenu()->isVisible());
    EXPECT_EQ(window->findChild<ButtonEx*>("butExit"), window->butExit());
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(Qt::black));
    QStringList ids;
    // Collected in menu order, so the comparison checks the sequence of the entries as well as
    // their presence.
    for (const auto& item : window->cMenu()->menu()->menuItems())
        ids.append(item->id());
    EXPECT_EQ(ids, (QStringList{"M_ABOUT", "M_SETTINGS", "M_BACKUP", "M_RESTORE"}));
}

// The one queue reaches every screen that shows it; the home menu's last entry opens the Downloads screen.
TEST_F(VareltaTest, TheWindowsQueueReachesTheScreensThatShowIt) {
    ASSERT_NE(window->queue(), nullptr);
    auto* home = qobject_cast<VareltaHomeView*>(window->navigator()->activeView());
    ASSERT_NE(home, nullptr);
    const MenuItemPtr entry = home->menu()->menuItems().back();
    ASSERT_EQ(entry->id(), VareltaHomeView::DOWNLOADS);
    MenuList* menu = home->menu();
    QTest::mouseClick(menu->viewport(), Qt::LeftButton, {},
                      menu->visualRect(menu->model()->index(menu->count() - 1, 0)).center());
    auto* downloads = qobject_cast<DownloadsView*>(window->navigator()->activeView());
    ASSERT_NE(downloads, nullptr);
    EXPECT_EQ(downloads->queue(), window->queue());
    EXPECT_EQ(window->titleBar()->title(), "Downloads");
    window->navigator()->pop();

    window->navigator()->pushView([] { return new SermonsView; }, {}, data::Value("S"), Transition::None);
    auto* list = qobject_cast<SermonsView*>(window->navigator()->activeView());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->queue(), window->queue());
    window->navigator()->pushView([] { return new PlayItemsView; }, {}, data::Value("VIEW"), Transition::None);
    auto* entries = qobject_cast<PlayItemsView*>(window->navigator()->activeView());
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(entries->queue(), window->queue());
}

// A download started on the play screen goes on after the screen is left, and the list row's icon
// follows it to the stored recording.
TEST_F(VareltaTest, TheListRowFollowsADownloadItsPlayScreenLeftRunning) {
    // The catalogue's own recordings: the closing check compares them with what the catalogue knows.
    auto host = varelta::testing::startRecordingServer();
    host->setFaults({.bytesPerSecond = 1000000});
    ADM::instance().setParamValue(ADM::DOWNLOAD_HOST, host->address().toStdString());
    window->navigator()->pushView([] { return new SermonsView; }, {}, data::Value("S"), Transition::None);
    auto* list = qobject_cast<SermonsView*>(window->navigator()->activeView());
    ASSERT_NE(list, nullptr);
    int row = -1;
    for (int i = 0; i < int(list->items().size()) && row < 0; ++i)
        if (!std::dynamic_pointer_cast<EmpThree>(list->items()[std::size_t(i)].asEntity())->hasFile())
            row = i;
    ASSERT_GE(row, 0);
    const auto item = std::dynamic_pointer_cast<EmpThree>(list->items()[std::size_t(row)].asEntity());
    ItemList* rows = list->itemListUI();
    rows->scrollTo(rows->model()->index(row, 0));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(row, 0)).center());
    auto* play = qobject_cast<PlaySermonView*>(window->navigator()->activeView());
    ASSERT_NE(play, nullptr);
    play->butDownload()->click();
    ASSERT_EQ(window->queue()->status(item->uid()), DownloadQueue::Status::Downloading);
    play->leave(PlaySermonView::LeaveTo::Previous);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->navigator()->activeView() == list; }, 5000));

    const QIcon stored = UIManager::icon(UIManager::PLAY_ICON24);
    const auto icon = [&] { return rows->deduceIcon(list->items()[std::size_t(row)]).cacheKey(); };
    ASSERT_EQ(window->queue()->status(item->uid()), DownloadQueue::Status::Downloading) << "leaving did not stop it";
    EXPECT_EQ(icon(), RowStateIcon::downloading(RowStateIcon::shareOf(window->queue()->entry(item->uid()))).cacheKey());
    ASSERT_TRUE(QTest::qWaitFor([&] { return icon() == stored.cacheKey(); }, 20000));
    EXPECT_TRUE(item->hasFile());
    EXPECT_EQ(window->queue()->status(item->uid()), DownloadQueue::Status::None);
}

TEST_F(VareltaTest, StartPutsTheDatabaseInTheDataFolder) {
    const QString db = docs.path() + "/com.orbekin.vr/com.orbekin.vr.db";
    EXPECT_TRUE(QFileInfo(db).isFile());
    // Canonical paths are compared because a temporary folder may be reached through a symbolic
    // link, which would make equal files look different as plain strings.
    EXPECT_EQ(QFileInfo(ADM::instance().databasePath()).canonicalFilePath(),
              QFileInfo(db).canonicalFilePath());
    // Gives the event loop time to show a start problem; checking at once could miss a box that is
    // still to come.
    QTest::qWait(20);
    EXPECT_EQ(openBox(), nullptr);
}

// A folder where the database file should be: the start reports it and the window stays usable.
struct VareltaUnopenableDatabaseTest : VareltaTest {
    // mkpath creates the last path component as a folder too, so the database's name is taken by
    // something that cannot be opened as a file.
    void prepare() override { QDir().mkpath(docs.path() + "/com.orbekin.vr/com.orbekin.vr.db"); }
};

TEST_F(VareltaUnopenableDatabaseTest, StartShowsTheProblemAndKeepsRunning) {
    // The box need not be there when start returns, so the test runs the event loop for up to a
    // second until it appears.
    ASSERT_TRUE(QTest::qWaitFor([this] { return openBox() != nullptr; }, 1000));
    AlertBox* box = openBox();
    EXPECT_EQ(box->title(), "Varelta");
    EXPECT_EQ(box->text(), ADM::instance().startupError());
    EXPECT_FALSE(box->text().isEmpty());
    EXPECT_NE(window->navigator()->activeView(), nullptr);
    QTest::mouseClick(box->button(AlertBox::OK), Qt::LeftButton);
    EXPECT_EQ(quits, 0);
    // With the error dismissed, Exit must still ask its question, which shows that the window kept
    // working.
    QTest::mouseClick(window->butExit(), Qt::LeftButton);
    EXPECT_NE(openBox(), nullptr);
}

// Runs the three ways to answer the exit question against one window. Only Yes may raise the count
// to 1; No and the box's own close control leave it at 0, and the home screen stays the single
// view in each case.
TEST_F(VareltaTest, ExitQuitsOnYesOnly) {
    struct Case {
        const char* name;
        std::function<void(AlertBox*)> answer;
        int quits;
    };
    const Case cases[] = {
        {"yes", [](AlertBox* b) { QTest::mouseClick(b->button(AlertBox::YES), Qt::LeftButton); }, 1},
        {"no", [](AlertBox* b) { QTest::mouseClick(b->button(AlertBox::NO), Qt::LeftButton); }, 0},
        {"own close control", [](AlertBox* b) { QTest::mouseClick(b->closeControl(), Qt::LeftButton); }, 0},
    };
    for (const auto& c : cases) {
        // Reset per case, since the count left by the yes case would otherwise carry over into the
        // others.
        quits = 0;
        QTest::mouseClick(window->butExit(), Qt::LeftButton);
        AlertBox* box = openBox();
        ASSERT_NE(box, nullptr) << c.name;
        EXPECT_EQ(box->text(), "Exit?");
        EXPECT_EQ(box->title(), "Varelta");
        EXPECT_EQ(box->includeButtons(), "YesNo");
        EXPECT_FALSE(BusyPointer::isShown());
        c.answer(box);
        EXPECT_FALSE(box->isOpen()) << c.name;
        EXPECT_EQ(quits, c.quits) << c.name;
        EXPECT_EQ(window->navigator()->length(), 1);
        // The closed box is still read above, so its deletion must wait until here; flushing it
        // now keeps it out of the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(VareltaTest, BackKeyOnTheHomeScreenAsksBeforeQuitting) {
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
    // Sent straight to the window, so the test does not depend on which widget has the focus.
    // sendEvent returns after delivery, which is why the event can live on the stack.
    QCoreApplication::sendEvent(window, &back);
    AlertBox* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Exit?");
    EXPECT_EQ(quits, 0);
}

TEST_F(VareltaTest, TheWindowsOwnCloseControlAsksBeforeQuitting) {
    QWindow* handle = window->windowHandle();
    ASSERT_NE(handle, nullptr);
    // No has to come before Yes: after No the window must ask again, while after Yes it accepts
    // the close and asks no more.
    for (int answer : {AlertBox::NO, AlertBox::YES}) {
        SCOPED_TRACE(answer == AlertBox::YES ? "yes" : "no");
        // As the window manager's close button does it.
        handle->close();
        EXPECT_TRUE(window->isVisible()) << "the window stays until the question is answered";
        AlertBox* box = openBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Exit?");
        // Holds in the second round too, because answering No in the first one did not quit.
        EXPECT_EQ(quits, 0);
        QTest::mouseClick(box->button(answer), Qt::LeftButton);
        EXPECT_EQ(quits, answer == AlertBox::YES ? 1 : 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Once the user said Yes, the close that quitting sends goes through without a second question.
    handle->close();
    EXPECT_EQ(openBox(), nullptr);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(VareltaTest, TheWindowGoesWithItsOptionsMenuOrExitQuestionOpen) {
    // Closing the window closes what is open in it; their close must not reach the half-destroyed
    // window (the sanitizer pass sees the call if it does).
    struct Case {
        const char* name;
        // Leaves something open in the given window, which is then deleted in that state.
        std::function<void(Varelta*)> open;
    };
    const Case cases[] = {
        {"options menu", [](Varelta* w) { QTest::mouseClick(w->cMenu(), Qt::LeftButton); }},
        {"exit question", [](Varelta* w) { w->confirmExit(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A second window beside the fixture's own, so it can be deleted in each round without
        // disturbing TearDown.
        auto* other = new Varelta;
        other->resize(480, 800);
        other->show();
        other->start();
        c.open(other);
        delete other;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(quits, 0);
    }
}

TEST_F(VareltaTest, AboutShowsVersionDataFolderAndNoticeSeparatedByEmptyLines) {
    choose("M_ABOUT");
    AlertBox* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), "Varelta");
    EXPECT_EQ(box->includeButtons(), "Ok");
    const QStringList lines = box->text().split('\r');
    ASSERT_GE(lines.size(), 7) << box->text().toStdString();
    EXPECT_EQ(lines[0], "Varelta Audio Player");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Version 1.0.0");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], QDir::toNativeSeparators(docs.path() + "/com.orbekin.vr"));
    EXPECT_EQ(lines[5], "");
    EXPECT_FALSE(lines[6].isEmpty());
    EXPECT_EQ(box->text(), Varelta::aboutText());
}

TEST_F(VareltaTest, AboutFollowsTheDataFolderOfTheMoment) {
    QTemporaryDir other;
    // The folder changes after the window has started, so a text built once at the start and kept
    // would fail here.
    FileSystem::setDocumentsFolder(other.path());
    EXPECT_TRUE(Varelta::aboutText().contains(QDir::toNativeSeparators(other.path() + "/com.orbekin.vr")));
}

TEST_F(VareltaTest, DismissingTheOptionsMenuDoesNothing) {
    QTest::mouseClick(window->cMenu(), Qt::LeftButton);
    ASSERT_TRUE(window->cMenu()->isOpen());
    // A tap outside the drop-down.
    QTest::mouseClick(window->cMenu()->dropDown(), Qt::LeftButton, {}, QPoint(20, 700));
    EXPECT_FALSE(window->cMenu()->isOpen());
    // A dismissed menu must leave no selection behind, or the caller could take it for a choice.
    EXPECT_EQ(window->cMenu()->selectedItem(), nullptr);
    EXPECT_EQ(openBox(), nullptr);
    EXPECT_EQ(window->navigator()->length(), 1);
    EXPECT_EQ(quits, 0);
}

TEST_F(VareltaTest, AboutAfterAnEarlierChoiceStillWorks) {
    choose("M_ABOUT");
    ASSERT_NE(openBox(), nullptr);
    QTest::mouseClick(openBox()->button(AlertBox::OK), Qt::LeftButton);
    EXPECT_EQ(openBox(), nullptr);
    // Choosing the same entry twice must act twice; a reaction tied to a change of selection would
    // stay silent the second time.
    choose("M_ABOUT");
    EXPECT_NE(openBox(), nullptr);
}

} // namespace

namespace {

TEST_F(VareltaTest, SettingsOpensTheSettingsScreenInPlaceOfTheShellControls) {
    choose("M_SETTINGS");
    ASSERT_NE(qobject_cast<ConfigView*>(window->navigator()->activeView()), nullptr);
    EXPECT_EQ(window->navigator()->length(), 2);
    EXPECT_EQ(openBox(), nullptr);
    // The settings screen has its own buttons in both areas.
    EXPECT_FALSE(window->butExit()->isVisible());
    EXPECT_FALSE(window->cMenu()->isVisible());
    // Popped without a transition, so the shell's controls can be checked right away.
    window->navigator()->pop(Transition::None);
    EXPECT_TRUE(window->butExit()->isVisible());
    EXPECT_TRUE(window->cMenu()->isVisible());
}

} // namespace

TEST_F(VareltaTest, SavingTheSettingsLeavesNeitherFingerNorFocusOnExit) {
    // Without an active window QApplication reports no focus widget, and the focus checks below
    // would tell nothing.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    for (const char* leave : {"butSave", "butAbandon"}) {
        choose(Varelta::MENU_SETTINGS);
        ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<ConfigView*>(window->navigator()->activeView()); }, 3000));
        auto* button = window->navigator()->activeView()->findChild<QAbstractButton*>(leave);
        // The button may sit in the view itself or have been placed in the title bar, so both are
        // searched.
        if (!button)
            button = window->titleBar()->findChild<QAbstractButton*>(leave);
        ASSERT_NE(button, nullptr) << leave;
        // Taken before the click, in window coordinates, because the button may be gone once the
        // settings screen closes.
        const QRect tapped(button->mapTo(window, QPoint()), button->size());
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<VareltaHomeView*>(window->navigator()->activeView()); }, 3000));
        QTest::qWait(300);
        // A second tap where the finger was (a double tap) must not ask to exit.
        const QRect exit(window->butExit()->mapTo(window, QPoint()), window->butExit()->size());
        // Converted to std::string to compare the characters; comparing two char pointers would
        // compare addresses. Only the save button's position is checked against Exit, while the
        // focus checks below apply to both.
        if (std::string(leave) == "butSave") {
            EXPECT_FALSE(tapped.intersects(exit)) << "the save button lies where the home screen's Exit is";
        }
        QWidget* focus = QApplication::focusWidget();
        EXPECT_NE(focus, window->butExit()) << leave << ": the focus lands on Exit";
        // The cast gives null for a null focus as well, so having no focus at all also fails.
        EXPECT_TRUE(qobject_cast<MenuList*>(focus)) << leave << ": the focus is on "
                                                   << (focus ? focus->objectName().toStdString() : "nothing");
    }
}

TEST_F(VareltaTest, TheAboutBoxShowsItsWholeTextWithoutScrollingWhenThereIsRoom) {
    // Two portrait sizes and a low landscape one, where the box is most likely to run out of
    // height.
    for (const QSize size : {QSize(480, 800), QSize(360, 640), QSize(800, 480)}) {
        window->resize(size);
        QCoreApplication::processEvents();
        AlertBox* box = window->showAbout();
        // The box's size is read only after its centring timer has stopped and pending layout
        // events have run.
        ASSERT_TRUE(QTest::qWaitFor([box] { return !box->centreTimer()->isActive(); }, 1000));
        QCoreApplication::processEvents();
        auto* area = box->findChild<QScrollArea*>();
        ASSERT_NE(area, nullptr);
        // Only a box that stays below the window height less a margin at top and bottom has room
        // to spare. If dp(16) were 16 pixels, the limit in a 640 high window would be 608; a box
        // that reaches it may scroll.
        if (box->tWin()->height() < size.height() - 2 * UIManager::dp(16)) {
            EXPECT_EQ(area->verticalScrollBar()->maximum(), 0)
                << size.width() << "x" << size.height() << ": the box scrolls with room to spare";
        }
        box->closeWindow();
        QCoreApplication::processEvents();
    }
}
