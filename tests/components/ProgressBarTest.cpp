/*
 * Shows a progress bar of a known pixel width and checks the fill width that its animation reaches
 * for given percentages. A helper owns the window and can jump a running animation to its end, so
 * most checks need no waiting. The other tests cover a value set in the middle of a move, a
 * resized frame and the corner radius.
 */
#include "components/FillBox.h"
#include "components/ProgressBar.h"

#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using varelta::ProgressBar;

namespace {

// A bar whose frame is exactly `frameWidth` pixels wide, shown so its layout is real.
struct Shown {
    QWidget window;
    ProgressBar* bar;

    explicit Shown(int frameWidth) : bar(new ProgressBar(&window)) {
        bar->setGeometry(0, 0, frameWidth, 20);
        window.resize(frameWidth + 20, 60);
        window.show();
        // ASSERT_TRUE returns from the function and so cannot be used in a constructor; a failure
        // here is recorded and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Lets the running move finish at once.
    void settle() {
        auto* a = bar->changeWidth();
        // Setting the time to the full duration applies the end value and stops the animation. One
        // that is not running is left alone, so its old end value is not applied again.
        if (a->state() == QAbstractAnimation::Running)
            a->setCurrentTime(a->duration());
    }
    // A hidden fill counts as 0, whatever width it still has.
    int fillWidth() const { return bar->fill()->isVisible() ? bar->fill()->width() : 0; }
};

} // namespace

TEST(ProgressBarTest, FillIsThePercentOfTheInnerWidth) {
    struct Case {
        int pcent;
        int fill;
    };
    Shown s(202);
    ASSERT_EQ(s.bar->frame()->width(), 202);
    ASSERT_EQ(s.bar->borderWidth(), 1);
    // The inner width is 202 - 2 * 1 = 200, so 33% gives 66. 140 is clamped to 100 and -5 to 0.
    // The cases share one bar, so each move starts where the last one ended.
    for (const Case& c : {Case{50, 100}, Case{33, 66}, Case{100, 200}, Case{0, 0}, Case{140, 200}, Case{-5, 0}}) {
        s.bar->setValuePcent(c.pcent);
        s.settle();
        EXPECT_EQ(s.fillWidth(), c.fill) << c.pcent << "%";
        EXPECT_EQ(s.bar->widthTo(), c.fill) << c.pcent << "%";
        EXPECT_EQ(s.bar->valuePcent(), std::clamp(c.pcent, 0, 100));
    }
}

TEST(ProgressBarTest, NewValueDuringAMoveJumpsToItsTargetThenMovesOn) {
    Shown s(202);
    s.bar->setValuePcent(80);
    ASSERT_EQ(s.bar->changeWidth()->state(), QAbstractAnimation::Running);
    s.bar->changeWidth()->setCurrentTime(s.bar->changeWidth()->duration() / 4);
    ASSERT_LT(s.fillWidth(), 160) << "still on its way";

    // The first move was heading for 80% of 200, which is 160, and the new one goes from there to
    // 40%, which is 80.
    s.bar->setValuePcent(40);
    EXPECT_EQ(s.fillWidth(), 160) << "the fill jumps to the width the last move was heading for";
    EXPECT_EQ(s.bar->widthFrom(), 160);
    EXPECT_EQ(s.bar->widthTo(), 80);
    EXPECT_EQ(s.bar->changeWidth()->state(), QAbstractAnimation::Running);
    // Left to run in real time, the move ends at the new width and shrinks on its way there.
    int widest = s.fillWidth();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Starts at 160 and keeps the largest width seen, so growth beyond the start during the
        // wait would show up.
        widest = std::max(widest, s.fillWidth());
        return s.bar->changeWidth()->state() == QAbstractAnimation::Stopped;
    }, 2000));
    EXPECT_EQ(widest, 160);
    EXPECT_EQ(s.fillWidth(), 80);
}

TEST(ProgressBarTest, ResizingTheFrameKeepsTheFillUntilTheNextValue) {
    Shown s(202);
    s.bar->setValuePcent(50);
    s.settle();
    s.bar->setGeometry(0, 0, 402, 30);
    QCoreApplication::processEvents();
    EXPECT_EQ(s.fillWidth(), 100);
    EXPECT_EQ(s.bar->fill()->height(), s.bar->frame()->height() - 2) << "the fill follows the height";
    // The same percentage has to be worked out again rather than skipped: half of 402 - 2 is 200.
    s.bar->setValuePcent(50);
    s.settle();
    EXPECT_EQ(s.fillWidth(), 200);
}

TEST(ProgressBarTest, CornerRadiusReachesTheFrame) {
    ProgressBar bar;
    EXPECT_EQ(bar.cornerRadius(), 3);
    bar.setCornerRadius(7);
    EXPECT_EQ(bar.cornerRadius(), 7);
    EXPECT_EQ(bar.frame()->cornerRadius(), 7);
}
