#include "views/ConfigView.h"

#include "dataobj/ADM.h"
#include "platform/FileSystem.h"
#include "platform/ViewNavigator.h"
#include "ui/alert/AlertBox.h"
#include "ui/callout/CalloutMenuButton.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/MenuList.h"
#include "ui/components/PopUp.h"
#include "views/Varelta.h"
#include "views/VareltaHomeView.h"

#include <QAccessible>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace varelta;

namespace {

// Each test starts on a new, empty database in a folder of its own, under a first screen that the
// settings screen returns to.
class ConfigViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        // An instance left by an earlier test is dropped first, so that the setup below makes a
        // new one on this test's folder.
        ADM::releaseInstance();
        ADM::Setup setup;
        setup.shippedFile = _dir.filePath("no-catalogue.db");
        setup.workingFile = _dir.filePath("com.orbekin.vr/com.orbekin.vr.db");
        ASSERT_TRUE(ADM::instance(setup).startupError().isEmpty());
        // With this view the stack has length 1, which is the count the tests expect again once
        // the settings screen has closed.
        _nav.pushView([] { return new View; });
    }
    // Runs before the members are destroyed, so the database is let go while its temporary folder
    // still exists.
    void TearDown() override { ADM::releaseInstance(); }

    ConfigView* open() {
        _nav.push<ConfigView>();
        // The cast gives null when another kind of view is active, so callers assert on the result
        // before they use it.
        return qobject_cast<ConfigView*>(_nav.activeView());
    }
    // nullopt means that the parameter does not exist, which is different from one that holds an
    // empty string.
    static std::optional<std::string> stored() { return ADM::instance().getParamValue(ADM::CONTINUOUS_PLAY); }

    QTemporaryDir _dir;
    ViewNavigator _nav;
};

TEST_F(ConfigViewTest, FirstOpeningCreatesFalseEvenWhenAbandoned) {
    ASSERT_EQ(stored(), std::nullopt);
    ConfigView* view = open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->title(), QStringLiteral("Settings"));
    EXPECT_EQ(stored(), "FALSE");
    EXPECT_FALSE(view->cbContPlay()->isChecked());
    EXPECT_FALSE(view->contPlay());
    const auto param = ADM::instance().getParam(ADM::CONTINUOUS_PLAY);
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->type(), "STRING");

    QTest::mouseClick(view->butAbandon(), Qt::LeftButton);
    EXPECT_EQ(_nav.length(), 1);
    EXPECT_EQ(stored(), "FALSE");
}

TEST_F(ConfigViewTest, StoredValueSetsTheSwitchAndSavingRewritesIt) {
    struct Case {
        const char* stored;
        bool on;
    };
    // Reading accepts several words in any capitals, but saving writes just two: "yes" switches on
    // and becomes TRUE, while an empty string reads as off and becomes FALSE.
    const Case cases[] = {{"yes", true},    {"1", true},  {"TRUE", true}, {"On", true},
                          {"FALSE", false}, {"0", false}, {"no", false},  {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("stored \"") + c.stored + "\"");
        // The cases share one database, so each one overwrites what the save of the case before it
        // stored.
        ADM::instance().setParamValue(ADM::CONTINUOUS_PLAY, c.stored);
        ConfigView* view = open();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->cbContPlay()->isChecked(), c.on);
        EXPECT_EQ(view->contPlay(), c.on);
        // An existing setting, even an empty one, is left as it is until saved.
        EXPECT_EQ(stored(), c.stored);

        QTest::mouseClick(view->saveButton(), Qt::LeftButton);
        EXPECT_EQ(_nav.length(), 1);
        EXPECT_EQ(stored(), c.on ? "TRUE" : "FALSE");
    }
}

TEST_F(ConfigViewTest, AbandonLeavesTheStoredValue) {
    for (const char* value : {"FALSE", "yes"}) {
        SCOPED_TRACE(value);
        ADM::instance().setParamValue(ADM::CONTINUOUS_PLAY, value);
        ConfigView* view = open();
        ASSERT_NE(view, nullptr);
        // The switch is moved away from the stored value in both cases, FALSE to on and "yes" to
        // off, so a write on abandoning would show.
        view->cbContPlay()->toggle();
        QTest::mouseClick(view->butAbandon(), Qt::LeftButton);
        EXPECT_EQ(_nav.length(), 1);
        EXPECT_EQ(stored(), value);
    }
}

TEST_F(ConfigViewTest, TappingTheRowSwitchesAndSaveStoresTrue) {
    ConfigView* view = open();
    ASSERT_NE(view, nullptr);
    view->resize(360, 400);
    view->show();
    // Lets the pending show and layout events run, so that the row has its real height before it
    // is measured and tapped.
    QCoreApplication::processEvents();
    QWidget* row = view->cbContPlay();
    // The row is finger-sized, and a tap on its label (far from the switch) counts.
    EXPECT_GE(row->height(), 48);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
    EXPECT_TRUE(view->cbContPlay()->isChecked());
    // The tap moves the switch alone; this FALSE is the value that opening the screen stored.
    EXPECT_EQ(stored(), "FALSE");

    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    EXPECT_EQ(_nav.length(), 1);
    EXPECT_EQ(stored(), "TRUE");
    ASSERT_TRUE(ADM::instance().getBoolParamValue(ADM::CONTINUOUS_PLAY));
}

TEST(ConfigViewShellTest, OptionsMenuSettingsOpensTheScreenOverTheHomeMenu) {
    QTemporaryDir docs;
    ASSERT_TRUE(docs.isValid());
    FileSystem::setDocumentsFolder(docs.path());
    ADM::releaseInstance();
    {
        // The window lives in an inner block so that it is destroyed before the database is
        // released and the documents folder is reset.
        Varelta window;
        window.resize(480, 800);
        window.show();
        window.start();
        QTest::mouseClick(window.cMenu(), Qt::LeftButton);
        MenuList* menu = window.cMenu()->menu();
        const MenuItemPtr settings = menu->getMenuItem(Varelta::MENU_SETTINGS);
        ASSERT_NE(settings, nullptr);
        // The entry is clicked in the middle of its row, so the choice passes through the menu's
        // own mouse handling.
        QTest::mouseClick(menu->viewport(), Qt::LeftButton, {},
                          menu->visualRect(menu->model()->index(menu->rowOf(settings.get()), 0)).center());
        QCoreApplication::processEvents();

        // The home screen lies below and the settings screen on top.
        ASSERT_EQ(window.navigator()->length(), 2);
        auto* view = qobject_cast<ConfigView*>(window.navigator()->activeView());
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->data().isNone());
        EXPECT_TRUE(view->context().isNone());
        EXPECT_EQ(ADM::instance().getParamValue(ADM::CONTINUOUS_PLAY), "FALSE");
        QTest::mouseClick(view->butAbandon(), Qt::LeftButton);
        EXPECT_NE(qobject_cast<VareltaHomeView*>(window.navigator()->activeView()), nullptr);
    }
    ADM::releaseInstance();
    FileSystem::setDocumentsFolder({});
}

TEST_F(ConfigViewTest, BackOnAChangedFormAsksBeforeThrowingTheChangeAway) {
    struct Case {
        const char* what;
        bool change;
        std::optional<int> answer; // none: no question expected
        int screensAfter;
    };
    const Case cases[] = {
        {"unchanged: back at once", false, std::nullopt, 1},
        {"changed, No: stays with the change", true, AlertBox::NO, 2},
        {"changed, Yes: back without saving", true, AlertBox::YES, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigView* view = open();
        ASSERT_NE(view, nullptr);
        if (c.change)
            view->cbContPlay()->click();
        _nav.handleBackKey();
        if (!c.answer) {
            EXPECT_EQ(view->alert(), nullptr);
        } else {
            ASSERT_NE(view->alert(), nullptr);
            EXPECT_EQ(_nav.length(), 2) << "nothing is thrown away before the answer";
            EXPECT_EQ(view->alert()->text(), "Leave without saving your changes?");
            view->alert()->button(*c.answer)->click();
        }
        EXPECT_EQ(_nav.length(), c.screensAfter);
        if (c.screensAfter == 2) {
            EXPECT_TRUE(view->cbContPlay()->isChecked()) << "the change is still there";
            QTest::mouseClick(view->butAbandon(), Qt::LeftButton);
        }
        EXPECT_EQ(stored(), "FALSE") << "nothing was saved";
    }
}

} // namespace

TEST_F(ConfigViewTest, AScreenReaderHearsEachSwitchWithItsExplanationAndState) {
    ConfigView* view = open();
    ASSERT_NE(view, nullptr);
    struct Case {
        QCheckBox* box;
        const char* name;
        const char* explanation;
    };
    const Case cases[] = {
        {view->cbContPlay(), "Continuous play", "Go on to the next recording when one has played to its end"},
        {view->cbKeepPlaying(), "Keep playing after leaving the play screen",
         "Listen on while you browse; a small player stays at the bottom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(c.box);
        EXPECT_EQ(iface->role(), QAccessible::CheckBox);
        EXPECT_EQ(iface->text(QAccessible::Name), c.name);
        EXPECT_EQ(iface->text(QAccessible::Description), c.explanation);
        const bool was = c.box->isChecked();
        EXPECT_EQ(bool(iface->state().checked), was);
        c.box->toggle();
        EXPECT_EQ(bool(iface->state().checked), !was);
    }
}
