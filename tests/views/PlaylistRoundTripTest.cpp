// A playlist's whole life through the real screens on a copy of the shipped catalogue: made in the
// form, filled through the lookup, reordered and thinned by the press-and-hold menu, played, offered
// for resuming on the home menu, and deleted with its entries.
#include "admin/PlaylistAdmin.h"
#include "dataobj/ADM.h"
#include "support/TempCatalogue.h"
#include "ui/alert/AlertBox.h"
#include "ui/callout/CalloutMenu.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/ItemList.h"
#include "ui/components/MenuList.h"
#include "ui/lookup/BrowseLookup.h"
#include "ui/lookup/TextInputEx.h"
#include "views/PlayHeadView.h"
#include "views/PlayItemsView.h"
#include "views/PlaySermonView.h"
#include "views/VareltaHomeView.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using namespace varelta;
using data::Value;
using varelta::testing::Stage;
using varelta::testing::TempCatalogue;

namespace {

// The test framework builds a new fixture object for each test, so folder, catalogue and stage
// start fresh. The static helpers work only on the widgets handed to them and can't see which
// screen is on top.
class PlaylistRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Goes first so that instance(setup) starts from the path given here and not from an
        // instance left by an earlier test.
        ADM::releaseInstance();
        ADM::Setup setup;
        // The shipped catalogue, with its stored sample recordings.
        setup.workingFile = dir.filePath("com.orbekin.vr/com.orbekin.vr.db");
        ASSERT_TRUE(ADM::instance(setup).startupError().isEmpty());
    }
    void TearDown() override {
        // The screens go while the catalogue is still open. Left to the member's own destruction,
        // they would outlive the ADM instance, because members are destroyed only after TearDown.
        stage.reset();
        ADM::releaseInstance();
    }

    // The pointer is good only while that screen exists, so the test fetches it again after a
    // change of screen and checks it for null.
    template <class T> T* active() { return stage->active<T>(); }

    // Goes from id to item to row to a point on the screen, so the click takes the same path as a
    // finger. A failed ASSERT leaves only this helper, not the calling test.
    static void tapMenu(MenuList* menu, const QString& id) {
        const MenuItemPtr item = menu->getMenuItem(id);
        ASSERT_NE(item, nullptr) << id.toStdString();
        const QRect r = menu->visualRect(menu->model()->index(menu->rowOf(item.get()), 0));
        QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, r.center());
        // Lets queued events run, so that the caller finds the new screen already active.
        QCoreApplication::processEvents();
    }
    // The point is in viewport coordinates, which is why the mouse events go to viewport() and not
    // to the list itself.
    static QPoint rowCentre(ItemList* list, int row) {
        return list->visualRect(list->model()->index(row, 0)).center();
    }
    static void tapRow(ListUI* view, int row) {
        QTest::mouseClick(view->itemListUI()->viewport(), Qt::LeftButton, {},
                          rowCentre(view->itemListUI(), row));
        QCoreApplication::processEvents();
    }
    // A finger held still on the row until its menu opens, then the entry tapped.
    static void holdAndChoose(ListUI* view, int row, const QString& id) {
        ItemList* list = view->itemListUI();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, rowCentre(list, row));
        // Waiting this way keeps the event loop running, so the hold can be noticed. The 3000 ms
        // are a limit, not a delay. The release follows only once the menu is open.
        ASSERT_TRUE(QTest::qWaitFor([list] { return list->cMenu() && list->cMenu()->isOpen(); }, 3000));
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, rowCentre(list, row));
        tapMenu(list->cMenu()->menu(), id);
    }
    // Needs the question to be the topmost popup: any other kind of popup makes the cast give null
    // and stops the helper.
    static void answerYes() {
        auto* box = qobject_cast<AlertBox*>(PopUp::topmost());
        ASSERT_NE(box, nullptr);
        box->button(AlertBox::YES)->click();
        QCoreApplication::processEvents();
    }
    void addThroughLookup(PlayItemsView* view, const QString& name) {
        QTest::mouseClick(view->butAdd(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([view] { return view->lookup() != nullptr; }, 3000));
        BrowseLookup* lookup = view->lookup();
        // The ^ and $ pin the whole name. A plain "Sermon 1" is also contained in a name such as
        // "Sermon 10", and the check below wants exactly one row.
        lookup->tiSearchText()->setText("^" + name + "$");
        QTest::mouseClick(lookup->searchButton(), Qt::LeftButton);
        ASSERT_EQ(lookup->list()->count(), 1) << name.toStdString();
        // The tap only marks the row; closing with SELECT hands it to the playlist.
        tapRow0(lookup->list());
        QTest::mouseClick(lookup->closeButton(BrowseLookup::SELECT), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    static void tapRow0(ItemList* list) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(list, 0));
    }
    // Joins name and sequence number, as in "Letter 1:2", so one comparison checks both the order
    // shown and the numbers held by the entries.
    static std::vector<std::string> listed(const PlayItemsView& view) {
        std::vector<std::string> out;
        for (const Value& v : view.items()) {
            auto e = std::dynamic_pointer_cast<PlayItem>(v.asEntity());
            out.push_back(e->empThree()->name() + ":" + std::to_string(e->seq()));
        }
        return out;
    }
    // Keeps the menu's order, which the test needs to see what directly follows PLAYLISTS.
    static std::vector<QString> menuIds(VareltaHomeView* home) {
        std::vector<QString> ids;
        for (const MenuItemPtr& m : home->menu()->menuItems())
            ids.push_back(m->id());
        return ids;
    }

    // Deleted with the fixture, after TearDown has released the catalogue inside it.
    QTemporaryDir dir;
    std::unique_ptr<Stage> stage = std::make_unique<Stage>();
};

} // namespace

TEST_F(PlaylistRoundTripTest, MakeFillReorderPlayResumeAndDelete) {
    stage->nav.push<VareltaHomeView>();
    tapMenu(active<VareltaHomeView>()->menu(), "PLAYLISTS");
    PlayHeadView* heads = active<PlayHeadView>();
    ASSERT_NE(heads, nullptr);
    EXPECT_TRUE(heads->items().empty());

    QTest::mouseClick(heads->butAdd(), Qt::LeftButton);
    auto* form = active<PlaylistAdmin>();
    ASSERT_NE(form, nullptr);
    qobject_cast<TextInputEx*>(form->editorFor("name"))->setText("Morning");
    qobject_cast<TextInputEx*>(form->editorFor("description"))->setText("Daily");
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    heads = active<PlayHeadView>();
    ASSERT_NE(heads, nullptr);
    ASSERT_EQ(heads->items().size(), 1u);

    tapRow(heads, 0);
    PlayItemsView* items = active<PlayItemsView>();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->labBanner()->text(), "Morning (Daily)");
    for (const char* name : {"Sermon 1", "Letter 1", "Saying 1"})
        addThroughLookup(items, name);
    ASSERT_EQ(listed(*items), (std::vector<std::string>{"Sermon 1:1", "Letter 1:2", "Saying 1:3"}));

    // Traced: Sermon, Letter, Saying becomes Sermon, Saying, Letter by the first UP, and Saying,
    // Sermon, Letter by the second. The numbers follow the places, so they read 1, 2, 3 again.
    holdAndChoose(items, 2, "UP");
    holdAndChoose(items, 1, "UP");
    EXPECT_EQ(listed(*items), (std::vector<std::string>{"Saying 1:1", "Sermon 1:2", "Letter 1:3"}));
    holdAndChoose(items, 1, "DELETE");
    answerYes();
    // Deleting closes no gap: Letter 1 keeps number 3 although it is now the second row.
    EXPECT_EQ(listed(*items), (std::vector<std::string>{"Saying 1:1", "Letter 1:3"}));
    const std::string playedUid = items->items()[0].asEntity()->uid();

    tapRow(items, 0);
    auto* play = active<PlaySermonView>();
    ASSERT_NE(play, nullptr);
    // The play screen gets the playlist entry itself, not the recording's item, so the uid
    // compared is the entry's.
    EXPECT_EQ(play->data().asEntity()->uid(), playedUid);
    play->playClicked();
    QTest::mouseClick(play->butBack(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return active<PlayItemsView>() != nullptr; }, 5000));
    EXPECT_EQ(ADM::instance().getParamValue(ADM::LAST_PLAYED_PLAYITEM_UID), playedUid);

    // Each butHome goes one level back here: from the entries to the playlists, then to the home
    // menu.
    QTest::mouseClick(active<PlayItemsView>()->butHome(), Qt::LeftButton);
    ASSERT_NE(active<PlayHeadView>(), nullptr);
    QTest::mouseClick(active<PlayHeadView>()->butHome(), Qt::LeftButton);
    VareltaHomeView* home = active<VareltaHomeView>();
    ASSERT_NE(home, nullptr);
    const auto ids = menuIds(home);
    const auto playlists = std::find(ids.begin(), ids.end(), "PLAYLISTS");
    // Both conditions must hold before playlists + 1 may be read.
    ASSERT_TRUE(playlists != ids.end() && playlists + 1 != ids.end());
    ASSERT_EQ(*(playlists + 1), "LAST-PLAYED-PLAYITEM") << "directly after the playlists";
    EXPECT_EQ(home->menu()->getMenuItem("LAST-PLAYED-PLAYITEM")->name(), "Resume Playlist");
    // The entry is described by the playlist's name, not by the item last played.
    EXPECT_EQ(home->menu()->getMenuItem("LAST-PLAYED-PLAYITEM")->description(), "Morning");

    tapMenu(home->menu(), "PLAYLISTS");
    heads = active<PlayHeadView>();
    ASSERT_NE(heads, nullptr);
    holdAndChoose(heads, 0, "DELETE");
    answerYes();
    EXPECT_TRUE(heads->items().empty());
    EXPECT_TRUE(TempCatalogue::rows("SELECT uid FROM playItem").empty()) << "the entries went with it";
    QTest::mouseClick(heads->butHome(), Qt::LeftButton);
    home = active<VareltaHomeView>();
    ASSERT_NE(home, nullptr);
    // The test never clears the stored uid itself; with its entry deleted, the home menu must drop
    // the resume offer.
    EXPECT_EQ(home->menu()->getMenuItem("LAST-PLAYED-PLAYITEM"), nullptr);
}
