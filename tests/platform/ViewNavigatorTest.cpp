/*
 * Checks the screen stack without a window: the order of notifications, what survives when a
 * screen is covered, and how values travel back on a pop. LogView writes each event into a shared
 * log, and the tests compare that log with the exact sequence they expect. The stack keeps a
 * factory, data and context for each entry, so a covered screen can be deleted and built anew when
 * it is uncovered. Deletion is deferred, so a test must flush it before "destroy" lines appear.
 */
#include "platform/ViewNavigator.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using varelta::Transition;
using varelta::View;
using varelta::ViewNavigator;
using varelta::data::Value;

namespace {

// Outside the fixture so that a screen can still write to it from its destructor.
std::vector<std::string> g_log;

// A screen that writes every notification into g_log as "<name>:<event>".
class LogView : public View {
public:
    explicit LogView(std::string name) : _name(std::move(name)) { g_log.push_back(_name + ":construct"); }
    ~LogView() override { g_log.push_back(_name + ":destroy"); }

    // Both hooks are optional and are tested before use; they let one test act from inside a
    // notification without a class of its own.
    std::function<void(LogView&)> whenAdded;
    std::function<void(varelta::BackKeyEvent&)> whenBack;

protected:
    void onAddedToDisplay() override {
        // The value from the popped screen can already be read here, before creation completes.
        // With "R" returned the line reads "list:added(R)", with none just "list:added".
        const Value& r = navigator()->poppedViewReturnedValue();
        g_log.push_back(_name + ":added" + (r.isNone() ? "" : "(" + r.toString() + ")"));
        if (whenAdded)
            whenAdded(*this);
    }
    void onCreationComplete() override {
        g_log.push_back(_name + ":created(" + data().toString() + "," + context().toString() + ")");
    }
    void onActivated() override { g_log.push_back(_name + ":activated"); }
    void onDeactivated() override { g_log.push_back(_name + ":deactivated"); }
    void onBackKey(varelta::BackKeyEvent& e) override {
        // Logged before the hook runs, so the key shows up first whatever the hook does.
        g_log.push_back(_name + ":back");
        if (whenBack)
            whenBack(e);
    }

private:
    std::string _name;
};

// The lambda holds its own copies of name and policy, because the navigator may call it again long
// after the push to rebuild a covered screen.
ViewNavigator::ViewFactory make(std::string name, View::CoveredPolicy policy = View::CoveredPolicy::Destroy) {
    return [name, policy] {
        auto* v = new LogView(name);
        v->setCoveredPolicy(policy);
        return v;
    };
}

void flushDeletes() {
    // Deferred deletes wait for an event loop, which these tests do not run, so they are delivered
    // here directly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Dropped screens are deleted once control returns to the event loop, so "destroy" comes last.
class ViewNavigatorTest : public ::testing::Test {
protected:
    void SetUp() override { g_log.clear(); }
    // Comes before nav is destroyed, so screens already dropped do not linger into the next test.
    void TearDown() override { flushDeletes(); }
    std::vector<std::string> take() {
        // Flushing first puts the "destroy" lines into the log that is returned; the exchange then
        // leaves g_log empty for the next step.
        flushDeletes();
        return std::exchange(g_log, {});
    }
    ViewNavigator nav;
};

using Log = std::vector<std::string>;

TEST_F(ViewNavigatorTest, PushSetsDataBeforeNotificationsInOrder) {
    nav.pushView(make("home"));
    nav.pushView(make("list"), Value("item"), Value("S"));
    EXPECT_EQ(take(), (Log{"home:construct", "home:added", "home:created(,)", "home:activated",
                           "home:deactivated", "list:construct", "list:added", "list:created(item,S)",
                           "list:activated", "home:destroy"}));
    EXPECT_EQ(nav.length(), 2);
    // The entry is still counted, but its screen was deleted when it was covered, so there is no
    // view to return.
    EXPECT_EQ(nav.viewAt(0), nullptr);
    EXPECT_EQ(nav.activeView()->context().asText(), "S");
}

TEST_F(ViewNavigatorTest, CoveredScreenIsRebuiltWithSameDataAndReadsReturnedValue) {
    nav.pushView(make("list"), Value("item"), Value("L"));
    nav.pushView(make("play"));
    nav.activeView()->setReturnedValue(Value("BACK-FROM-PLAYING"));
    // Throws away the lines of the setup, so the next take() holds only what the pop caused.
    take();
    nav.pop();
    // The new "list" gets the data and context of the original push, although the first object no
    // longer exists.
    EXPECT_EQ(take(), (Log{"play:deactivated", "list:construct", "list:added(BACK-FROM-PLAYING)",
                           "list:created(item,L)", "list:activated", "play:destroy"}));
}

TEST_F(ViewNavigatorTest, KeepAliveScreenIsNotRebuiltButPutIntoDisplayAgain) {
    nav.pushView(make("catalogue", View::CoveredPolicy::KeepAlive), {}, Value("S"));
    QPointer<View> first = nav.activeView();
    nav.pushView(make("play"));
    EXPECT_EQ(nav.viewAt(0), first.data());
    EXPECT_FALSE(first->isActive());
    nav.activeView()->setReturnedValue(Value("BACK-FROM-PLAYING"));
    take();
    nav.pop();
    // Neither "construct" nor "created" appears, since the object is the same one; only the
    // display and activation steps repeat.
    EXPECT_EQ(take(), (Log{"play:deactivated", "catalogue:added(BACK-FROM-PLAYING)", "catalogue:activated",
                           "play:destroy"}));
    EXPECT_EQ(nav.activeView(), first.data());
    EXPECT_TRUE(first->isActive());
}

TEST_F(ViewNavigatorTest, ReturnedValueIsClearedByTheNextPush) {
    nav.pushView(make("a"));
    nav.pushView(make("b"));
    nav.activeView()->setReturnedValue(Value("R"));
    nav.pop();
    EXPECT_EQ(nav.poppedViewReturnedValue().asText(), "R");
    nav.pushView(make("c"));
    EXPECT_TRUE(nav.poppedViewReturnedValue().isNone());
}

TEST_F(ViewNavigatorTest, ReplacedDataObjectIsUsedWhenRebuilt) {
    nav.pushView(make("play"), Value("first"));
    nav.activeView()->setData(Value("second"));
    // Covering "play" deletes it, so the replaced data has to be kept outside the view for the
    // rebuild to see it.
    nav.pushView(make("other"));
    take();
    nav.pop();
    const Log log = take();
    EXPECT_NE(std::find(log.begin(), log.end(), "play:created(second,)"), log.end());
}

TEST_F(ViewNavigatorTest, PopToFirstViewDropsEverythingAboveAndReturnsTopValue) {
    nav.pushView(make("home"));
    nav.pushView(make("list", View::CoveredPolicy::KeepAlive));
    QPointer<View> list = nav.activeView();
    nav.pushView(make("play"));
    nav.activeView()->setReturnedValue(Value("BACK-FROM-PLAYING"));
    take();
    nav.popToFirstView();
    // The "list" in between is dropped without being shown or activated, and the returned value
    // comes from the top screen, not from it.
    EXPECT_EQ(take(), (Log{"play:deactivated", "home:construct", "home:added(BACK-FROM-PLAYING)",
                           "home:created(,)", "home:activated", "play:destroy", "list:destroy"}));
    EXPECT_TRUE(list.isNull());
    EXPECT_EQ(nav.length(), 1);
}

TEST_F(ViewNavigatorTest, FirstScreenIsNeverPopped) {
    nav.pushView(make("home"));
    take();
    nav.pop();
    nav.popToFirstView();
    EXPECT_EQ(take(), Log{});
    EXPECT_EQ(nav.length(), 1);
}

TEST_F(ViewNavigatorTest, PushFromInsideAddedToDisplayRunsAfterTheCurrentChange) {
    // A list that opens its detail screen at once on arrival, like a resume jump.
    nav.pushView([] {
        auto* v = new LogView("list");
        v->whenAdded = [](LogView& self) {
            // Without this check the list would push "play" again on every return. The value
            // "BACK" stops it the second time.
            if (self.navigator()->poppedViewReturnedValue().isNone())
                self.navigator()->pushView(make("play"), {}, {}, Transition::None);
        };
        v->setCoveredPolicy(View::CoveredPolicy::KeepAlive);
        return v;
    });
    // The inner push waits until "list" is created and activated; run at once, it would put the
    // "play" lines between "list:added" and "list:created".
    EXPECT_EQ(take(),
              (Log{"list:construct", "list:added", "list:created(,)", "list:activated", "list:deactivated",
                   "play:construct", "play:added", "play:created(,)", "play:activated"}));
    nav.activeView()->setReturnedValue(Value("BACK"));
    nav.pop();
    EXPECT_EQ(take(), (Log{"play:deactivated", "list:added(BACK)", "list:activated", "play:destroy"}));
}

TEST_F(ViewNavigatorTest, TransitionIsResolvedAndReported) {
    QSignalSpy spy(&nav, &ViewNavigator::activeViewChanged);
    nav.pushView(make("a"));
    nav.pushView(make("b"), {}, {}, Transition::None);
    nav.pop(Transition::Slide);
    ASSERT_EQ(spy.count(), 3);
    // The first push named no transition, so the default applies, and the signal reports the
    // resolved choice.
    EXPECT_EQ(spy[0][1].value<Transition>(), Transition::Slide);
    EXPECT_EQ(spy[1][1].value<Transition>(), Transition::None);
    EXPECT_EQ(spy[2][1].value<Transition>(), Transition::Slide);
    EXPECT_EQ(spy[2][2].value<ViewNavigator::Direction>(), ViewNavigator::Direction::Pop);
    nav.setDefaultTransition(Transition::None);
    nav.pushView(make("c"));
    // The fourth signal, the first one after the default was changed.
    EXPECT_EQ(spy[3][1].value<Transition>(), Transition::None);
}

struct BackCase {
    const char* name;
    int depth;
    bool suppress;
    // False means that the navigator did not use the key and the caller has to decide, as on a
    // first screen that does not suppress it.
    bool expectHandled;
    int expectDepth;
};

TEST_F(ViewNavigatorTest, BackKeyGoesToActiveScreenThenPops) {
    const BackCase cases[] = {
        {"pops a covering screen", 2, false, true, 1},
        {"suppressed by the screen", 2, true, true, 2},
        {"first screen left to the caller", 1, false, false, 1},
        {"first screen that takes the key", 1, true, true, 1},
    };
    for (const auto& c : cases) {
        // A new navigator for each case, so the depth starts at zero; it also goes away before the
        // c its factories refer to.
        ViewNavigator n;
        for (int i = 0; i < c.depth; ++i)
            n.pushView([&c] {
                auto* v = new LogView("v");
                v->whenBack = [&c](varelta::BackKeyEvent& e) {
                    if (c.suppress)
                        e.suppressDefault();
                };
                return v;
            });
        // Removes the lines of the pushes, so the front of the log is the first thing the key
        // caused.
        g_log.clear();
        EXPECT_EQ(n.handleBackKey(), c.expectHandled) << c.name;
        EXPECT_EQ(n.length(), c.expectDepth) << c.name;
        ASSERT_FALSE(g_log.empty()) << c.name;
        EXPECT_EQ(g_log.front(), "v:back") << c.name;
    }
}

TEST_F(ViewNavigatorTest, DroppedScreenOutlivesItsOwnHandler) {
    // The pop comes from the screen's own signal; the screen must survive until the handler returns.
    nav.pushView(make("home"));
    nav.pushView(make("form"));
    QPointer<View> form = nav.activeView();
    bool aliveAfterPop = false;
    // The handler runs inside setTitle(), so deleting the screen during the pop would destroy the
    // object whose method is still executing.
    QObject::connect(form, &View::titleChanged, form, [&] {
        nav.pop();
        // The screen is cut off from its navigator at once, while the object itself lives until
        // the flush below.
        aliveAfterPop = !form.isNull() && form->navigator() == nullptr;
    });
    form->setTitle("go");
    EXPECT_TRUE(aliveAfterPop);
    flushDeletes();
    EXPECT_TRUE(form.isNull());
}

} // namespace
