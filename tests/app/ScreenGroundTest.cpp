// Every screen stands on the dark ground of the theme, the forms and the settings as much as the
// menus and the play screen.
#include "Shots.h"

#include "ui/utils/UIManager.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace varelta;

namespace {

const shots::Shot& shotNamed(const std::string& name) {
    for (const auto& shot : shots::all())
        if (shot.name.toStdString() == name)
            return shot;
    throw std::runtime_error("no shot " + name);
}

class ScreenGroundTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { UIManager::applyTheme(); }
};

} // namespace

TEST_P(ScreenGroundTest, TheEmptyPartOfTheScreenIsDark) {
    for (const QSize size : {QSize(480, 800), QSize(800, 480)}) {
        QImage shot;
        ASSERT_TRUE(shots::run(shotNamed(GetParam()), size, [&](QWidget* target, shots::Context&) {
            shot = target->grab().toImage();
            return true;
        }));
        // Below the last control, near the bottom of the window.
        for (const int x : {20, size.width() / 2, size.width() - 20}) {
            const QColor ground = shot.pixelColor(x, size.height() - 12);
            EXPECT_LT(ground.lightness(), 60) << GetParam() << " at " << size.width() << "x" << size.height()
                                              << ": " << ground.name().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenGroundTest,
                         ::testing::Values("playlist-editor-new", "playlist-editor-edit", "settings"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });
