#include "views/VareltaHomeView.h"

#include "components/BusyBox.h"
#include "dataobj/ADM.h"
#include "platform/Device.h"
#include "platform/Runtime.h"
#include "platform/ViewNavigator.h"
#include "support/TempCatalogue.h"
#include "ui/components/MenuList.h"
#include "ui/utils/UIManager.h"
#include "views/SermonsView.h"
#include "views/WelcomeView.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace varelta;
using data::Value;

namespace {

// The fixtures' rows go in as a screen would write them.
const auto insert = varelta::testing::TempCatalogue::insert;

// A new database in a folder of its own with a small catalogue: one saying whose recording is
// stored, one whose recording is not, and the playlist "Morning" holding both.
struct Catalogue {
    // The destructor body releases the database before the members are destroyed, so the folder is
    // removed after the file in it has been let go.
    QTemporaryDir dir;
    std::shared_ptr<EmpThree> stored, missing;
    std::shared_ptr<PlayHead> playlist;
    std::shared_ptr<PlayItem> entryStored, entryMissing;

    Catalogue() {
        // Drops an instance left from before, so the one asked for below is built for this folder.
        ADM::releaseInstance();
        ADM::Setup setup;
        // Nothing creates this file in the new folder, so the catalogue starts without shipped
        // rows and holds just what the constructor inserts.
        setup.shippedFile = dir.filePath("no-catalogue.db");
        setup.workingFile = dir.filePath("com.orbekin.vr/com.orbekin.vr.db");
        ADM& adm = ADM::instance(setup);
        // An ASSERT cannot stand in a constructor, because it returns from the function, so a
        // startup error is reported here and the setup goes on.
        EXPECT_TRUE(adm.startupError().isEmpty()) << adm.startupError().toStdString();
        stored = item(1, "A saying kept", true);
        missing = item(2, "A saying not kept", false);
        playlist = std::make_shared<PlayHead>();
        playlist->setName("Morning");
        // The playlist must exist before the two entry calls, since entry() links each new row to
        // this member.
        insert(playlist);
        entryStored = entry(stored, 1);
        entryMissing = entry(missing, 2);
    }
    ~Catalogue() { ADM::releaseInstance(); }

    // Items get type "Y", so they appear under the sayings and leave the sermon and letter lists
    // empty. The object returned is the one inserted, and tests take its uid for the settings.
    static std::shared_ptr<EmpThree> item(int seq, const char* name, bool hasFile) {
        auto e = std::make_shared<EmpThree>();
        e->setType("Y");
        e->setSeq(seq);
        e->setPart(1);
        e->setName(name);
        e->setHasFile(hasFile);
        insert(e);
        return e;
    }
    std::shared_ptr<PlayItem> entry(const std::shared_ptr<EmpThree>& what, int seq) {
        auto e = std::make_shared<PlayItem>();
        e->setPlayHead(playlist);
        e->setEmpThree(what);
        e->setSeq(seq);
        insert(e);
        return e;
    }
};

// A screen standing in for one the home menu opens; it records what it was pushed with.
struct Arrival {
    QString screen;
    Value data;
    Value context;
    // Counts arrivals, so a test can tell a screen opened once from one opened twice.
    int count = 0;
};

// The data and context are read on creation complete, as the constructor is not given them. The
// log is not owned and has to outlive the screen.
class StandIn : public View {
public:
    StandIn(QString screen, Arrival* log) : _screen(std::move(screen)), _log(log) {}

protected:
    void onCreationComplete() override {
        _log->screen = _screen;
        _log->data = data();
        _log->context = context();
        ++_log->count;
    }

private:
    QString _screen;
    Arrival* _log;
};

// A navigator whose screens are shown in a phone-sized frame, so rows can be tapped; it records the
// transition of every change of screen.
struct Stage {
    // Declared first and so destroyed last, because the lambda below writes into it for as long as
    // the navigator and the frame exist.
    std::vector<Transition> shown;
    ViewNavigator nav;
    QWidget frame;

    Stage() {
        frame.resize(480, 800);
        // Puts a new screen into the frame at full size and shows it, which gives its rows a
        // position that a click can hit. The frame is also the context object of both connections,
        // so they end with it.
        QObject::connect(&nav, &ViewNavigator::viewCreated, &frame, [this](View* v) {
            v->setParent(&frame);
            v->setGeometry(frame.rect());
            v->show();
        });
        // The push of the home screen is recorded too. A test that counts the transitions of one
        // tap has to clear the list first.
        QObject::connect(&nav, &ViewNavigator::activeViewChanged, &frame,
                         [this](View*, Transition t, ViewNavigator::Direction) { shown.push_back(t); });
        frame.show();
    }
};

class HomeViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        Device::resetForTests();
        // The default identity is not a Windows one, so tests see the behaviour of the other
        // platforms unless they set another identity themselves.
        Runtime::setIdentity(QStringLiteral("LNX 6.4.2"), QStringLiteral("Linux 6.1"));
    }
    void TearDown() override {
        // The factories are static and those set by standIn() hold a pointer to a local of the
        // test, so they must not reach the next one. TearDown also runs after a failed ASSERT.
        VareltaHomeView::resetScreenFactories();
        Runtime::resetIdentity();
        Device::resetForTests();
    }

    // The home screen as the navigator's first screen.
    VareltaHomeView* pushHome(ViewNavigator& nav) {
        nav.push<VareltaHomeView>();
        // Gives null when the active view is of another class, which is why callers check the
        // result before using it.
        return qobject_cast<VareltaHomeView*>(nav.activeView());
    }
    static void standIn(const QString& screen, Arrival* log) {
        VareltaHomeView::setScreenFactory(screen, [screen, log] { return new StandIn(screen, log); });
    }
    // Taps a row the way a finger does.
    static void tap(MenuList* menu, const QString& id) {
        // Finds the item by id, turns it into a row of the model and clicks the middle of that
        // row. An ASSERT in here leaves this helper and not the calling test, so callers check the
        // navigator's length afterwards.
        const MenuItemPtr item = menu->getMenuItem(id);
        ASSERT_NE(item, nullptr) << id.toStdString();
        // visualRect answers in viewport coordinates, so the click goes to the viewport and not to
        // the menu itself.
        const QRect r = menu->visualRect(menu->model()->index(menu->rowOf(item.get()), 0));
        ASSERT_FALSE(r.isEmpty()) << "row not laid out";
        QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, r.center());
    }
};

// The menu as "id|title|description" lines, top to bottom.
std::vector<std::string> menuOf(const VareltaHomeView& view) {
    std::vector<std::string> out;
    for (const MenuItemPtr& item : view.menu()->menuItems())
        out.push_back((item->id() + "|" + item->name() + "|" + item->description()).toStdString());
    return out;
}

const std::vector<std::string> FIXED = {
    "INTRODUCTION|Welcome|The Varelta",        "SERMONS|Sermons|Sermons of Ostrevan (A)",
    "LETTERS|Letters|Letters of Ostrevan (A)", "SAYINGS|Sayings|Sayings of Ostrevan (A)",
    "PLAYLISTS|Playlists|Favorites",           "BOOKMARKS|Bookmarks|Marked places and notes",
    "DOWNLOADS|Downloads|Queue and storage"};
// The last part is the name given to the stored item by the Catalogue fixture, and in the line
// below that of its playlist. They have to change together.
const std::string RESUME = "LAST-PLAYED-EMPTHREE|Resume|A saying kept";
const std::string RESUME_LIST = "LAST-PLAYED-PLAYITEM|Resume Playlist|Morning";

// At -1: after the playlists, before the bookmarks and downloads entries, which stay last.
std::vector<std::string> with(std::vector<std::string> menu, int at, const std::string& line) {
    menu.insert(at < 0 ? menu.end() - 2 : menu.begin() + at, line);
    return menu;
}

TEST_F(HomeViewTest, FreshInstallationShowsExactlyTheFixedEntries) {
    Catalogue db;
    ViewNavigator nav;
    VareltaHomeView* home = pushHome(nav);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->title(), QStringLiteral("Varelta Audio Player"));
    EXPECT_EQ(menuOf(*home), FIXED);
    EXPECT_EQ(home->lastEmpThree(), nullptr);
    EXPECT_EQ(home->lastPlayItem(), nullptr);
    // isHidden tells whether the box itself was hidden, so it works here although the screen is
    // not in a shown frame.
    EXPECT_TRUE(home->busyBox()->isHidden());
}

TEST_F(HomeViewTest, ResumeEntriesFollowTheSettings) {
    enum class Uid { Unset, Empty, Stored, Missing, Unknown, Deleted };
    struct Case {
        const char* name;
        Uid playItem;
        Uid empThree;
        std::vector<std::string> menu;
    };
    const std::vector<Case> cases = {
        {"no settings", Uid::Unset, Uid::Unset, FIXED},
        {"empty settings", Uid::Empty, Uid::Empty, FIXED},
        {"catalogue only", Uid::Unset, Uid::Stored, with(FIXED, 4, RESUME)},
        {"playlist only", Uid::Stored, Uid::Unset, with(FIXED, -1, RESUME_LIST)},
        {"both", Uid::Stored, Uid::Stored, with(with(FIXED, 4, RESUME), -1, RESUME_LIST)},
        {"deleted playlist entry, catalogue still evaluated", Uid::Deleted, Uid::Stored,
         with(FIXED, 4, RESUME)},
        {"unknown uids", Uid::Unknown, Uid::Unknown, FIXED},
        {"recordings not stored", Uid::Missing, Uid::Missing, FIXED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Catalogue db;
        auto uidOf = [&](Uid u, const data::EntityPtr& stored,
                         const data::EntityPtr& missing) -> std::string {
            switch (u) {
            case Uid::Stored:
                return stored->uid();
            case Uid::Missing:
                return missing->uid();
            case Uid::Unknown:
                return "0123456789ABCDEF0123456789ABCDEF";
            default:
                return "";
            }
        };
        if (c.playItem == Uid::Deleted) {
            ADM::instance().setParamValue(ADM::LAST_PLAYED_PLAYITEM_UID, db.entryStored->uid());
            bool removed = false;
            data::Responder r;
            r.result = [&](const Value&, const Value&) { removed = true; };
            ADM::DMan().remove(db.entryStored, &r);
            ASSERT_TRUE(removed);
        } else if (c.playItem != Uid::Unset) {
            ADM::instance().setParamValue(ADM::LAST_PLAYED_PLAYITEM_UID,
                                          uidOf(c.playItem, db.entryStored, db.entryMissing));
        }
        if (c.empThree != Uid::Unset)
            ADM::instance().setParamValue(ADM::LAST_PLAYED_EMPTHREE_UID,
                                          uidOf(c.empThree, db.stored, db.missing));

        ViewNavigator nav;
        VareltaHomeView* home = pushHome(nav);
        ASSERT_NE(home, nullptr);
        EXPECT_EQ(menuOf(*home), c.menu);
        const bool resume = std::find(c.menu.begin(), c.menu.end(), RESUME) != c.menu.end();
        const bool resumeList = std::find(c.menu.begin(), c.menu.end(), RESUME_LIST) != c.menu.end();
        if (resume) {
            ASSERT_NE(home->lastEmpThree(), nullptr);
            EXPECT_EQ(home->lastEmpThree()->uid(), db.stored->uid());
        }
        if (resumeList) {
            ASSERT_NE(home->lastPlayItem(), nullptr);
            EXPECT_EQ(home->lastPlayItem()->uid(), db.entryStored->uid());
        }
        for (const MenuItemPtr& item : home->menu()->menuItems())
            EXPECT_EQ(VareltaHomeView::menuIcon(*item).cacheKey(),
                      UIManager::icon(item->id().startsWith("LAST-PLAYED") ? UIManager::RESUME_ICON24
                                      : item->id() == "INTRODUCTION"       ? UIManager::VR_ICON24
                                      : item->id() == "PLAYLISTS"          ? UIManager::FAVOURITE_ICON24
                                      : item->id() == "BOOKMARKS"          ? UIManager::FAVOURITE_ICON24
                                      : item->id() == "DOWNLOADS"          ? UIManager::DOWNLOAD_ICON24
                                                                           : UIManager::PLAY_ICON24)
                          .cacheKey())
                << item->id().toStdString();
    }
}

TEST_F(HomeViewTest, ResetRecordingDropsResumeThoughTheSettingRemains) {
    Catalogue db;
    ADM::instance().setParamValue(ADM::LAST_PLAYED_EMPTHREE_UID, db.stored->uid());
    ADM::instance().setParamValue(ADM::LAST_PLAYED_PLAYITEM_UID, db.entryStored->uid());
    ViewNavigator nav;
    // A plain view lies underneath, so home is the second screen here and not the root.
    nav.pushView([] { return new View; });
    nav.push<VareltaHomeView>();
    ASSERT_EQ(menuOf(*qobject_cast<VareltaHomeView*>(nav.activeView())),
              with(with(FIXED, 4, RESUME), -1, RESUME_LIST));

    ASSERT_TRUE(ADM::instance().resetEmpThree(db.stored));
    // Rebuilt from the database on return: both entries lead to the reset recording.
    nav.push<WelcomeView>();
    nav.pop();
    // The view is fetched again, because coming back builds a new home screen and the earlier one
    // must not be used.
    auto* home = qobject_cast<VareltaHomeView*>(nav.activeView());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(menuOf(*home), FIXED);
    // The uid is still stored, so the entries went because of the state of the recording and not
    // because the setting was cleared.
    EXPECT_EQ(ADM::instance().getParamValue(ADM::LAST_PLAYED_EMPTHREE_UID), db.stored->uid());
}

TEST_F(HomeViewTest, FailedPlaylistLookupSkipsTheCatalogueLookup) {
    Catalogue db;
    ADM::instance().setParamValue(ADM::LAST_PLAYED_PLAYITEM_UID, db.entryStored->uid());
    ADM::instance().setParamValue(ADM::LAST_PLAYED_EMPTHREE_UID, db.stored->uid());
    // Without the table the playlist lookup ends in an error rather than in an empty result. The
    // stored item and its setting are intact, yet no resume entry is expected for it. The drop
    // comes last, since the fixture needs the table for its own rows.
    ASSERT_FALSE(ADM::DMan().executeSQL("DROP TABLE playItem").hadError);
    ViewNavigator nav;
    VareltaHomeView* home = pushHome(nav);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(menuOf(*home), FIXED);
    EXPECT_EQ(home->lastEmpThree(), nullptr);
}

TEST_F(HomeViewTest, IdleModeIsSetToNormalExceptOnWindows) {
    Catalogue db;
    {
        ViewNavigator nav;
        pushHome(nav);
        // Building the home screen once makes exactly one request.
        EXPECT_EQ(Device::idleModeRequests(), 1);
        EXPECT_EQ(Device::idleMode(), IdleMode::Normal);
    }
    Device::resetForTests();
    // This call is itself a request. After the reset the count goes from 0 to 1, so the 1 expected
    // below means that the home screen added none, and the mode stays as set here.
    Device::setIdleMode(IdleMode::KeepAwake);
    Runtime::setIdentity(QStringLiteral("WIN 6.4.2"), QStringLiteral("Windows 10"));
    ViewNavigator nav;
    pushHome(nav);
    EXPECT_EQ(Device::idleModeRequests(), 1);
    EXPECT_EQ(Device::idleMode(), IdleMode::KeepAwake);
}

TEST_F(HomeViewTest, EntriesPushTheirScreensWithDataContextAndTransition) {
    Catalogue db;
    ADM::instance().setParamValue(ADM::LAST_PLAYED_EMPTHREE_UID, db.stored->uid());
    ADM::instance().setParamValue(ADM::LAST_PLAYED_PLAYITEM_UID, db.entryStored->uid());
    Arrival arrival;
    standIn(VareltaHomeView::CATALOGUE_SCREEN, &arrival);
    standIn(VareltaHomeView::PLAYLISTS_SCREEN, &arrival);
    standIn(VareltaHomeView::DOWNLOADS_SCREEN, &arrival);
    // Entries for a type pass its letter as context and no data. Resume entries pass the entity as
    // data with an empty context, and appear without a slide.
    struct Case {
        QString id;
        QString screen;
        std::string context;
        enum { None, Item, Entry } data;
        Transition transition;
    };
    const Case cases[] = {
        {"SERMONS", VareltaHomeView::CATALOGUE_SCREEN, "S", Case::None, Transition::Slide},
        {"LETTERS", VareltaHomeView::CATALOGUE_SCREEN, "L", Case::None, Transition::Slide},
        {"SAYINGS", VareltaHomeView::CATALOGUE_SCREEN, "Y", Case::None, Transition::Slide},
        {"PLAYLISTS", VareltaHomeView::PLAYLISTS_SCREEN, "", Case::None, Transition::Slide},
        {"DOWNLOADS", VareltaHomeView::DOWNLOADS_SCREEN, "", Case::None, Transition::Slide},
        {"LAST-PLAYED-EMPTHREE", VareltaHomeView::CATALOGUE_SCREEN, "", Case::Item, Transition::None},
        {"LAST-PLAYED-PLAYITEM", VareltaHomeView::PLAYLISTS_SCREEN, "", Case::Entry, Transition::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        arrival = {};
        Stage stage;
        ViewNavigator& nav = stage.nav;
        VareltaHomeView* home = pushHome(nav);
        ASSERT_NE(home, nullptr);
        // Forgets the transition of pushing home, so the one expected below belongs to the tap.
        stage.shown.clear();
        bool busyWhenPushed = false;
        // The busy box is looked at just before the navigator changes screens, as afterwards the
        // home screen is no longer the active one. isVisible needs shown parents, which the Stage
        // frame provides.
        QObject::connect(&nav, &ViewNavigator::aboutToChangeView, home,
                         [&] { busyWhenPushed = home->busyBox()->isVisible(); });
        // Lets the pending layout run, as tap() needs a row with a non-empty rectangle.
        QCoreApplication::processEvents();
        tap(home->menu(), c.id);

        ASSERT_EQ(nav.length(), 2);
        EXPECT_TRUE(busyWhenPushed);
        EXPECT_EQ(arrival.count, 1);
        EXPECT_EQ(arrival.screen, c.screen);
        EXPECT_EQ(arrival.context.toString(), c.context);
        // Stops the test unless there is exactly one transition, so the index below is valid.
        ASSERT_EQ(stage.shown.size(), 1u);
        EXPECT_EQ(stage.shown[0], c.transition);
        if (c.data == Case::None)
            EXPECT_TRUE(arrival.data.isNone());
        else
            ASSERT_EQ(arrival.data,
                      Value(data::EntityPtr(c.data == Case::Item ? data::EntityPtr(db.stored)
                                                                 : data::EntityPtr(db.entryStored))));
    }
}

TEST_F(HomeViewTest, WelcomeAndCatalogueOpen) {
    Catalogue db;
    Stage stage;
    ViewNavigator& nav = stage.nav;
    VareltaHomeView* home = pushHome(nav);
    ASSERT_NE(home, nullptr);
    QCoreApplication::processEvents();
    // The catalogue entries push the catalogue list with their type; the fixture holds two sayings.
    struct Case {
        const char* id;
        const char* type;
        std::size_t rows;
    };
    // Both fixture items are of type "Y", hence two rows for the sayings and none for the other
    // two.
    for (const Case& c : {Case{"SERMONS", "S", 0}, Case{"LETTERS", "L", 0}, Case{"SAYINGS", "Y", 2}}) {
        SCOPED_TRACE(c.id);
        // The home screen is asked for in every round, because the pop at the end of the last one
        // brought up a new object.
        tap(qobject_cast<VareltaHomeView*>(nav.activeView())->menu(), c.id);
        ASSERT_EQ(nav.length(), 2);
        auto* list = qobject_cast<SermonsView*>(nav.activeView());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->context().toString(), c.type);
        EXPECT_TRUE(list->data().isNone());
        EXPECT_EQ(list->items().size(), c.rows);
        nav.pop();
        ASSERT_EQ(nav.length(), 1);
        // The new home screen has to lay out its rows before the next tap.
        QCoreApplication::processEvents();
    }

    tap(qobject_cast<VareltaHomeView*>(nav.activeView())->menu(), "INTRODUCTION");
    ASSERT_EQ(nav.length(), 2);
    EXPECT_NE(qobject_cast<WelcomeView*>(nav.activeView()), nullptr);
    // Back home, the screen is a new one with its busy box hidden.
    nav.pop();
    auto* again = qobject_cast<VareltaHomeView*>(nav.activeView());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->busyBox()->isHidden());
    EXPECT_EQ(menuOf(*again), FIXED);
}

TEST_F(HomeViewTest, ResumeOpensTheCatalogueListOfTheLastItemAndPlaysIt) {
    Catalogue db;
    ADM::instance().setParamValue(ADM::LAST_PLAYED_EMPTHREE_UID, db.stored->uid());
    Arrival played;
    // Takes the place of the play screen, so the test sees what would be played without playing
    // it.
    SermonsView::setPlayScreen([&played] { return new StandIn("play", &played); });
    Stage stage;
    VareltaHomeView* home = pushHome(stage.nav);
    ASSERT_NE(home, nullptr);
    QCoreApplication::processEvents();
    tap(home->menu(), "LAST-PLAYED-EMPTHREE");
    // Put back here because TearDown does not do it, and ahead of the checks below, as a failing
    // ASSERT would leave while the factory still points to a local.
    SermonsView::setPlayScreen({});
    ASSERT_EQ(stage.nav.length(), 3) << "home, the list of the item's type, the play screen";
    auto* list = qobject_cast<SermonsView*>(stage.nav.viewAt(1));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->data(), Value(data::EntityPtr(db.stored)));
    // No type comes in the context, yet both sayings are listed, so the list has to take its type
    // from the item it was given.
    EXPECT_TRUE(list->context().isNone());
    EXPECT_EQ(list->items().size(), 2u) << "the sayings";
    EXPECT_EQ(played.count, 1);
    EXPECT_EQ(played.data, Value(data::EntityPtr(db.stored)));
    EXPECT_EQ(stage.shown.back(), Transition::None);
}

} // namespace
