#include "platform/TitleBar.h"

#include <QLayout>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace varelta;

namespace {

// The navigation area leads: on the left in a left-to-right language, on the right in a
// right-to-left one, with the action area on the other side and the title centred between.
TEST(TitleBarDirectionTest, AreasFollowTheLayoutDirection) {
    for (const Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(dir == Qt::LeftToRight ? "left to right" : "right to left");
        TitleBar bar;
        bar.setLayoutDirection(dir);
        auto* nav = new QPushButton("Exit");
        auto* action = new QPushButton("Menu");
        bar.setApplicationNavigationContent({nav});
        bar.setApplicationActionContent({action});
        bar.resize(480, TitleBar::HEIGHT);
        bar.show();
        bar.layout()->activate();

        const bool navOnLeft = nav->geometry().center().x() < action->geometry().center().x();
        EXPECT_EQ(navOnLeft, dir == Qt::LeftToRight);
        // Each area sits at its own end, inside the bar's margin.
        const int margin = bar.layout()->contentsMargins().left();
        const QRect leftmost = navOnLeft ? nav->geometry() : action->geometry();
        const QRect rightmost = navOnLeft ? action->geometry() : nav->geometry();
        EXPECT_EQ(leftmost.left(), margin);
        EXPECT_EQ(rightmost.right(), bar.width() - 1 - margin);
    }
}

} // namespace
