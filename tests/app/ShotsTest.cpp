// The screenshot tool's own pictures: what a shot promises about its size.
#include "Shots.h"

#include <gtest/gtest.h>

using namespace varelta;

namespace {

// Throws when no name matches, so a misspelt shot fails the test with its name. The returned
// reference is usable only while the list behind shots::all() lives on after the call.
const shots::Shot& shotNamed(const QString& name) {
    for (const auto& shot : shots::all())
        if (shot.name == name)
            return shot;
    throw std::runtime_error("no shot " + name.toStdString());
}

} // namespace

TEST(ShotsTest, TheLandscapeSplashIsWideAtEitherWindowSize) {
    for (const QSize size : {QSize(480, 800), QSize(800, 480), QSize(360, 640)}) {
        QSize drawn;
        ASSERT_TRUE(shots::run(shotNamed("shell-splash-landscape"), size, [&](QWidget* target, shots::Context&) {
            drawn = target->size();
            return true;
        }));
        // The longer side becomes the width: 480x800 and 800x480 both give 800x480, and 360x640
        // gives 640x360.
        EXPECT_EQ(drawn, QSize(std::max(size.width(), size.height()), std::min(size.width(), size.height())))
            << "for --size " << size.width() << "x" << size.height();
    }
}
