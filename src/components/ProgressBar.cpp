/*
 * Draws the percentage as one FillBox inside another and animates the inner one's width.
 * setValuePcent() turns the value into a pixel width and starts the animation, whose ticks go
 * through placeFill(); an event filter on the frame calls it too when the frame is resized.
 * _widthTo is kept after a move and becomes the start of the next one.
 */
#include "components/ProgressBar.h"

#include "components/FillBox.h"
#include "ui/components/ButtonEx.h"
#include "ui/utils/UIManager.h"

#include <QEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace varelta {

namespace {

constexpr QRgb FRAME_TOP = 0x1C1C1C;
constexpr QRgb FRAME_BOTTOM = 0x2C2C2C;
constexpr QRgb FILL_TOP = 0xB5E99D;
constexpr QRgb FILL_BOTTOM = ButtonEx::PRESSED_COLOR;

} // namespace

ProgressBar::ProgressBar(QWidget* parent)
    : QWidget(parent), _bCon(new FillBox), _fBox(new FillBox(_bCon)), _changeWidth(new QVariantAnimation(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_bCon);
    _bCon->setFillColours({FRAME_TOP, FRAME_BOTTOM});
    _bCon->setBorderColor(QColor(UIManager::THEME_FG_COLOR));
    _bCon->setBorderWidth(_borderWidth);
    _bCon->setCornerRadius(_cornerRadius);
    _bCon->setMinimumHeight(UIManager::dp(DEFAULT_HEIGHT));
    _bCon->installEventFilter(this);

    _fBox->setFillColours({FILL_TOP, FILL_BOTTOM});
    // The fill lies inside the border, so its radius is smaller by that width: 3 - 1 = 2.
    _fBox->setCornerRadius(std::max(0, _cornerRadius - _borderWidth));
    placeFill(0);

    _changeWidth->setDuration(ANIMATION_MS);
    _changeWidth->setEasingCurve(QEasingCurve::OutCubic);
    connect(_changeWidth, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& width) { placeFill(width.toInt()); });
}

void ProgressBar::setValuePcent(int pcent) {
    pcent = std::clamp(pcent, 0, 100);
    _widthFrom = _widthTo;
    _pcent = pcent;
    // A frame 202 wide with a border of 1 leaves 200, so 45 percent gives 90. The division comes
    // last, as pcent / 100 would be 0 for every value below 100.
    _widthTo = pcent * (_bCon->width() - 2 * _borderWidth) / 100;
    if (_changeWidth->state() == QAbstractAnimation::Running) {
        // Jump to where the running move was heading, so the new one starts from a settled fill.
        _changeWidth->setCurrentTime(_changeWidth->duration());
        _changeWidth->stop();
    }
    _changeWidth->setStartValue(_widthFrom);
    _changeWidth->setEndValue(_widthTo);
    placeFill(_widthFrom);
    _changeWidth->start();
}

void ProgressBar::setCornerRadius(int radius) {
    _cornerRadius = std::max(0, radius);
    _bCon->setCornerRadius(_cornerRadius);
    _fBox->setCornerRadius(std::max(0, _cornerRadius - _borderWidth));
}

void ProgressBar::placeFill(int width) {
    const int height = std::max(0, _bCon->height() - 2 * _borderWidth);
    _fBox->setGeometry(_borderWidth, _borderWidth, std::max(0, width), height);
    // Zero hides the fill, and so does the negative target that a frame narrower than its two
    // borders gives.
    _fBox->setVisible(width > 0);
}

bool ProgressBar::eventFilter(QObject* watched, QEvent* event) {
    // A resized frame keeps the fill's width but gives it the new height.
    if (watched == _bCon && event->type() == QEvent::Resize)
        placeFill(_fBox->width());
    // The event is passed on, so the frame still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

QSize ProgressBar::sizeHint() const {
    return {UIManager::dp(200), UIManager::dp(DEFAULT_HEIGHT)};
}

} // namespace varelta
