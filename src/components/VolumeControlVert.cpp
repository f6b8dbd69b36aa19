/*
 * Keeps the volume in the QSlider alone and hands it out as a fraction. A drag reaches
 * volumeChange through the slider's valueChanged; the step buttons go through step(), which writes
 * with setVolume() and announces the result itself. _quiet marks writes from code, so that the
 * valueChanged they cause is not passed on.
 */
#include "components/VolumeControlVert.h"

#include "ui/components/ButtonEx.h"
#include "ui/utils/UIManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace varelta {

VolumeControlVert::VolumeControlVert(QWidget* parent)
    : QWidget(parent), _image(new QLabel), _up(new ButtonEx(QStringLiteral("+"))),
      _down(new ButtonEx(QStringLiteral("\u2212"))), _volumeSlider(new QSlider(Qt::Vertical)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const int side = UIManager::dp(32);
    _image->setPixmap(UIManager::icon(UIManager::SPEAKER_ICON).pixmap(side, side));
    _image->setAlignment(Qt::AlignCenter);
    column->addWidget(_image);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(UIManager::dp(4));
    auto* steps = new QVBoxLayout;
    steps->setSpacing(UIManager::dp(4));
    steps->addWidget(_up);
    steps->addStretch(1);
    steps->addWidget(_down);
    row->addLayout(steps);
    _up->setAccessibleName(tr("Volume up"));
    _down->setAccessibleName(tr("Volume down"));
    _volumeSlider->setAccessibleName(tr("Volume"));
    _volumeSlider->setRange(0, SCALE);
    // A single step moves 5 hundredths and a page step 10, as much as one press of a step button.
    _volumeSlider->setSingleStep(SCALE / 20);
    _volumeSlider->setPageStep(SCALE / 10);
    // Set before the connections below, so starting at full volume announces nothing.
    _volumeSlider->setValue(SCALE);
    _volumeSlider->setMinimumWidth(UIManager::dp(UIManager::TOUCH_SIZE));
    _volumeSlider->setMinimumHeight(UIManager::dp(120));
    row->addWidget(_volumeSlider);
    column->addLayout(row, 1);

    connect(_volumeSlider, &QSlider::valueChanged, this, [this] {
        if (!_quiet)
            emit volumeChange(volume());
    });
    // sliderMoved comes only while the handle is held down, so no tip appears when setVolume()
    // moves the slider.
    connect(_volumeSlider, &QSlider::sliderMoved, this, &VolumeControlVert::showTip);
    connect(_volumeSlider, &QSlider::sliderReleased, this, [] { QToolTip::hideText(); });
    connect(_up, &QAbstractButton::clicked, this, [this] { step(STEP); });
    connect(_down, &QAbstractButton::clicked, this, [this] { step(-STEP); });
}

double VolumeControlVert::volume() const {
    return _volumeSlider->value() / double(SCALE);
}

void VolumeControlVert::setVolume(double volume) {
    // The slider's signals are not blocked: others connected to it still get valueChanged, only
    // volumeChange is held back.
    _quiet = true;
    // Rounded, not cut: 0.29 * 100 comes out just below 29 and would be cut to 28.
    _volumeSlider->setValue(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * SCALE)));
    _quiet = false;
}

void VolumeControlVert::step(double by) {
    // One announcement per press, also when the slider is already at its end.
    setVolume(volume() + by);
    // Emitted here because setVolume() is silent. The volume is read back from the slider, so 0.95
    // + 0.1 is announced as 1, not 1.05.
    emit volumeChange(volume());
}

QString VolumeControlVert::dataTip(double volume) {
    return QString::number(std::lround(volume * SCALE)) + QLatin1Char('%');
}

void VolumeControlVert::showTip() {
    QStyleOptionSlider option;
    option.initFrom(_volumeSlider);
    option.orientation = Qt::Vertical;
    option.minimum = _volumeSlider->minimum();
    option.maximum = _volumeSlider->maximum();
    option.sliderPosition = _volumeSlider->sliderPosition();
    option.sliderValue = _volumeSlider->value();
    const QRect handle =
        _volumeSlider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, _volumeSlider);
    QToolTip::showText(_volumeSlider->mapToGlobal(handle.topLeft()),
                       dataTip(_volumeSlider->sliderPosition() / double(SCALE)), _volumeSlider);
}

} // namespace varelta
