// The main screens used by keys alone, on the shipped catalogue: the arrows choose, Return or Space
// acts, Tab moves to the title bar, Escape goes back.
#include "Shots.h"

#include "admin/AdminUI.h"
#include "platform/ViewNavigator.h"
#include "ui/callout/CalloutMenuButton.h"
#include "ui/components/ItemList.h"
#include "ui/components/MenuList.h"
#include "ui/components/PopUp.h"
#include "views/ConfigView.h"
#include "views/PlayHeadView.h"
#include "views/PlaySermonView.h"
#include "views/SermonsView.h"
#include "views/Varelta.h"
#include "views/VareltaHomeView.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace varelta;

namespace {

const shots::Shot& homeShot() {
    for (const auto& shot : shots::all())
        if (shot.name == "shell-home")
            return shot;
    throw std::runtime_error("no shot shell-home");
}

QWidget* focused(Varelta* window) {
    return QApplication::focusWidget() ? QApplication::focusWidget() : window->focusWidget();
}

void press(Varelta* window, int key) {
    QWidget* target = focused(window);
    ASSERT_NE(target, nullptr) << "nothing has the keyboard focus";
    QTest::keyClick(target, static_cast<Qt::Key>(key));
}

template <typename ViewT> bool waitForScreen(Varelta* window) {
    return QTest::qWaitFor([&] { return qobject_cast<ViewT*>(window->navigator()->activeView()) != nullptr; }, 5000);
}

// Presses `key` until `done` holds, at most `limit` times.
bool pressUntil(Varelta* window, int key, const std::function<bool()>& done, int limit = 12) {
    for (int i = 0; i < limit && !done(); ++i) {
        press(window, key);
        QCoreApplication::processEvents();
    }
    return done();
}

bool menuRowIs(QWidget* w, const QString& id) {
    auto* menu = qobject_cast<MenuList*>(w);
    return menu && menu->currentIndex().isValid() && menu->itemAt(menu->currentIndex().row()) &&
           menu->itemAt(menu->currentIndex().row())->id() == id;
}

void run(const std::function<void(Varelta*)>& steps) {
    ASSERT_TRUE(shots::run(homeShot(), QSize(480, 800), [&](QWidget*, shots::Context& ctx) {
        ctx.window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(ctx.window));
        steps(ctx.window);
        return true;
    }));
}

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
        ASSERT_TRUE(pressUntil(window, Qt::Key_Tab, [&] { return focused(window) == window->cMenu(); }))
            << "Tab never reached the options menu";
        press(window, Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<MenuList*>(focused(window)) != nullptr; }, 3000))
            << "the opened menu has the focus";
        ASSERT_TRUE(pressUntil(window, Qt::Key_Down, [&] { return menuRowIs(focused(window), Varelta::MENU_SETTINGS); }));
        press(window, Qt::Key_Return);
        ASSERT_TRUE(waitForScreen<ConfigView>(window));
        press(window, Qt::Key_Escape);
        ASSERT_TRUE(waitForScreen<VareltaHomeView>(window));
    });
}

TEST(KeyboardTest, APlaylistIsMadeInTheEditorFormWithoutTouchingTheScreen) {
    run([](Varelta* window) {
        ASSERT_TRUE(waitForScreen<VareltaHomeView>(window));
        ASSERT_TRUE(pressUntil(window, Qt::Key_Down, [&] { return menuRowIs(focused(window), "PLAYLISTS"); }));
        press(window, Qt::Key_Return);
        ASSERT_TRUE(waitForScreen<PlayHeadView>(window));
        auto* playlists = qobject_cast<PlayHeadView*>(window->navigator()->activeView());

        auto isAdd = [&] { return focused(window) && focused(window)->objectName() == "butAdd"; };
        ASSERT_TRUE(pressUntil(window, Qt::Key_Tab, isAdd)) << "Tab never reached the add button";
        press(window, Qt::Key_Space);
        ASSERT_TRUE(waitForScreen<AdminUI>(window));

        auto isName = [&] { return qobject_cast<QLineEdit*>(focused(window)) != nullptr; };
        ASSERT_TRUE(pressUntil(window, Qt::Key_Tab, isName)) << "Tab never reached the name field";
        QTest::keyClicks(focused(window), "Evening");
        auto isSave = [&] { return focused(window) && focused(window)->objectName() == "butSave"; };
        ASSERT_TRUE(pressUntil(window, Qt::Key_Tab, isSave)) << "Tab never reached the save button";
        press(window, Qt::Key_Return);
        ASSERT_TRUE(waitForScreen<PlayHeadView>(window));
        playlists = qobject_cast<PlayHeadView*>(window->navigator()->activeView());
        auto* list = playlists->findChild<ItemList*>();
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == 1; }, 3000));
    });
}

} // namespace
