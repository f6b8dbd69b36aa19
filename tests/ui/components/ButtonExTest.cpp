#include "ui/components/ButtonEx.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

using varelta::ButtonEx;

namespace {

class ButtonExTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        button = new ButtonEx("Play", window.get());
        button->setGeometry(20, 20, 120, 60);
    }
    void showWindow() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Presses on the button and lets go outside it, as a finger sliding off does.
    void pressAndReleaseOutside() {
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
        // The point is in button coordinates, well beyond its 120 by 60 pixels, so the release
        // ends the press without a click.
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(300, 200));
    }
    // Makes the un-press timer fast, so a test need not wait 800 ms.
    void shortenTimer() { const_cast<QTimer*>(button->unpressTimer())->setInterval(5); }

    std::unique_ptr<QWidget> window;
    ButtonEx* button = nullptr;
};

} // namespace

TEST_F(ButtonExTest, PressShowsPressedColourAndReleaseOverTheButtonRestoresIt) {
    showWindow();
    const QColor normal = button->chromeColor();
    QSignalSpy clicks(button, &QAbstractButton::clicked);

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(button->bodyColor(), QColor(ButtonEx::PRESSED_COLOR));
    EXPECT_TRUE(button->unpressTimer()->isActive());

    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_EQ(button->bodyColor(), normal);
    EXPECT_FALSE(button->unpressTimer()->isActive());
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(ButtonExTest, ReleaseElsewhereUnpressesAfterEightHundredMilliseconds) {
    showWindow();
    const QColor normal = button->chromeColor();
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    EXPECT_EQ(button->unpressTimer()->interval(), 800);
    EXPECT_TRUE(button->unpressTimer()->isSingleShot());

    QElapsedTimer sincePress;
    // Started before the press, so the reading covers the timer's whole run; the limit of 795
    // leaves 5 ms for timer inaccuracy.
    sincePress.start();
    pressAndReleaseOutside();
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(button->bodyColor(), QColor(ButtonEx::PRESSED_COLOR))
        << "a release elsewhere leaves it pressed";
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->bodyColor() == normal; }, 3000));
    // Measured, not sampled, so a busy machine cannot make it fail.
    EXPECT_GE(sincePress.elapsed(), 795) << "un-pressed too early";
}

TEST_F(ButtonExTest, ChromeColourSetBeforeShowingIsKeptThroughPresses) {
    // Set while the window is still hidden: the colour has to survive the first show and then both
    // ways of un-pressing, by a release over the button and by the timer.
    button->setChromeColor(QColor(QRgb(0x000000)));
    showWindow();
    EXPECT_EQ(button->bodyColor(), QColor(QRgb(0x000000)));
    shortenTimer();

    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(button->bodyColor(), QColor(QRgb(0x000000)));

    pressAndReleaseOutside();
    // The wait of 500 ms is shorter than the normal 800 ms, so it relies on shortenTimer() above.
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->bodyColor() == QColor(QRgb(0x000000)); }, 500));
}

TEST_F(ButtonExTest, ChromeColourAppliesAtOnceAndPressedColourIsPerButton) {
    showWindow();
    button->setChromeColor(QColor(QRgb(0x334455)));
    EXPECT_EQ(button->bodyColor(), QColor(QRgb(0x334455)));
    button->setPressedColor(QColor(QRgb(0xFF0000)));
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(button->bodyColor(), QColor(QRgb(0xFF0000)));
    // The mouse button is still down here, so the colour must return without a release and the
    // timer must stop as well.
    button->unpressNow();
    EXPECT_EQ(button->bodyColor(), QColor(QRgb(0x334455)));
    EXPECT_FALSE(button->unpressTimer()->isActive());
    // Completes the press, so no mouse button is left held when the test ends.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
}

TEST_F(ButtonExTest, TouchShowsThePressAtOnceAndStillClicks) {
    showWindow();
    // Static, so repeated runs in one process share a single registered device.
    static QPointingDevice* screen = QTest::createTouchDevice();
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    // Touch events are sent to the window, so the point is mapped to its coordinates: (10, 10) on
    // a button at (20, 20) becomes (30, 30).
    const QPoint at = button->mapTo(window.get(), QPoint(10, 10));

    // The temporary sequence sends its event when it is destroyed at the end of the statement, so
    // the press has arrived before the next line.
    QTest::touchEvent(window.get(), screen).press(0, at);
    EXPECT_EQ(button->bodyColor(), QColor(ButtonEx::PRESSED_COLOR));
    QTest::touchEvent(window.get(), screen).release(0, at);
    EXPECT_EQ(button->bodyColor(), button->chromeColor());
    // Exactly one click: the touch must not be counted again through a mouse event made from it.
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(ButtonExTest, IsFingerSized) {
    // Without text, parent or geometry, so the 48 pixels must come from the button's own size
    // hints.
    ButtonEx small;
    EXPECT_GE(small.sizeHint().height(), 48);
    EXPECT_GE(small.sizeHint().width(), 48);
    EXPECT_GE(small.minimumSizeHint().height(), 48);
}

namespace {

// The left and right ends of what is drawn on the button's body (its text and picture) along the
// middle band, rim and corners left out.
std::pair<int, int> inkSpan(const QImage& image) {
    const int mid = image.height() / 2;
    const QColor body = image.pixelColor(6, mid);
    int left = image.width(), right = -1;
    for (int x = 6; x < image.width() - 6; ++x)
        for (int y = mid - 8; y <= mid + 8; ++y) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.lightness() - body.lightness()) > 60) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    return {left, right};
}

} // namespace

TEST_F(ButtonExTest, ItsContentStaysCentredInBothWritingDirections) {
    QPixmap picture(24, 24);
    picture.fill(Qt::white);
    const struct Case {
        const char* name;
        QIcon icon;
    } cases[] = {{"text", QIcon()}, {"picture and text", QIcon(picture)}};
    for (const Case& c : cases)
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            SCOPED_TRACE(std::string(c.name) + (direction == Qt::RightToLeft ? ", right to left" : ""));
            ButtonEx wide(c.icon, QStringLiteral("Stored (9)"));
            wide.setLayoutDirection(direction);
            wide.resize(300, 60);
            const QImage image = wide.grab().toImage();
            const auto [left, right] = inkSpan(image);
            ASSERT_LT(left, right) << "nothing drawn";
            EXPECT_NEAR((left + right) / 2.0, image.width() / 2.0, 4) << left << ".." << right;
            if (!c.icon.isNull()) {
                // The picture comes first in reading order: at the right end, right to left.
                const int pictureEdge = direction == Qt::RightToLeft ? right : left;
                EXPECT_EQ(image.pixelColor(pictureEdge - (direction == Qt::RightToLeft ? 2 : -2),
                                           image.height() / 2),
                          QColor(Qt::white));
            }
        }
}
