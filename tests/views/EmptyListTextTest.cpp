// The notice of a list screen without rows: the same form on every screen, naming what the screen
// lists, and telling to press + where the add button adds.
#include "support/TempCatalogue.h"
#include "ui/utils/UIManager.h"
#include "views/PlayHeadView.h"
#include "views/PlayItemsView.h"
#include "views/SermonsView.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace varelta;
using data::Value;
using varelta::testing::Stage;
using varelta::testing::TempCatalogue;

TEST(EmptyListTextTest, EveryEmptyListSaysWhatItListsAndHowToAdd) {
    struct Case {
        const char* name;
        std::function<void(Stage&)> open;
        QString search;
        QString notice;
    };
    const std::vector<Case> cases = {
        {"playlists", [](Stage& s) { s.nav.push<PlayHeadView>({}, {}, Transition::None); }, {},
         "No Playlists to show.\nPress + to add one."},
        {"a playlist's entries",
         [](Stage& s) {
             auto list = TempCatalogue::playlist("Morning");
             s.nav.push<PlayItemsView>(Value(data::EntityPtr(list)), Value("VIEW"), Transition::None);
         },
         {}, "No Entries to show.\nPress + to add one."},
        {"letters", [](Stage& s) { s.nav.push<SermonsView>({}, Value("L"), Transition::None); }, {},
         "No Letters to show."},
        {"letters searched", [](Stage& s) { s.nav.push<SermonsView>({}, Value("L"), Transition::None); }, "zzz",
         "No Letters match \u201czzz\u201d."},
    };
    for (const Case& c : cases) {
        TempCatalogue db;
        TempCatalogue::item("S", 1, "Sermon 1", "On patience");
        Stage stage;
        c.open(stage);
        auto* view = qobject_cast<ListUI*>(stage.nav.activeView());
        ASSERT_NE(view, nullptr) << c.name;
        if (!c.search.isEmpty()) {
            view->searchTxt()->setText(c.search);
            view->getList();
        }
        EXPECT_TRUE(view->labInfo()->isVisibleTo(view)) << c.name;
        EXPECT_EQ(view->labInfo()->text(), c.notice) << c.name;
        // The notice stands on the list's own ground.
        UIManager::applyTheme();
        view->labInfo()->resize(360, 400);
        const QImage shot = view->labInfo()->grab().toImage();
        for (const QPoint at : {QPoint(2, 2), QPoint(357, 397), QPoint(2, 200)})
            EXPECT_EQ(QColor(shot.pixel(at)), QColor(UIManager::LIST_BG_COLOR)) << c.name << " at " << at.x();
    }
}
