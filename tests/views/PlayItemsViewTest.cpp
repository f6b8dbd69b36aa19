#include "views/PlayItemsView.h"

#include "components/BusyBox.h"
#include "support/TempCatalogue.h"
#include "ui/alert/AlertBox.h"
#include "ui/callout/CalloutMenu.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/ItemList.h"
#include "ui/components/MenuList.h"
#include "ui/lookup/BrowseLookup.h"

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace varelta;
using data::Value;
using varelta::testing::Stage;
using varelta::testing::TempCatalogue;

namespace {

// Stands in for the play screen: records each arrival and returns what the real one returns.
struct Plays {
    std::vector<std::string> entries; // the uid of each entry played
    std::vector<bool> withContext;
};

class PlayStandIn : public View {
public:
    explicit PlayStandIn(Plays* log) : _log(log) { setReturnedValue(Value("BACK-FROM-PLAYING")); }

protected:
    void onCreationComplete() override {
        // The data and context passed to the push are readable here, once the view is created. An
        // empty string is logged when the data is no entity, so a wrong push still leaves a trace
        // in the log.
        _log->entries.push_back(data().is(Value::Kind::Entity) ? data().asEntity()->uid() : "");
        _log->withContext.push_back(!context().isNone());
    }

private:
    Plays* _log;
};

class Below : public View {};

class PlayItemsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlayItemsView::setPlayScreenFactory([this] { return new PlayStandIn(&plays); });
        seed();
    }
    // A new database with the playlist and the four catalogue items, and a new navigator.
    void restart() {
        // The order matters: the screens go first, while their catalogue still exists. The old
        // catalogue is then closed before the new one is made, since plain assignment would build
        // the second while the first was still alive. The log of plays is not cleared here.
        stage.reset();
        db.reset();
        db = std::make_unique<TempCatalogue>();
        stage = std::make_unique<Stage>();
        seed();
    }
    // Sermon and saying have a stored recording, letter and spare have none. The tests leave spare
    // out of the seeded playlist, so it remains as something to add. The shared pointers are
    // overwritten, so entries built from older ones do not fit the new catalogue.
    void seed() {
        list = TempCatalogue::playlist("Morning", "Daily");
        sermon = TempCatalogue::item("S", 1, "Sermon 1", "On patience", true);
        letter = TempCatalogue::item("L", 1, "Letter 1", "To a friend", false);
        saying = TempCatalogue::item("Y", 1, "Saying 1", "Short words", true);
        spare = TempCatalogue::item("S", 2, "Sermon 2", "On service", false);
    }
    void TearDown() override { PlayItemsView::setPlayScreenFactory({}); }

    // With an entry as the context the play screen covers this one during the push, so a caller
    // must take the list from the navigator after a pop and not rely on the pointer returned here.
    PlayItemsView* open(const Value& context = Value("VIEW")) {
        stage->nav.push<Below>();
        stage->nav.push<PlayItemsView>(Value(data::EntityPtr(list)), context);
        return qobject_cast<PlayItemsView*>(stage->nav.viewAt(1));
    }
    // The listed entries as "name:seq", top to bottom.
    static std::vector<std::string> listed(const PlayItemsView& view) {
        std::vector<std::string> out;
        for (const Value& v : view.items()) {
            // The place is put next to the name so that one comparison checks both the order and
            // the stored numbers, gaps included.
            auto e = std::dynamic_pointer_cast<PlayItem>(v.asEntity());
            out.push_back(e->empThree()->name() + ":" + std::to_string(e->seq()));
        }
        return out;
    }
    // Calls the handler directly, with first and last worked out from the index as the menu would
    // report them. With three entries, index 2 gives last and index 0 gives first. The at call
    // throws on an index outside the list.
    static void menu(PlayItemsView* view, const QString& id, int index) {
        LongPressMenuEvent e;
        e.id = id;
        e.selectedIndex = index;
        e.selectedItem = view->items().at(static_cast<std::size_t>(index));
        e.first = index == 0;
        e.last = index == static_cast<int>(view->items().size()) - 1;
        view->longPressMenuItemSelected(e);
    }
    // The add button, the delayed query and the lookup; gives the open lookup.
    static BrowseLookup* openLookup(PlayItemsView* view) {
        QTest::mouseClick(view->butAdd(), Qt::LeftButton);
        EXPECT_FALSE(view->busyBox()->isHidden()) << "busy while the lookup is prepared";
        EXPECT_TRUE(view->addTimer()->isActive());
        EXPECT_EQ(view->addTimer()->interval(), 300);
        // Runs the query by hand instead of waiting out the 300 ms; the lookup is then there at
        // once, or null if the query failed.
        view->queryAvailable();
        return view->lookup();
    }
    static std::vector<std::string> offered(const BrowseLookup& lookup) {
        std::vector<std::string> out;
        for (const Value& v : lookup.dataProvider())
            out.push_back(v.asRecord()->get("name").toString());
        // Sorted so that the tests depend on which items are offered and not on the order of the
        // query.
        std::sort(out.begin(), out.end());
        return out;
    }
    static void pick(BrowseLookup* lookup, const std::string& name) {
        // The index has to come from the rows the list widget shows, as that is what
        // setSelectedIndex counts. A name that is not shown leaves the selection as it was, and
        // SELECT is clicked all the same.
        const data::List& shown = lookup->list()->items();
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (shown[i].asRecord()->get("name").toString() == name)
                lookup->list()->setSelectedIndex(static_cast<int>(i));
        QTest::mouseClick(lookup->closeButton(BrowseLookup::SELECT), Qt::LeftButton);
    }

    // Comes before the stage so that, with members destroyed in reverse order, the screens are
    // gone before the catalogue.
    std::unique_ptr<TempCatalogue> db = std::make_unique<TempCatalogue>();
    std::unique_ptr<Stage> stage = std::make_unique<Stage>();
    Plays plays;
    std::shared_ptr<PlayHead> list;
    std::shared_ptr<EmpThree> sermon, letter, saying, spare;
};

} // namespace

TEST_F(PlayItemsViewTest, NoSearchButtonIsOfferedThatWouldDoNothing) {
    PlayItemsView* view = open();
    ASSERT_NE(view, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->actionContent().contains(view->butSearch()));
    EXPECT_FALSE(view->butSearch()->isVisible());
    EXPECT_TRUE(view->actionContent().contains(view->butAdd()));
}

TEST_F(PlayItemsViewTest, BannerShowsTheDescriptionOnlyWhenThereIsOne) {
    struct Case {
        const char* name;
        const char* description;
        const char* banner;
    };
    // The third case has a description of blanks, which must count as no description: the banner
    // is "Spaces" without an empty pair of brackets.
    const Case cases[] = {
        {"Walk", "Long days", "Walk (Long days)"},
        {"Dup", "", "Dup"},
        {"Spaces", "   ", "Spaces"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // Replaces the seeded playlist, because open shows whatever list points to.
        list = TempCatalogue::playlist(c.name, c.description);
        PlayItemsView* view = open();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->labBanner()->text().toStdString(), c.banner);
    }
}

TEST_F(PlayItemsViewTest, ListsTheEntriesInPlayingOrderUnderTheBanner) {
    // Inserted as 10, 2, 9, so the order of insertion would fail the check below. Sorting the
    // numbers as text would fail it too, as it gives 10, 2, 9.
    TempCatalogue::entry(list, saying, 10);
    TempCatalogue::entry(list, sermon, 2);
    TempCatalogue::entry(list, letter, 9);
    auto other = TempCatalogue::playlist("Evening", "Late");
    TempCatalogue::entry(other, spare, 1);
    PlayItemsView* view = open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(listed(*view), (std::vector<std::string>{"Sermon 1:2", "Letter 1:9", "Saying 1:10"}))
        << "numeric order, this playlist only";
    EXPECT_EQ(view->title(), "Playlist");
    EXPECT_EQ(view->labBanner()->text(), "Morning (Daily)");
    EXPECT_FALSE(view->labBanner()->isHidden());
    EXPECT_EQ(view->itemListUI()->labFunc(view->items()[1]), "Letter 1");
    EXPECT_EQ(view->itemListUI()->msgFunc(view->items()[1]), "To a friend");
    // Icons are compared by cache key because QIcon has no equality operator; copies of one icon
    // share the key. The first entry has a recording and shows the play icon, the second has none
    // and shows the download icon.
    EXPECT_EQ(view->itemListUI()->deduceIcon(view->items()[0]).cacheKey(),
              PlayItemsView::playIcon().cacheKey());
    EXPECT_EQ(view->itemListUI()->deduceIcon(view->items()[1]).cacheKey(),
              PlayItemsView::downloadIcon().cacheKey());
    std::vector<QString> ids;
    for (const QVariantMap& m : view->itemListUI()->menuItems())
        ids.push_back(m.value("id").toString());
    EXPECT_EQ(ids, (std::vector<QString>{"UP", "DOWN", "CANCEL", "DELETE"})) << "delete last";
    EXPECT_TRUE(view->itemListUI()->hasMenu());
}

TEST_F(PlayItemsViewTest, AddingOffersWhatIsNotInThePlaylistAndAppendsAfterTheLastPlace) {
    struct Case {
        const char* name;
        std::vector<int> seqs; // places of sermon, letter, ... already in the playlist
        int expectedSeq;
    };
    const std::vector<Case> cases = {{"empty playlist", {}, 1}, {"after 1, 2 and 5", {1, 2, 5}, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        const std::vector<std::shared_ptr<EmpThree>> held = {sermon, letter, saying};
        for (std::size_t i = 0; i < c.seqs.size(); ++i)
            TempCatalogue::entry(list, held[i], c.seqs[i]);
        PlayItemsView* view = open();
        BrowseLookup* lookup = openLookup(view);
        ASSERT_NE(lookup, nullptr);
        EXPECT_EQ(lookup->title(), "Add a recording to " + QString::fromStdString(list->name()))
            << "it lists recordings of every kind";
        std::vector<std::string> expected = {"Sermon 2"};
        if (c.seqs.empty())
            expected = {"Letter 1", "Saying 1", "Sermon 1", "Sermon 2"};
        EXPECT_EQ(offered(*lookup), expected) << "items of every kind not yet in the playlist";

        pick(lookup, "Sermon 2");
        EXPECT_TRUE(view->busyBox()->isHidden());
        ASSERT_FALSE(view->items().empty());
        EXPECT_EQ(listed(*view).back(), "Sermon 2:" + std::to_string(c.expectedSeq));
        EXPECT_EQ(TempCatalogue::rows("SELECT seq FROM playItem WHERE empThree_uid = '" + spare->uid() + "'"),
                  (std::vector<std::string>{"seq=" + std::to_string(c.expectedSeq)}));

        lookup = openLookup(view);
        ASSERT_NE(lookup, nullptr);
        const std::vector<std::string> now = offered(*lookup);
        EXPECT_EQ(std::count(now.begin(), now.end(), "Sermon 2"), 0)
            << "an item added once is not offered again";
        QTest::mouseClick(lookup->closeButton(BrowseLookup::CANCEL), Qt::LeftButton);
    }
}

TEST_F(PlayItemsViewTest, TheDelayedQueryRunsByItsTimerAndCancelAddsNothing) {
    PlayItemsView* view = open();
    QTest::mouseClick(view->butAdd(), Qt::LeftButton);
    // This is the one test that lets the timer fire by itself; qWaitFor keeps the event loop
    // running and returns as soon as the lookup is there, at the latest after 2 seconds.
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->lookup() != nullptr; }, 2000)) << "the 300 ms timer";
    EXPECT_FALSE(view->busyBox()->isHidden());
    // A row is selected first, so the empty table afterwards shows that CANCEL ignores the
    // selection.
    view->lookup()->list()->setSelectedIndex(0);
    QTest::mouseClick(view->lookup()->closeButton(BrowseLookup::CANCEL), Qt::LeftButton);
    EXPECT_TRUE(view->busyBox()->isHidden());
    EXPECT_TRUE(view->items().empty());
    EXPECT_TRUE(TempCatalogue::rows("SELECT uid FROM playItem").empty());
    EXPECT_TRUE(view->availableItems().empty()) << "the rows live only while the lookup is open";
}

TEST_F(PlayItemsViewTest, UpAndDownExchangePlacesAndKeepGaps) {
    struct Case {
        const char* name;
        QString id;
        int index;
        std::vector<std::string> after;
    };
    // The places 1, 2 and 5 stay as they are and two neighbours trade theirs. Moving "Saying 1" up
    // from 5 gives it 2 and gives "Letter 1" 5, so the gap remains between the second and the
    // third entry. A move past either end changes nothing.
    const std::vector<Case> cases = {
        {"up on the first", "UP", 0, {"Sermon 1:1", "Letter 1:2", "Saying 1:5"}},
        {"up on the second", "UP", 1, {"Letter 1:1", "Sermon 1:2", "Saying 1:5"}},
        {"up across the gap", "UP", 2, {"Sermon 1:1", "Saying 1:2", "Letter 1:5"}},
        {"down on the last", "DOWN", 2, {"Sermon 1:1", "Letter 1:2", "Saying 1:5"}},
        {"down on the first", "DOWN", 0, {"Letter 1:1", "Sermon 1:2", "Saying 1:5"}},
        {"cancel", "CANCEL", 1, {"Sermon 1:1", "Letter 1:2", "Saying 1:5"}},
        {"an id the screen does not know", "EDIT", 1, {"Sermon 1:1", "Letter 1:2", "Saying 1:5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        TempCatalogue::entry(list, sermon, 1);
        TempCatalogue::entry(list, letter, 2);
        TempCatalogue::entry(list, saying, 5);
        PlayItemsView* view = open();
        menu(view, c.id, c.index);
        EXPECT_EQ(listed(*view), c.after);
        EXPECT_EQ(PopUp::topmost(), nullptr) << "no question, no message";
    }
}

TEST_F(PlayItemsViewTest, UpIsNotOfferedOnTheFirstRowNorDownOnTheLast) {
    struct Case {
        const char* name;
        int entries;
        int row;
        QStringList ids;
    };
    const std::vector<Case> cases = {
        {"the first of three", 3, 0, {"DOWN", "CANCEL", "DELETE"}},
        {"the middle one", 3, 1, {"UP", "DOWN", "CANCEL", "DELETE"}},
        {"the last of three", 3, 2, {"UP", "CANCEL", "DELETE"}},
        {"the only one", 1, 0, {"CANCEL", "DELETE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        const std::shared_ptr<EmpThree> items[] = {sermon, letter, saying};
        for (int i = 0; i < c.entries; ++i)
            TempCatalogue::entry(list, items[i], i + 1);
        PlayItemsView* view = open();
        ASSERT_EQ(int(view->items().size()), c.entries);
        ASSERT_TRUE(view->itemListUI()->openMenuOnRow(c.row));
        QStringList ids;
        for (const MenuItemPtr& entry : view->itemListUI()->cMenu()->menu()->menuItems())
            ids << entry->id();
        EXPECT_EQ(ids, c.ids);
        view->itemListUI()->cMenu()->dismiss();
    }
}

TEST_F(PlayItemsViewTest, DeleteAsksByTheItemTitleAndRemovesOnlyTheEntry) {
    TempCatalogue::entry(list, sermon, 1);
    TempCatalogue::entry(list, letter, 2);
    TempCatalogue::entry(list, saying, 3);
    PlayItemsView* view = open();
    menu(view, "DELETE", 1);
    auto* box = qobject_cast<AlertBox*>(PopUp::topmost());
    ASSERT_NE(box, nullptr);
    // The question names the item by "To a friend", the text of its second line in the list, and
    // not by "Letter 1".
    EXPECT_EQ(box->text(), "Are you sure you want to Delete Sermon 'To a friend'?");
    EXPECT_EQ(box->title(), "Delete Sermon");
    box->button(AlertBox::YES)->click();
    EXPECT_EQ(listed(*view), (std::vector<std::string>{"Sermon 1:1", "Saying 1:3"})) << "no renumbering";
    EXPECT_EQ(TempCatalogue::rows("SELECT name FROM empThree WHERE uid = '" + letter->uid() + "'").size(), 1u)
        << "the catalogue item stays";
}

TEST_F(PlayItemsViewTest, ATapPlaysTheEntryAndTheResumeEntryPlaysOnce) {
    auto first = TempCatalogue::entry(list, sermon, 1);
    auto second = TempCatalogue::entry(list, saying, 2);
    // An entry as the context asks the screen to play it at once, where the "VIEW" of the other
    // tests just lists.
    PlayItemsView* view = open(Value(data::EntityPtr(second)));
    ASSERT_EQ(plays.entries, (std::vector<std::string>{second->uid()})) << "the resume entry plays at once";
    // The play screen gets the entry as its data and no context.
    EXPECT_FALSE(plays.withContext[0]);
    ASSERT_NE(dynamic_cast<PlayStandIn*>(stage->nav.activeView()), nullptr);

    stage->nav.pop();
    view = qobject_cast<PlayItemsView*>(stage->nav.activeView());
    ASSERT_NE(view, nullptr) << "back on the list";
    EXPECT_EQ(plays.entries.size(), 1u) << "not played again on return";
    EXPECT_EQ(view->labBanner()->text(), "Morning (Daily)");
    EXPECT_TRUE(view->busyBox()->isHidden());

    const QRect row = view->itemListUI()->visualRect(view->itemListUI()->model()->index(0, 0));
    QTest::mouseClick(view->itemListUI()->viewport(), Qt::LeftButton, {}, row.center());
    // Row 0 is the sermon at place 1, so its uid follows the resumed one in the log. The log holds
    // both plays, in the order they happened.
    EXPECT_EQ(plays.entries, (std::vector<std::string>{second->uid(), first->uid()}));
    stage->nav.pop();
    ASSERT_NE(qobject_cast<PlayItemsView*>(stage->nav.activeView()), nullptr);
    stage->nav.pop();
    // Leaving the playlist must give its own value, not pass on the "BACK-FROM-PLAYING" it
    // received from the play screen.
    EXPECT_EQ(stage->nav.poppedViewReturnedValue(), Value("BACK-FROM-PLAYLIST"));
}

TEST_F(PlayItemsViewTest, FailedQueryOrInsertIsShownUnderItsToken) {
    PlayItemsView* view = open();
    // A playlist that refuses every new entry.
    TempCatalogue::rows(
        "CREATE TRIGGER refuse BEFORE INSERT ON playItem BEGIN SELECT RAISE(ABORT, 'no room'); END");
    // The trigger aborts the insert with its own text, and that text has to reach the alert.
    // Reading and listing still work, so the lookup opens as usual.
    pick(openLookup(view), "Letter 1");
    ASSERT_NE(view->alert(), nullptr);
    EXPECT_EQ(view->alert()->title(), "addPlayItem");
    EXPECT_NE(view->alert()->text().indexOf("no room"), -1) << view->alert()->text().toStdString();
    EXPECT_TRUE(view->items().empty());
    // Closes the first alert, so the one checked below belongs to the failed query.
    view->alert()->button(AlertBox::OK)->click();

    // Without the table the search for items not yet in the playlist fails, and SQLite names the
    // table in its message.
    TempCatalogue::rows("DROP TABLE playItem");
    QTest::mouseClick(view->butAdd(), Qt::LeftButton);
    view->queryAvailable();
    EXPECT_EQ(view->lookup(), nullptr);
    ASSERT_NE(view->alert(), nullptr);
    EXPECT_EQ(view->alert()->title(), "getSermonsToAdd");
    EXPECT_NE(view->alert()->text().indexOf("playItem"), -1) << view->alert()->text().toStdString();
    // The add button raised the busy box, and on this path no lookup will close to lower it, so
    // the failure itself has to do so.
    EXPECT_TRUE(view->busyBox()->isHidden());
}
