/*
 * Clicks and types on a vertical volume control and checks the resulting volume and the signals it
 * sends. User input announces the new volume, while setting it from code stays silent. The last
 * test presses a media button to check its size and body colours.
 */
#include "components/MediaButton.h"
#include "components/VolumeControlVert.h"
#include "ui/utils/UIManager.h"

#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

using namespace varelta;

namespace {

std::vector<double> announced(const QSignalSpy& spy) {
    // A QSignalSpy holds one argument list per emission, and the volume is the first argument.
    std::vector<double> out;
    for (const auto& args : spy)
        out.push_back(args.at(0).toDouble());
    return out;
}

} // namespace

TEST(VolumeControlVertTest, StepButtonsMoveByATenthWithinTheRangeAndAnnounceOnce) {
    struct Case {
        const char* name;
        double from;
        bool up;
        double announced;
    };
    // Results are held within 0 to 1: 0.95 + 0.1 would be 1.05 and becomes 1.0, and 0.04 - 0.1
    // becomes 0. At a limit the click still announces the unchanged volume once.
    const std::vector<Case> cases = {
        {"up from the middle", 0.5, true, 0.6},  {"down from the middle", 0.5, false, 0.4},
        {"up at full", 1.0, true, 1.0},          {"down at silent", 0.0, false, 0.0},
        {"up near full", 0.95, true, 1.0},       {"down near silent", 0.04, false, 0.0},
    };
    for (const Case& c : cases) {
        VolumeControlVert control;
        control.setVolume(c.from);
        QSignalSpy spy(&control, &VolumeControlVert::volumeChange);
        QTest::mouseClick(c.up ? control.stepUpButton() : control.stepDownButton(), Qt::LeftButton);
        ASSERT_EQ(spy.size(), 1) << c.name;
        EXPECT_DOUBLE_EQ(spy.at(0).at(0).toDouble(), c.announced) << c.name;
        EXPECT_DOUBLE_EQ(control.volume(), c.announced) << c.name;
    }
}

TEST(VolumeControlVertTest, CodeSetsQuietlyTheUserIsHeard) {
    VolumeControlVert control;
    QSignalSpy spy(&control, &VolumeControlVert::volumeChange);
    control.setVolume(0.3);
    EXPECT_DOUBLE_EQ(control.volume(), 0.3);
    EXPECT_EQ(spy.size(), 0);

    control.show();
    control.volumeSlider()->setFocus();
    // Page Up moves the slider by its page step, which therefore has to equal a tenth of the
    // volume range.
    QTest::keyClick(control.volumeSlider(), Qt::Key_PageUp);
    // Vectors are compared with plain ==, so the announced value must be exactly the double 0.4,
    // without the tolerance of EXPECT_DOUBLE_EQ.
    EXPECT_EQ(announced(spy), std::vector<double>{0.4}) << "a move by the user";
}

TEST(VolumeControlVertTest, DataTipShowsPercent) {
    EXPECT_EQ(VolumeControlVert::dataTip(0.5), "50%");
    EXPECT_EQ(VolumeControlVert::dataTip(0), "0%");
    EXPECT_EQ(VolumeControlVert::dataTip(1), "100%");
    // As doubles, 0.07 * 100 comes out slightly above 7, so the text must be brought to a whole
    // percent.
    EXPECT_EQ(VolumeControlVert::dataTip(0.07), "7%");
}

TEST(MediaButtonTest, BlackButtonShowsThePressColourAndReturnsToBlack) {
    QWidget window;
    auto* button = new MediaButton(UIManager::icon(UIManager::PLAY_ICON), &window);
    window.show();
    EXPECT_EQ(button->size(), QSize(UIManager::dp(MediaButton::WIDTH), UIManager::dp(MediaButton::HEIGHT)));
    EXPECT_EQ(button->bodyColor(), QColor(Qt::black));
    QTest::mousePress(button, Qt::LeftButton);
    // The QRgb cast selects the QColor constructor that ignores the alpha bits and gives an opaque
    // colour.
    EXPECT_EQ(button->bodyColor(), QColor(QRgb(ButtonEx::PRESSED_COLOR)));
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(button->bodyColor(), QColor(Qt::black));
}
