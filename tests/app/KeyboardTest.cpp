// The main screens used by keys alone, on the shipped catalogue: the arrows choose, Return or Space
// acts, Tab moves to the title bar, the menu key opens a row's menu, Escape goes back.
#include "Shots.h"

#include "admin/AdminUI.h"
#include "platform/ViewNavigator.h"
#include "ui/callout/CalloutMenuButton.h"
#include "ui/components/ItemList.h"
#include "ui/components/MenuList.h"
#include "ui/components/PopUp.h"
#include "views/ConfigView.h"
#include "ui/alert/AlertBox.h"
#include "ui/lookup/BrowseLookup.h"
#include "ui/lookup/TextInputEx.h"
#include "views/PlayHeadView.h"
#include "views/PlayItemsView.h"
#include "views/PlaySermonView.h"
#include "views/SermonsView.h"
#include "views/Varelta.h"
#include "views/VareltaHomeView.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace varelta;

namespace {

// Finds the home screen's entry among the shots. A missing one throws, since no test here can
// start without it.
const shots::Shot& homeShot() {
    for (const auto& shot : shots::all())
        if (shot.name == "shell-home")
            return shot;
    throw std::runtime_error("no shot shell-home");
}

// Falls back to the widget the window itself remembers as focused, because the application reports
// none while its window is not active. The result can still be null.
QWidget* focused(Varelta* window) {
    return QApplication::focusWidget() ? QApplication::focusWidget() : window->focusWidget();
}

// Sends the key to the focused widget, as a real keyboard would. Without a focus the assertion
// fails the test but returns only from this helper, so the steps after it still run.
void press(Varelta* window, int key) {
    QWidget* target = focused(window);
    ASSERT_NE(target, nullptr) << "nothing has the keyboard focus";
    QTest::keyClick(target, static_cast<Qt::Key>(key));
}

// Handles events for up to five seconds until the active view has the asked type. The cast accepts
// derived classes too, so waiting for AdminUI also accepts a more specific form.
template <typename ViewT> bool waitForScreen(Varelta* window) {
    return QTest::qWaitFor([&] { return qobject_cast<ViewT*>(window->navigator()->activeView()) != nullptr; }, 5000);
}

// Presses `key` until `done` holds, at most `limit` times.
bool pressUntil(Varelta* window, int key, const std::function<bool()>& done, int limit = 12) {
    // The condition is tested before each press, so nothing is pressed if it already holds. With
    // the default limit there are at most 12 presses, and the final check sees the effect of the
    // last one.
    for (int i = 0; i < limit && !done(); ++i) {
        press(window, key);
        QCoreApplication::processEvents();
    }
    return done();
}

// False for a widget that is no menu, for a menu without a current row and for a row without an
// item, so it can be polled while the focus is still moving.
bool menuRowIs(QWidget* w, const QString& id) {
    auto* menu = qobject_cast<MenuList*>(w);
    return menu && menu->currentIndex().isValid() && menu->itemAt(menu->currentIndex().row()) &&
           menu->itemAt(menu->currentIndex().row())->id() == id;
}

bool focusIs(Varelta* window, const QString& objectName) {
    return focused(window) && focused(window)->objectName() == objectName;
}

// Tabs until the focus is on the widget of that object name.
bool tabTo(Varelta* window, const QString& objectName) {
    // Allows 20 presses instead of the usual 12, as Tab may have to pass through the title bar and
    // the whole screen.
    return pressUntil(window, Qt::Key_Tab, [&] { return focusIs(window, objectName); }, 20);
}

// Null when no pop-up is open or the topmost one is of another type.
template <typename T> T* topPopUp() {
    return qobject_cast<T*>(PopUp::topmost());
}

// The entry names of a playlist list, top to bottom.
QStringList rowNames(ItemList* list) {
    // Takes the names from the list's own label function, so they are the texts a user reads in
    // the rows.
    QStringList names;
    for (int row = 0; row < list->count(); ++row)
        names << list->labFunc(list->itemAt(row));
    return names;
}

// Runs the steps in the window of the home shot. The window is activated first, because key focus
// depends on it. A failed assertion inside the steps ends the steps but not this wrapper; the test
// is still marked as failed.
void run(const std::function<void(Varelta*)>& steps) {
    ASSERT_TRUE(shots::run(homeShot(), QSize(480, 800), [&](QWidget*, shots::Context& ctx) {
        ctx.window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(ctx.window));
        steps(ctx.window);
        return true;
    }));
}

// Walks two screens deep and back, waiting for the expected screen after every Return and Escape,
// so that a key is not sent to the screen that is just leaving.
TEST(KeyboardTest, HomeToTheCatalogueToThePlayScreenAndBack) {
    run([](Varelta* window) {
        ASSERT_TRUE(waitForScreen<VareltaHomeView>(window));
        ASSERT_TRUE(qobject_cast<MenuList*>(focused(window))) << "the home menu has the focus";
        ASSERT_TRUE(pressUntil(window, Qt::Key_Down, [&] { return menuRowIs(focused(window), "SERMONS"); }));
        press(window, Qt::Key_Return);
        ASSERT_TRUE(waitForScreen<SermonsView>(window));

        ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<ItemList*>(focused(window)) != nullptr; }, 3000))
            << "the catalogue list has the focus";
        auto* list = qobject_cast<ItemList*>(focused(window));
        // The list may have the focus before it has rows; pressing Down too early would choose
        // nothing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() > 0; }, 3000));
        press(window, Qt::Key_Down);
        press(window, Qt::Key_Return);
        ASSERT_TRUE(waitForScreen<PlaySermonView>(window));

        press(window, Qt::Key_Escape);
        ASSERT_TRUE(waitForScreen<SermonsView>(window));
        press(window, Qt::Key_Escape);
        ASSERT_TRUE(waitForScreen<VareltaHomeView>(window));
    });
}

TEST(KeyboardTest, TabReachesTheOptionsMenuWhichOpensTheSettingsScreen) {
    run([](Varelta* window) {
        ASSERT_TRUE(waitForScreen<VareltaHomeView>(window));
        // Compares with the menu button itself and not with an object name, so another widget
        // cannot be mistaken for it.
        ASSERT_TRUE(pressUntil(window, Qt::Key_Tab, [&] { return focused(window) == window->cMenu(); }))
            << "Tab never reached the options menu";
        press(window, Qt::Key_Space);
        // Space opens the menu, and the arrows work only once the focus has moved into its list.
        ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<MenuList*>(focused(window)) != nullptr; }, 3000))
            << "the opened menu has the focus";
        ASSERT_TRUE(pressUntil(window, Qt::Key_Down, [&] { return menuRowIs(focused(window), Varelta::MENU_SETTINGS); }));
        press(window, Qt::Key_Return);
        ASSERT_TRUE(waitForScreen<ConfigView>(window));
        press(window, Qt::Key_Escape);
        ASSERT_TRUE(waitForScreen<VareltaHomeView>(window));
    });
}

// From the home menu to the playlists screen, and a new playlist of that name made in the editor form.
// Returns the playlists screen, back on top with the new row.
PlayHeadView* makePlaylist(Varelta* window, const QString& name) {
    // The gtest assertions that stop a function need one returning void. This helper returns a
    // pointer, so each step records its failure and returns null, which the tests check.
    if (!waitForScreen<VareltaHomeView>(window)) {
        ADD_FAILURE() << "the home menu never came";
        return nullptr;
    }
    if (!pressUntil(window, Qt::Key_Down, [&] { return menuRowIs(focused(window), "PLAYLISTS"); })) {
        ADD_FAILURE() << "the arrows never reached Playlists";
        return nullptr;
    }
    press(window, Qt::Key_Return);
    if (!waitForScreen<PlayHeadView>(window)) {
        ADD_FAILURE() << "Return on Playlists opened no playlists screen";
        return nullptr;
    }
    if (!tabTo(window, "butAdd")) {
        ADD_FAILURE() << "Tab never reached the add button";
        return nullptr;
    }
    press(window, Qt::Key_Space);
    if (!waitForScreen<AdminUI>(window)) {
        ADD_FAILURE() << "Space on the add button opened no form";
        return nullptr;
    }
    // Takes the first line edit that Tab reaches. If the form already starts in it, no key is
    // pressed.
    auto isName = [&] { return qobject_cast<QLineEdit*>(focused(window)) != nullptr; };
    if (!pressUntil(window, Qt::Key_Tab, isName)) {
        ADD_FAILURE() << "Tab never reached the name field";
        return nullptr;
    }
    QTest::keyClicks(focused(window), name);
    if (!tabTo(window, "butSave")) {
        ADD_FAILURE() << "Tab never reached the save button";
        return nullptr;
    }
    press(window, Qt::Key_Return);
    if (!waitForScreen<PlayHeadView>(window)) {
        ADD_FAILURE() << "saving did not go back to the playlists screen";
        return nullptr;
    }
    // The wait above has just confirmed the type of the active view, so the cast finds it.
    return qobject_cast<PlayHeadView*>(window->navigator()->activeView());
}

TEST(KeyboardTest, APlaylistIsMadeInTheEditorFormWithoutTouchingTheScreen) {
    run([](Varelta* window) {
        PlayHeadView* playlists = makePlaylist(window, "Evening");
        ASSERT_NE(playlists, nullptr);
        auto* list = playlists->itemListUI();
        // The new row may arrive after the screen does, so the count is waited for before the
        // names are compared.
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == 1; }, 3000));
        EXPECT_EQ(rowNames(list), QStringList{"Evening"});
    });
}

// Opens the add lookup, narrows it by `search`, moves `down` rows into the list and chooses that row
// with the select button. Returns the name of the row chosen.
QString addByLookup(Varelta* window, PlayItemsView* screen, const QString& search, int down) {
    // The steps follow a user's order: add button, search, list, row, select button. An empty
    // return means that a step failed and has already been recorded.
    if (!tabTo(window, "butAdd")) {
        ADD_FAILURE() << "Tab never reached the playlist's add button";
        return {};
    }
    press(window, Qt::Key_Space);
    if (!QTest::qWaitFor([&] { return screen->lookup() && screen->lookup()->isOpen(); }, 3000)) {
        ADD_FAILURE() << "Space on the add button opened no lookup";
        return {};
    }
    BrowseLookup* lookup = screen->lookup();
    // The search text is typed right away, so the field must have the focus as soon as the lookup
    // opens.
    if (focused(window) != lookup->tiSearchText()) {
        ADD_FAILURE() << "the lookup's search field has no focus";
        return {};
    }
    QTest::keyClicks(focused(window), search);
    press(window, Qt::Key_Return);
    ItemList* rows = lookup->list();
    const int shown = rows->count();
    // A useful search leaves at least one row and fewer than the lookup holds in total. No rows,
    // or as many as before, means the filter did not work.
    if (shown == 0 || shown >= static_cast<int>(lookup->dataProvider().size())) {
        ADD_FAILURE() << "the search did not narrow the lookup: " << shown << " rows";
        return {};
    }
    // A row may match by its name or by its message line, so a hit in either is enough.
    for (int row = 0; row < shown; ++row)
        EXPECT_TRUE(rows->labFunc(rows->itemAt(row)).contains(search) ||
                    rows->msgFunc(rows->itemAt(row)).contains(search));
    if (!pressUntil(window, Qt::Key_Tab, [&] { return focused(window) == rows; })) {
        ADD_FAILURE() << "Tab never reached the lookup's list";
        return {};
    }
    for (int i = 0; i < down; ++i)
        press(window, Qt::Key_Down);
    // Reads the row the list really stands on and does not assume that it equals the number of
    // presses, since a short result stops the arrows early.
    const int row = rows->currentIndex().row();
    if (row < 0) {
        ADD_FAILURE() << "the arrows moved to no row of the lookup";
        return {};
    }
    // Read before the selection, because the lookup and its rows are gone once the select button
    // has worked.
    const QString chosen = rows->labFunc(rows->itemAt(row));
    press(window, Qt::Key_Return);
    if (!tabTo(window, "butSelect")) {
        ADD_FAILURE() << "Tab never reached the select button";
        return {};
    }
    press(window, Qt::Key_Space);
    // The screen gives up its lookup on closing, so a null pointer is the sign that the selection
    // went through.
    if (!QTest::qWaitFor([&] { return !screen->lookup(); }, 3000)) {
        ADD_FAILURE() << "the select button left the lookup open";
        return {};
    }
    return chosen;
}

// Opens the press-and-hold menu of the focused list's current row with the menu key and chooses `id`.
bool chooseFromRowMenu(Varelta* window, ItemList* list, const QString& id) {
    // The key goes to the focused widget, so the caller must have moved the focus to the list and
    // its current row to the entry it means.
    press(window, Qt::Key_Menu);
    if (!QTest::qWaitFor([&] { return list->isMenuOpen(); }, 3000)) {
        ADD_FAILURE() << "the menu key opened no row menu";
        return false;
    }
    if (!pressUntil(window, Qt::Key_Down, [&] { return menuRowIs(focused(window), id); })) {
        ADD_FAILURE() << "the arrows never reached " << id.toStdString() << " in the row menu";
        return false;
    }
    press(window, Qt::Key_Return);
    // Waits until the menu has closed, so that the caller's next key goes to the screen and not to
    // the menu.
    return QTest::qWaitFor([&] { return !list->isMenuOpen(); }, 3000);
}

// Follows one playlist through its whole life. The entries go from none to [first], then [first,
// second], then [second, first] after the move up, and end as [first] after the delete.
TEST(KeyboardTest, APlaylistIsFilledReorderedAndEmptiedByKeysAlone) {
    run([](Varelta* window) {
        PlayHeadView* playlists = makePlaylist(window, "Evening");
        ASSERT_NE(playlists, nullptr);
        ItemList* heads = playlists->itemListUI();
        // Tab could reach the list before its row is there, so the test waits for the row first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return heads->count() == 1; }, 3000));

        // Open it: the list by Tab, its row by the arrows, Return.
        ASSERT_TRUE(pressUntil(window, Qt::Key_Tab, [&] { return focused(window) == heads; }))
            << "Tab never reached the playlists list";
        press(window, Qt::Key_Down);
        press(window, Qt::Key_Return);
        ASSERT_TRUE(waitForScreen<PlayItemsView>(window));
        auto* screen = qobject_cast<PlayItemsView*>(window->navigator()->activeView());
        ASSERT_EQ(screen->playlist()->name(), "Evening");
        ItemList* entries = screen->itemListUI();
        EXPECT_TRUE(QTest::qWaitFor([&] { return focusIs(window, "butAdd"); }, 3000))
            << "the empty playlist starts a keyboard user on its add button";

        // Two entries through the lookup: a search, a row moved to, select.
        const QString first = addByLookup(window, screen, "Reading 12 of", 1);
        ASSERT_FALSE(first.isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return entries->count() == 1; }, 3000));
        const QString second = addByLookup(window, screen, "Reading 3", 2);
        ASSERT_FALSE(second.isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return entries->count() == 2; }, 3000));
        // A new entry is added at the end, so the order is that of the two lookups.
        ASSERT_EQ(rowNames(entries), (QStringList{first, second}));

        // The second one up: its row by the arrows, the menu key, "Up".
        ASSERT_TRUE(pressUntil(window, Qt::Key_Tab, [&] { return focused(window) == entries; }))
            << "Tab never reached the playlist's entries";
        // Row 1 is the second entry, the one that can move up.
        ASSERT_TRUE(pressUntil(window, Qt::Key_Down, [&] { return entries->currentIndex().row() == 1; }));
        ASSERT_TRUE(chooseFromRowMenu(window, entries, PlayItemsView::UP));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowNames(entries) == QStringList{second, first}; }, 3000))
            << rowNames(entries).join(" | ").toStdString();
        // The Return that chose from the menu must not reach the list as well, where it would open
        // the entry and leave this screen.
        EXPECT_TRUE(waitForScreen<PlayItemsView>(window)) << "choosing from the row menu played the entry";

        // The first one deleted, the question answered Yes by Return.
        ASSERT_TRUE(pressUntil(window, Qt::Key_Tab, [&] { return focused(window) == entries; }));
        // Row 0 now holds the entry that was added second, so deleting it leaves the first one.
        ASSERT_TRUE(pressUntil(window, Qt::Key_Up, [&] { return entries->currentIndex().row() == 0; }));
        ASSERT_TRUE(chooseFromRowMenu(window, entries, ItemList::DELETE));
        ASSERT_TRUE(QTest::qWaitFor([&] { return topPopUp<AlertBox>() != nullptr; }, 3000))
            << "Delete asked no question";
        // No key moves the focus before this, so Yes has to be the button that answers to Return
        // when the question opens.
        press(window, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowNames(entries) == QStringList{first}; }, 3000))
            << rowNames(entries).join(" | ").toStdString();

        // Escape goes back a screen at a time.
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused(window) != nullptr; }, 3000));
        press(window, Qt::Key_Escape);
        ASSERT_TRUE(waitForScreen<PlayHeadView>(window));
        press(window, Qt::Key_Escape);
        ASSERT_TRUE(waitForScreen<VareltaHomeView>(window));
    });
}

} // namespace

TEST(KeyboardTest, TabOnAListScreenFollowsTheReadingOrder) {
    run([](Varelta* window) {
        ASSERT_TRUE(waitForScreen<VareltaHomeView>(window));
        ASSERT_TRUE(pressUntil(window, Qt::Key_Down, [&] { return menuRowIs(focused(window), "SERMONS"); }));
        press(window, Qt::Key_Return);
        ASSERT_TRUE(waitForScreen<SermonsView>(window));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return qobject_cast<ItemList*>(focused(window)) != nullptr; }, 3000));
        // Once round, from the list back to it.
        QStringList order;
        for (int i = 0; i < 20; ++i) {
            press(window, Qt::Key_Tab);
            QCoreApplication::processEvents();
            order << focused(window)->objectName();
            if (qobject_cast<ItemList*>(focused(window)))
                break;
        }
        ASSERT_EQ(order.last(), "itemListUI") << order.join(", ").toStdString();
        const qsizetype back = order.indexOf("butHome"), field = order.indexOf("searchTxt"),
                        search = order.indexOf("butSearch");
        ASSERT_GE(back, 0) << order.join(", ").toStdString();
        EXPECT_LT(back, field) << order.join(", ").toStdString();
        EXPECT_LT(field, search) << "the search field, where the title stands, before the buttons after it: "
                                 << order.join(", ").toStdString();
    });
}

TEST(KeyboardTest, ThePlayScreenOpensWithTheFocusOnANamedControl) {
    run([](Varelta* window) {
        ASSERT_TRUE(waitForScreen<VareltaHomeView>(window));
        ASSERT_TRUE(pressUntil(window, Qt::Key_Down, [&] { return menuRowIs(focused(window), "SERMONS"); }));
        press(window, Qt::Key_Return);
        ASSERT_TRUE(waitForScreen<SermonsView>(window));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return qobject_cast<ItemList*>(focused(window)) != nullptr; }, 3000));
        auto* list = qobject_cast<ItemList*>(focused(window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() > 0; }, 3000));
        press(window, Qt::Key_Return);
        ASSERT_TRUE(waitForScreen<PlaySermonView>(window));
        QWidget* focus = focused(window);
        ASSERT_NE(focus, nullptr);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(focus);
        // Play, or the position when the item cannot play yet: a control, named.
        const QAccessible::Role role = iface->role();
        EXPECT_TRUE(role == QAccessible::Button || role == QAccessible::Slider)
            << focus->metaObject()->className() << " " << focus->objectName().toStdString();
        EXPECT_FALSE(iface->text(QAccessible::Name).trimmed().isEmpty()) << focus->objectName().toStdString();
    });
}
