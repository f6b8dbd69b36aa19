#include "views/PlayHeadView.h"

#include "admin/PlaylistAdmin.h"
#include "components/BusyBox.h"
#include "support/TempCatalogue.h"
#include "ui/alert/AlertBox.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/ItemList.h"
#include "ui/components/MenuList.h"
#include "ui/utils/UIManager.h"
#include "views/PlayItemsView.h"
#include "views/VareltaHomeView.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace varelta;
using data::Value;
using varelta::testing::Stage;
using varelta::testing::TempCatalogue;

namespace {

// Takes the place of the play screen: its creation counts as one playback, and the returned value
// is fixed in the constructor, so a plain pop already carries it back.
class PlayStandIn : public View {
public:
    explicit PlayStandIn(int* count) : _count(count) { setReturnedValue(Value("BACK-FROM-PLAYING")); }

protected:
    void onCreationComplete() override { ++*_count; }

private:
    int* _count;
};

// Gives the navigator a bottom screen, so the screen under test sits at index 1 and can itself be
// popped.
class Below : public View {};

class PlayHeadViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda holds this fixture's address and passes on a pointer to its counter, so it
        // must not outlive the fixture.
        PlayItemsView::setPlayScreenFactory([this] { return new PlayStandIn(&played); });
    }
    // The factory is static and GoogleTest builds a new fixture for each test, so a lambda left
    // here would point into a destroyed one.
    void TearDown() override { PlayItemsView::setPlayScreenFactory({}); }

    PlayHeadView* open(const Value& dataObject = {}) {
        stage.nav.push<Below>();
        stage.nav.push<PlayHeadView>(dataObject, {}, Transition::None);
        return qobject_cast<PlayHeadView*>(stage.nav.viewAt(1));
    }
    template <class T> T* active() const { return stage.active<T>(); }
    static std::vector<std::string> names(const ListUI& view) {
        std::vector<std::string> out;
        for (const Value& v : view.items())
            out.push_back(v.asEntity()->get("name").toString());
        return out;
    }
    // An ASSERT in a helper returns from the helper alone, so after a failed tap the test itself
    // runs on and its next check fails too. The click goes to the viewport because the rectangle
    // of a row is in viewport coordinates.
    static void tapRow(ListUI* view, int row) {
        ItemList* list = view->itemListUI();
        const QRect r = list->visualRect(list->model()->index(row, 0));
        ASSERT_FALSE(r.isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QCoreApplication::processEvents();
    }

    // Declared before the stage and so destroyed after it: the views are gone before the catalogue
    // closes.
    TempCatalogue db;
    Stage stage;
    int played = 0;
};

} // namespace

TEST_F(PlayHeadViewTest, ListsPlaylistsByNameIgnoringCase) {
    TempCatalogue::playlist("morning", "Daily");
    TempCatalogue::playlist("Evening", "Late");
    TempCatalogue::playlist("Noon", "");
    PlayHeadView* view = open();
    ASSERT_NE(view, nullptr);
    // A plain byte order would put "Noon" before "morning", since capitals sort first; this order
    // holds only when case is ignored.
    EXPECT_EQ(names(*view), (std::vector<std::string>{"Evening", "morning", "Noon"}));
    EXPECT_EQ(view->labBanner()->text(), "Playlists");
    EXPECT_EQ(view->itemListUI()->msgFunc(view->items()[1]), "Daily");
    EXPECT_EQ(view->itemListUI()->deduceIcon(view->items()[0]).cacheKey(),
              UIManager::icon(UIManager::FAVOURITE_ICON24).cacheKey());
    // "EN" occurs in "Evening" only when case is ignored, and in neither of the other two names.
    // The direct getList call runs the search without relying on a key press or a timer.
    view->searchTxt()->setText("EN");
    view->getList();
    EXPECT_EQ(names(*view), (std::vector<std::string>{"Evening"}));
}

TEST_F(PlayHeadViewTest, WithoutPlaylistsTheNoticeShowsAndAddOpensTheNewPlaylistForm) {
    PlayHeadView* view = open();
    EXPECT_TRUE(view->items().empty());
    EXPECT_FALSE(view->labInfo()->isHidden());
    EXPECT_TRUE(view->itemListUI()->isHidden());
    QTest::mouseClick(view->butAdd(), Qt::LeftButton);
    auto* form = active<PlaylistAdmin>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), "New Playlist");
    EXPECT_EQ(form->context(), Value("ADD"));
    // The form must get a PlayHead object of its own, still without a name, since there is no row
    // it could come from.
    ASSERT_NE(std::dynamic_pointer_cast<PlayHead>(form->entity()), nullptr);
    EXPECT_TRUE(form->entity()->get("name").toString().empty());
}

TEST_F(PlayHeadViewTest, ATapOpensThePlaylistAndEditOpensTheForm) {
    auto morning = TempCatalogue::playlist("Morning", "Daily");
    PlayHeadView* view = open();
    tapRow(view, 0);
    auto* items = active<PlayItemsView>();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->playlist(), morning);
    EXPECT_EQ(items->context(), Value("VIEW"));
    EXPECT_EQ(played, 0);

    // The playlist screen was covered by the tapped playlist, so the old pointer is replaced by
    // the view that is active after the pop.
    stage.nav.pop();
    view = active<PlayHeadView>();
    ASSERT_NE(view, nullptr);
    // The event is filled by hand as the long-press menu would deliver it, which leaves the menu
    // popup itself out of the test.
    LongPressMenuEvent edit;
    edit.id = "EDIT";
    edit.selectedIndex = 0;
    edit.selectedItem = view->items()[0];
    view->longPressMenuItemSelected(edit);
    auto* form = active<PlaylistAdmin>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), "Edit Playlist");
}

TEST_F(PlayHeadViewTest, DeleteAsksByTheDescriptionAndTheEntriesGoWithThePlaylist) {
    auto morning = TempCatalogue::playlist("Morning", "Daily");
    auto evening = TempCatalogue::playlist("Evening", "Late");
    auto item = TempCatalogue::item("S", 1, "Sermon 1", "On patience", true);
    TempCatalogue::entry(morning, item, 1);
    TempCatalogue::entry(evening, item, 1);
    PlayHeadView* view = open();
    LongPressMenuEvent del;
    del.id = "DELETE";
    // The list is sorted by name, so index 1 is "Morning" although it was created first.
    del.selectedIndex = 1;
    del.selectedItem = view->items()[1];
    view->longPressMenuItemSelected(del);
    auto* box = qobject_cast<AlertBox*>(PopUp::topmost());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Are you sure you want to Delete Playlist 'Daily'?");
    EXPECT_EQ(box->title(), "Delete Playlist");
    box->button(AlertBox::YES)->click();
    EXPECT_EQ(names(*view), (std::vector<std::string>{"Evening"}));
    // Both playlists hold the same catalogue item. The one row left must be that of "Evening",
    // which shows that entries are deleted by playlist and not by item.
    EXPECT_EQ(TempCatalogue::rows("SELECT playHead_uid FROM playItem"),
              (std::vector<std::string>{"playHead_uid=" + evening->uid()}));
}

TEST_F(PlayHeadViewTest, ResumeEntryOpensItsPlaylistOnceAndOnlyWithAStoredRecording) {
    auto morning = TempCatalogue::playlist("Morning", "Daily");
    auto kept = TempCatalogue::item("S", 1, "Sermon 1", "On patience", true);
    auto missing = TempCatalogue::item("S", 2, "Sermon 2", "On service", false);
    auto keptEntry = TempCatalogue::entry(morning, kept, 1);
    auto missingEntry = TempCatalogue::entry(morning, missing, 2);

    // The item behind this entry was created with false as its last argument, so no recording is
    // stored and the resume has to stop at the playlists.
    open(Value(data::EntityPtr(missingEntry)));
    EXPECT_NE(active<PlayHeadView>(), nullptr) << "no recording: only the playlists";
    EXPECT_EQ(played, 0);

    // A second navigator over the same catalogue starts with an empty stack, so the lengths below
    // count just the screens of this resume.
    Stage second;
    second.nav.push<Below>();
    second.nav.push<PlayHeadView>(Value(data::EntityPtr(keptEntry)), {}, Transition::None);
    // The four are Below at 0, the playlists at 1, the opened playlist at 2 and the play screen at
    // 3.
    ASSERT_EQ(second.nav.length(), 4) << "the playlist and the play screen above the list";
    EXPECT_EQ(played, 1);
    auto* items = qobject_cast<PlayItemsView*>(second.nav.viewAt(2));
    ASSERT_EQ(items, nullptr) << "covered screens are dropped";
    second.nav.pop();
    items = second.active<PlayItemsView>();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->playlist(), morning);
    // The resume entry is still the context of the rebuilt playlist screen, so the count of 1
    // checked below shows that having it there does not start playback again.
    EXPECT_EQ(items->context(), Value(data::EntityPtr(keptEntry)));
    second.nav.pop();
    auto* list = second.active<PlayHeadView>();
    ASSERT_NE(list, nullptr) << "back twice: the playlists, not the playlist again";
    EXPECT_EQ(played, 1);
    EXPECT_TRUE(list->busyBox()->isHidden());

    // A return from the form does not jump either.
    QTest::mouseClick(list->butAdd(), Qt::LeftButton);
    ASSERT_NE(second.active<PlaylistAdmin>(), nullptr);
    second.nav.pop();
    EXPECT_NE(second.active<PlayHeadView>(), nullptr);
    // Below and the playlists remain. A resume repeated after the form closed would have made this
    // 4 and the count 2.
    EXPECT_EQ(second.nav.length(), 2);
    EXPECT_EQ(played, 1);
}

TEST_F(PlayHeadViewTest, HomeMenuEntriesOpenThePlaylists) {
    auto morning = TempCatalogue::playlist("Morning", "Daily");
    auto kept = TempCatalogue::item("S", 1, "Sermon 1", "On patience", true);
    auto entry = TempCatalogue::entry(morning, kept, 1);
    // The resume menu entry finds what to play through this stored uid, so it has to be set before
    // the home screen is used.
    ADM::instance().setParamValue(ADM::LAST_PLAYED_PLAYITEM_UID, entry->uid());
    for (const char* id : {"PLAYLISTS", "LAST-PLAYED-PLAYITEM"}) {
        SCOPED_TRACE(id);
        // Each pass has its own stage but shares the fixture's counter, so the count starts again
        // from 0.
        played = 0;
        Stage s;
        s.nav.push<VareltaHomeView>();
        auto* home = s.active<VareltaHomeView>();
        ASSERT_NE(home, nullptr);
        const MenuItemPtr item = home->menu()->getMenuItem(id);
        ASSERT_NE(item, nullptr);
        const QRect r =
            home->menu()->visualRect(home->menu()->model()->index(home->menu()->rowOf(item.get()), 0));
        QTest::mouseClick(home->menu()->viewport(), Qt::LeftButton, {}, r.center());
        ASSERT_GE(s.nav.length(), 2);
        const bool resume = std::string(id) == "LAST-PLAYED-PLAYITEM";
        // The home screen is the bottom one here, without Below. Resuming gives home, playlists,
        // playlist and play screen, which is 4; the plain entry stops at home and playlists, which
        // is 2.
        EXPECT_EQ(s.nav.length(), resume ? 4 : 2);
        EXPECT_EQ(played, resume ? 1 : 0);
        if (!resume) {
            EXPECT_NE(s.active<PlayHeadView>(), nullptr);
        }
    }
}

// The refused name lies in the edited object only; the list shows what is stored.
TEST_F(PlayHeadViewTest, ARefusedEditLeftUnsavedShowsTheStoredPlaylist) {
    TempCatalogue::playlist("Morning", "Daily");
    TempCatalogue::playlist("Evening", "Late");
    PlayHeadView* view = open();
    LongPressMenuEvent edit;
    edit.id = "EDIT";
    edit.selectedIndex = 0;
    edit.selectedItem = view->items()[0];
    view->longPressMenuItemSelected(edit);
    auto* form = active<PlaylistAdmin>();
    ASSERT_NE(form, nullptr);
    // Index 0 is "Evening", so this gives it the name the other playlist already has and the save
    // is refused.
    qobject_cast<QLineEdit*>(form->editorFor("name"))->setText("Morning");
    form->save();
    ASSERT_NE(form->alert(), nullptr);
    form->alert()->button(AlertBox::OK)->click();
    // The form is left with "Morning" still typed in. If the list showed the edited object instead
    // of the stored row, both names would read "Morning".
    stage.nav.pop();
    view = active<PlayHeadView>();
    EXPECT_EQ(names(*view), (std::vector<std::string>{"Evening", "Morning"}));
}
