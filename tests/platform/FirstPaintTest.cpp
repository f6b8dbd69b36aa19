#include "platform/FirstPaint.h"

#include <QPointer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using varelta::FirstPaint;

namespace {

// The work waits for the paint and comes from the event loop after it, once, however often the
// widget is painted again.
TEST(FirstPaintTest, WorkRunsOnceJustAfterTheFirstPaint) {
    QWidget widget;
    widget.resize(100, 100);
    int runs = 0;
    bool paintedBefore = false;
    FirstPaint::after(&widget, &widget, [&] {
        ++runs;
        paintedBefore = widget.isVisible();
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0) << "nothing before the widget is painted";
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 2000));
    EXPECT_TRUE(paintedBefore);
    widget.repaint();
    widget.update();
    QTest::qWait(20);
    EXPECT_EQ(runs, 1);
}

// Inside the paint the work has not run yet: it comes once the whole pass is done.
TEST(FirstPaintTest, WorkNeverRunsInsideThePaint) {
    class Painted : public QWidget {
    public:
        int* runs = nullptr;
        int seenInPaint = -1;

    protected:
        void paintEvent(QPaintEvent*) override {
            if (seenInPaint < 0)
                seenInPaint = *runs;
        }
    };
    Painted widget;
    int runs = 0;
    widget.runs = &runs;
    widget.resize(50, 50);
    FirstPaint::after(&widget, &widget, [&] { ++runs; });
    widget.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 2000));
    EXPECT_EQ(widget.seenInPaint, 0);
}

// Nothing is dropped: a widget that goes unpainted still lets the work run, from the event loop;
// work whose context went runs not at all.
TEST(FirstPaintTest, AnUnpaintedWidgetStillRunsTheWorkAndAGoneContextNone) {
    int runs = 0;
    {
        QWidget never;
        FirstPaint::after(&never, &never, [] {});
        QObject context;
        FirstPaint::after(&never, &context, [&] { runs += 100; });
        // Destroyed with the widget below: its work is posted then, to a context still there.
        auto* kept = new QObject;
        FirstPaint::after(&never, kept, [&runs, kept] {
            ++runs;
            delete kept;
        });
        EXPECT_EQ(runs, 0);
    }
    EXPECT_EQ(runs, 0) << "not inside the destruction";
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

} // namespace
