#include "views/PlayBar.h"

#include "platform/audio/SoundChannel.h"
#include "ui/alert/AlertBox.h"
#include "ui/utils/UIManager.h"
#include "views/PlayBarAccessible.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace varelta {

namespace {

// Marked here for the translators and translated by tr() when the message is shown; the context
// has to be this class, or tr() would not find the text.
const char* const NO_SOUND_TEXT = QT_TRANSLATE_NOOP("varelta::PlayBar", "Unable to play sound");
const char* const NO_SOUND_TITLE = QT_TRANSLATE_NOOP("varelta::PlayBar", "Play");

} // namespace

PlayBar::PlayBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    PlayBarAccessible::install();
    setRange(0, 100);
    // Only the thumb seeks: a tap on the groove or the wheel must not move the value away from the
    // sound (Qt bounds a wheel step by the page step).
    setPageStep(0);
    // Reached by Tab, not by a tap, so a finger on the thumb leaves no focus outline behind.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(tr("Position"));
    setTracking(true);
    setEnabled(false);
    setMinimumHeight(UIManager::dp(UIManager::TOUCH_SIZE));
    // A position runs from left to right in every language, as on every media player.
    setLayoutDirection(Qt::LeftToRight);
    setStyleSheet(UIManager::positionSliderSheet());

    _frameTimer.setInterval(FRAME_MS);
    setPlayback(new Playback(this));
    connect(&_frameTimer, &QTimer::timeout, this, &PlayBar::frame);
    connect(this, &QSlider::sliderPressed, this, &PlayBar::thumbPressed);
    connect(this, &QSlider::sliderReleased, this, &PlayBar::thumbReleased);
    connect(this, &QSlider::sliderMoved, this, &PlayBar::thumbMoved);
}

// The tip is a child of the window, so it would outlive the bar. If the window has deleted it
// already, the QPointer is null and the delete does nothing.
PlayBar::~PlayBar() {
    delete _tip.data();
}

void PlayBar::setPlayback(Playback* playback) {
    if (!playback || playback == _playback)
        return;
    _showsPlace = false;
    Playback* own = _playback && _playback->parent() == this ? _playback : nullptr;
    if (_playback)
        _playback->disconnect(this);
    _playback = playback;
    delete own;
    connect(_playback, &Playback::soundLoaded, this, &PlayBar::soundLoaded);
    connect(_playback, &Playback::playedToEnd, this, &PlayBar::playedToEnd);
    connect(_playback, &Playback::outputLost, this, &PlayBar::outputLost);
    connect(_playback, &Playback::volumeChanged, this, &PlayBar::volumeChanged);
    connect(_playback, &Playback::seeked, this, &PlayBar::seeked);
    connect(_playback, &Playback::trackTimeChanged, this, &PlayBar::trackTimeChanged);
    connect(_playback, &Playback::totTrackTimeChanged, this, &PlayBar::totTrackTimeChanged);
    connect(_playback, &Playback::placed, this, &PlayBar::setPercent);
    connect(_playback, &Playback::readyChanged, this, &QWidget::setEnabled);
    connect(_playback, &Playback::runningChanged, this, [this](bool running) {
        if (running)
            _frameTimer.start();
        else
            _frameTimer.stop();
        emit runningChanged(running);
    });
    connect(_playback, &Playback::unableToPlay, this,
            [this] { AlertBox::Show(this, tr(NO_SOUND_TEXT), tr(NO_SOUND_TITLE)); });
    // A playback that sounds already is shown where it is.
    setEnabled(_playback->isReady());
    setPercent(_playback->position());
    if (_playback->isPlaying())
        _frameTimer.start();
    else
        _frameTimer.stop();
}

QString PlayBar::dataTip(double value) const {
    // Written as the time labels beside the bar write it.
    return formatTime(value / 100 * length());
}

bool PlayBar::seekTo(double ms) {
    if (!_showsPlace)
        return _playback->seekTo(ms);
    _place = std::clamp(ms, 0.0, _placeLength);
    setPercent(_place);
    emit placeChanged(_place);
    return true;
}

void PlayBar::showPlace(double ms, double lengthMs) {
    _showsPlace = lengthMs > 0;
    _placeLength = std::max(0.0, lengthMs);
    _place = std::clamp(ms, 0.0, _placeLength);
    setPercent(_place);
    setEnabled(_showsPlace);
}

void PlayBar::frame() {
    if (!_playback->channel() || !_playback->hasSound() || _isDragging || !_playback->isPlaying())
        return;
    setPercent(_playback->channel()->position());
    _playback->updateTimes();
}

// Cut down to a whole percent: 75000 ms of 200000 is 37.5, shown as 37. A length of 0 gives 0
// instead of a division by zero. Setting the value seeks nothing, since only the release of the
// thumb is tied to a seek.
void PlayBar::setPercent(double ms) {
    const double len = length();
    setValue(len > 0 ? static_cast<int>(ms / len * 100) : 0);
}

void PlayBar::thumbPressed() {
    _isDragging = true;
    if (!_showsPlace)
        _playback->hold();
    _frameTimer.stop();
    showTip(sliderPosition());
}

void PlayBar::thumbMoved(int value) {
    if (_isDragging)
        showTip(value);
}

void PlayBar::thumbReleased() {
    _isDragging = false;
    if (_tip)
        _tip->hide();
    if (_showsPlace)
        seekTo(value() * 0.01 * length());
    else
        _playback->release(value() * 0.01 * length());
}

void PlayBar::setStoredShare(double share) {
    share = share < 0 ? -1 : std::min(share, 1.0);
    if (share == _stored)
        return;
    _stored = share;
    update();
}

void PlayBar::paintEvent(QPaintEvent* event) {
    if (_stored < 0) {
        QSlider::paintEvent(event);
        return;
    }
    // The groove, the stored shade over its part still to come, then the thumb on top.
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderGroove;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int from = handle.center().x();
    const int to = groove.left() + static_cast<int>(std::lround(_stored * groove.width()));
    if (to > from) {
        QColor shade(UIManager::THEME_FG_COLOR);
        shade.setAlpha(110);
        const int height = std::max(2, groove.height() / 2);
        painter.fillRect(QRect(from, groove.center().y() - height / 2, to - from, height), shade);
    }
    option.subControls = QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}

void PlayBar::keyPressEvent(QKeyEvent* event) {
    // The keys seek the sound itself; the slider's own steps would only move the value away from it.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        // With Shift, Ctrl or the like held, the key is left to the slider; the keypad flag is let
        // through so that the keypad's arrows seek too.
        QSlider::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        skip(-KEY_STEP_MS);
        break;
    case Qt::Key_Right:
        skip(KEY_STEP_MS);
        break;
    case Qt::Key_PageDown:
        skip(-KEY_PAGE_MS);
        break;
    case Qt::Key_PageUp:
        skip(KEY_PAGE_MS);
        break;
    case Qt::Key_Home:
        seekTo(0);
        break;
    case Qt::Key_End:
        seekTo(length());
        break;
    default:
        QSlider::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PlayBar::showTip(int value) {
    // The tip floats over the window above the thumb, outside the bar's own small height.
    if (!_tip) {
        _tip = new QLabel(window());
        _tip->setObjectName(QStringLiteral("playBarTip"));
        _tip->setAlignment(Qt::AlignCenter);
        // Without this the tip could take mouse events meant for what lies under it.
        _tip->setAttribute(Qt::WA_TransparentForMouseEvents);
            _tip->setStyleSheet(QStringLiteral("#playBarTip { background: #262626; color: %1; border: 1px solid %2;"
                                           " border-radius: %3px; padding: %3px; font-size: %4px; }")
                                .arg(QColor(UIManager::THEME_FG_ALT_COLOR).name())
                                .arg(QColor(UIManager::THEME_FG_COLOR).name())
                                .arg(UIManager::dp(4))
                                .arg(UIManager::dp(16)));
    }
    _tip->setText(dataTip(value));
    // The size has to fit the new text first, as the placing below uses the tip's width and
    // height.
    _tip->adjustSize();
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    QWidget* layer = _tip->parentWidget();
    const QPoint above = mapTo(layer, QPoint(handle.center().x(), handle.top()));
    // In a window 400 wide, a tip of 60 over a thumb at 390 would start at 360 and is held at 340;
    // at 10 it would start at -20 and is held at 0. The inner max keeps the upper bound from going
    // below 0 when the tip is wider than the window, which std::clamp does not allow.
    const int x = std::clamp(above.x() - _tip->width() / 2, 0, std::max(0, layer->width() - _tip->width()));
    _tip->move(x, std::max(0, above.y() - _tip->height() - UIManager::dp(4)));
    _tip->show();
    _tip->raise();
}

} // namespace varelta
