/*
 * Drives a whole NavigatorWindow and checks what its title bar and display show as screens come
 * and go. The application's own controls fill the bar's two side areas until the active screen
 * sets content of its own, and they return when that screen is popped. A screen's widgets move
 * into the bar while it is active and back to the screen afterwards, so they die with it. Dropped
 * screens are deleted through deferred deletes, which the tests deliver by hand before they check
 * that a pointer has become null.
 */
#include "platform/TitleBar.h"
#include "platform/NavigatorWindow.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace varelta;

namespace {

// A screen with its own back button and an empty action area, as a sub-screen would have.
class OwnContentView : public View {
public:
    OwnContentView() {
        setTitle("Welcome");
        back = new QPushButton("Back");
        back->setObjectName("butHome");
        setNavigationContent({back});
        // An empty list still counts as content: it blanks the area, whereas not calling the
        // setter lets the application's controls show.
        setActionContent({});
    }
    // Becomes null when the button is deleted, which is how the tests see that it went with its
    // screen.
    QPointer<QPushButton> back;
};

// Sets neither side area, so the application's controls stay visible over it.
class PlainView : public View {
public:
    PlainView() { setTitle("Home"); }
};

// A shown 480x800 window with one PlainView on the stack and an application control on each side
// of the bar.
struct Window : ::testing::Test {
    void SetUp() override {
        exitButton = new QPushButton("Exit");
        exitButton->setObjectName("butExit");
        menu = new QPushButton("Menu");
        menu->setObjectName("cMenu");
        window.titleBar()->setApplicationNavigationContent({exitButton});
        window.titleBar()->setApplicationActionContent({menu});
        window.setFirstView<PlainView>();
        window.resize(480, 800);
        window.show();
        window.start();
    }
    // Runs before the window member is destroyed, so screens dropped during the test are deleted
    // while their window still exists.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    NavigatorWindow window;
    QPointer<QPushButton> exitButton, menu;
};

TEST_F(Window, ApplicationControlsShowOnAScreenWithoutItsOwn) {
    TitleBar* bar = window.titleBar();
    EXPECT_EQ(bar->title(), "Home");
    EXPECT_EQ(bar->navigationWidgets(), QList<QWidget*>{exitButton.data()});
    EXPECT_EQ(bar->actionWidgets(), QList<QWidget*>{menu.data()});
    EXPECT_TRUE(exitButton->isVisible());
    EXPECT_TRUE(menu->isVisible());
}

TEST_F(Window, ScreenContentReplacesApplicationControlsWhileActive) {
    window.navigator()->push<OwnContentView>();
    // The cast holds because push() has already made the new screen the active one when it
    // returns.
    auto* screen = static_cast<OwnContentView*>(window.navigator()->activeView());
    TitleBar* bar = window.titleBar();
    EXPECT_EQ(bar->title(), "Welcome");
    EXPECT_EQ(bar->navigationWidgets(), QList<QWidget*>{screen->back.data()});
    EXPECT_TRUE(bar->actionWidgets().isEmpty());
    // The application's button is only hidden, not deleted, since it is needed again after the
    // pop.
    EXPECT_FALSE(exitButton->isVisible());
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(screen->back->isVisible());

    // Copied out before the pop, because the screen and its own QPointer member are gone by the
    // time the button is checked.
    QPointer<QPushButton> back = screen->back;
    window.navigator()->pop(Transition::None);
    EXPECT_EQ(bar->title(), "Home");
    EXPECT_TRUE(exitButton->isVisible());
    EXPECT_TRUE(menu->isVisible());
    // The screen's button went back to its screen and dies with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(back.isNull());
}

TEST_F(Window, TitleFollowsTheActiveScreen) {
    View* home = window.navigator()->activeView();
    home->setTitle("Renamed");
    EXPECT_EQ(window.titleBar()->title(), "Renamed");
}

TEST_F(Window, ActiveScreenFillsTheDisplayAndCoveredOneIsHidden) {
    QPointer<View> home = window.navigator()->activeView();
    EXPECT_TRUE(home->isVisible());
    EXPECT_EQ(home->parentWidget(), window.display());
    EXPECT_EQ(home->size(), window.display()->size());
    window.navigator()->push<PlainView>();
    View* top = window.navigator()->activeView();
    EXPECT_TRUE(top->isVisible());
    // Only the size is final at this point; the position is checked after the slide has run.
    EXPECT_EQ(top->geometry().size(), window.display()->size());
    // The extra 100 ms leave room for a late timer on a busy machine.
    QTest::qWait(NavigatorDisplay::SLIDE_MS + 100);
    EXPECT_EQ(top->pos(), QPoint(0, 0));
    EXPECT_FALSE(window.display()->isAnimating());
}

TEST_F(Window, AChangeDuringASlideEndsWithTheLastScreenInPlace) {
    // The stack grows to home, middle, kept and one more on top, with no wait in between, so each
    // push arrives while the previous slide may still be running.
    window.navigator()->push<PlainView>();
    QPointer<View> middle = window.navigator()->activeView();
    window.navigator()->pushView([] {
        auto* v = new PlainView;
        // Without KeepAlive this screen would be deleted when covered and rebuilt on the pop, and
        // the comparison with kept below would fail.
        v->setCoveredPolicy(View::CoveredPolicy::KeepAlive);
        return v;
    });
    QPointer<View> kept = window.navigator()->activeView();
    window.navigator()->push<PlainView>();
    // Gives the last slide a moment to get going, so that the pop lands in the middle of it.
    QTest::qWait(20);
    window.navigator()->pop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.display()->isAnimating(); }, 2000));
    ASSERT_EQ(window.navigator()->activeView(), kept.data());
    EXPECT_EQ(kept->geometry(), window.display()->rect());
    EXPECT_TRUE(kept->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The middle screen has no policy set, so being covered was enough to drop it.
    EXPECT_TRUE(middle.isNull());
    int visibleScreens = 0;
    // Direct children only, so the count covers the screens themselves; a second visible one would
    // be left over from an interrupted slide.
    for (View* v : window.display()->findChildren<View*>(Qt::FindDirectChildrenOnly))
        visibleScreens += v->isVisible();
    EXPECT_EQ(visibleScreens, 1);
}

TEST_F(Window, BackKeyAndEscapePopTheActiveScreen) {
    // Each round pushes to a depth of 2 and the key brings it back to 1, so both keys start from
    // the same state.
    for (Qt::Key key : {Qt::Key_Back, Qt::Key_Escape}) {
        window.navigator()->push<PlainView>();
        ASSERT_EQ(window.navigator()->length(), 2);
        // sendEvent() delivers at once and leaves ownership here, so the accepted flag can be read
        // from the local event afterwards.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &press);
        EXPECT_TRUE(press.isAccepted());
        EXPECT_EQ(window.navigator()->length(), 1) << key;
    }
    // On the first screen the key is still taken, so the platform does not close the program.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    EXPECT_TRUE(press.isAccepted());
    EXPECT_EQ(window.navigator()->length(), 1);
}

} // namespace

namespace {

// A screen whose title-bar button is made as its child, as screens usually write it.
class ChildButtonView : public View {
public:
    ChildButtonView() {
        // Being a child of the screen, the button would be drawn inside it if the title bar did
        // not take it over as its parent.
        auto* b = new QPushButton("Save", this);
        b->setObjectName("butSave");
        setNavigationContent({b});
    }
};

TEST_F(Window, TitleBarWidgetMadeAsAChildDoesNotShowInTheScreen) {
    // The two empty values are there to reach the transition argument; without a slide the bar can
    // be checked straight away.
    window.navigator()->push<ChildButtonView>(data::Value{}, data::Value{}, Transition::None);
    // The search covers the whole window, so it finds the button under either parent, and the next
    // check tells which one it is.
    auto* save = window.findChild<QPushButton*>("butSave");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->parentWidget(), window.titleBar());
    EXPECT_TRUE(save->isVisible());
    window.navigator()->push<PlainView>(data::Value{}, data::Value{}, Transition::None);
    // Covered and dropped: the button went back to its screen, hidden, and goes with it.
    EXPECT_FALSE(save->isVisible());
    // Set while the button still exists: covering its screen has only scheduled the deletion.
    QPointer<QPushButton> gone = save;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

} // namespace

namespace {

// A screen with side content of given widths (0: the area is set empty).
class SidesView : public View {
public:
    SidesView(const QString& title, int navWidth, int actionWidth) {
        setTitle(title);
        setNavigationContent(side(navWidth));
        setActionContent(side(actionWidth));
    }

private:
    static QList<QWidget*> side(int width) {
        if (width == 0)
            return {};
        auto* b = new QPushButton("x");
        // A fixed width keeps the layout from stretching or squeezing the button, so the side
        // takes the room the case asks for.
        b->setFixedWidth(width);
        return {b};
    }
};

TEST_F(Window, TitleIsCentredOnTheWholeBarAndNeverOverlapsTheSides) {
    struct Case {
        const char* name;
        QString title;
        int nav, action;
        bool centred;
    };
    const QString longTitle = "A title far too long to sit in the middle of this bar at all";
    // Short titles must sit in the middle of the bar even between sides of 120 and 48, not in the
    // middle of the gap they leave. Long titles may leave the centre but must still stay clear of
    // both sides.
    const Case cases[] = {
        {"both sides", "Welcome", 48, 48, true},
        {"left side only", "Welcome", 48, 0, true},
        {"right side only", "Welcome", 0, 48, true},
        {"unequal sides", "Welcome", 120, 48, true},
        {"no sides", "Welcome", 0, 0, true},
        {"long, one side", longTitle, 48, 0, false},
        {"long, wide left side", longTitle, 200, 48, false},
    };
    TitleBar* bar = window.titleBar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The factory keeps a reference to c, which is fine because its screen is popped before
        // the loop moves on.
        window.navigator()->pushView([&c] { return new SidesView(c.title, c.nav, c.action); }, data::Value{},
                                     data::Value{}, Transition::None);
        // Layouts normally update from a posted event, so without this the geometry read below
        // could be that of the previous case.
        bar->layout()->activate();
        ASSERT_EQ(bar->titleWidgets().size(), 1);
        const QRect title = bar->titleWidgets().first()->geometry();
        ASSERT_GT(title.width(), 0);
        if (c.centred) {
            // right() is the last pixel inside, so left + right + 1 is twice the centre: a title
            // from 200 to 279 gives 480, matching a bar 480 wide. The tolerance of 1 allows for an
            // odd number of spare pixels.
            EXPECT_LE(std::abs((title.left() + title.right() + 1) - bar->width()), 1)
                << "title spans " << title.left() << ".." << title.right() << " in a bar " << bar->width();
        }
        const QList<QWidget*> nav = bar->navigationWidgets();
        const QList<QWidget*> action = bar->actionWidgets();
        if (!nav.isEmpty()) {
            // The last navigation widget and the first action widget are the ones next to the
            // title.
            EXPECT_GT(title.left(), nav.last()->geometry().right());
        }
        if (!action.isEmpty()) {
            EXPECT_LT(title.right(), action.first()->geometry().left());
        }
        EXPECT_GE(title.left(), 0);
        EXPECT_LE(title.right(), bar->width() - 1);
        window.navigator()->pop(Transition::None);
    }
}

} // namespace
