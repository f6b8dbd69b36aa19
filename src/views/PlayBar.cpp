#include "views/PlayBar.h"

#include "dataobj/ADM.h"
#include "platform/audio/Mp3Sound.h"
#include "platform/audio/SoundChannel.h"
#include "ui/alert/AlertBox.h"
#include "ui/utils/UIManager.h"
#include "views/StoredSound.h"

#include <QLabel>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace varelta {

namespace {

const char* const NO_SOUND_TEXT = QT_TRANSLATE_NOOP("varelta::PlayBar", "Unable to play sound");
const char* const NO_SOUND_TITLE = QT_TRANSLATE_NOOP("varelta::PlayBar", "Play");

QString twoDigits(qint64 n) {
    return n < 10 ? QStringLiteral("0%1").arg(n) : QString::number(n);
}

} // namespace

PlayBar::PlayBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(0, 100);
    // Only the thumb seeks: a tap on the groove or the wheel must not move the value away from the
    // sound (Qt bounds a wheel step by the page step).
    setPageStep(0);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(tr("Position"));
    setTracking(true);
    setEnabled(false);
    setMinimumHeight(UIManager::dp(UIManager::TOUCH_SIZE));
    const int handle = UIManager::dp(28);
    setStyleSheet(QStringLiteral("QSlider::groove:horizontal { height: %1px; background: #333333; border-radius: %2px; }"
                                 "QSlider::sub-page:horizontal { background: %3; border-radius: %2px; }"
                                 "QSlider::handle:horizontal { width: %4px; margin: -%5px 0; border-radius: %6px;"
                                 " background: %7; }"
                                 "QSlider::handle:horizontal:disabled { background: #555555; }"
                                 "QSlider::sub-page:horizontal:disabled { background: #444444; }")
                      .arg(UIManager::dp(6))
                      .arg(UIManager::dp(3))
                      .arg(QColor(UIManager::THEME_FG_COLOR).name())
                      .arg(handle)
                      .arg((handle - UIManager::dp(6)) / 2)
                      .arg(handle / 2)
                      .arg(QColor(UIManager::THEME_FG_ALT_COLOR).name()));


    _frameTimer.setInterval(FRAME_MS);
    connect(&_frameTimer, &QTimer::timeout, this, &PlayBar::frame);
    connect(this, &QSlider::sliderPressed, this, &PlayBar::thumbPressed);
    connect(this, &QSlider::sliderReleased, this, &PlayBar::thumbReleased);
    connect(this, &QSlider::sliderMoved, this, &PlayBar::thumbMoved);
}

PlayBar::~PlayBar() {
    dropChannel();
    delete _tip.data();
}

double PlayBar::length() const {
    return _sound ? _sound->length() : 0;
}

void PlayBar::load(std::shared_ptr<EmpThree> empThree, std::shared_ptr<EmpDetail> empDetail, bool playFromStart) {
    _empThree = std::move(empThree);
    _empDetail = std::move(empDetail);
    _playFromStart = playFromStart;
    _loaded = false;
    dropChannel();
    loadSound();
}

void PlayBar::loadSound() {
    _sound.reset();
    if (_empDetail && _empThree)
        _sound = loadStoredSound(_empThree->uid());
    if (!_sound) {
        // Nothing to play: the bar cannot seek in a recording it does not have.
        _isPlaying = false;
        _frameTimer.stop();
        setEnabled(false);
        AlertBox::Show(this, tr(NO_SOUND_TEXT), tr(NO_SOUND_TITLE));
        return;
    }
    if (!play())
        return;
    stop();
    _pausePosition = _playFromStart ? 0 : _empDetail->position();
    setPercent(_pausePosition);
    updateTimes();
    setEnabled(true);
    _loaded = true;
    emit soundLoaded();
}

bool PlayBar::play() {
    if (_channel)
        disconnect(_channel.get(), &SoundChannel::soundComplete, this, &PlayBar::soundComplete);
    std::unique_ptr<SoundChannel> channel = _sound ? _sound->play(_pausePosition, _volume * _fade, _speed) : nullptr;
    if (!channel) {
        AlertBox::Show(this, tr(NO_SOUND_TEXT), tr(NO_SOUND_TITLE));
        return false;
    }
    // The old channel is silent already or falls silent now.
    dropChannel();
    _channel = std::move(channel);
    connect(_channel.get(), &SoundChannel::soundComplete, this, &PlayBar::soundComplete);
    connect(_channel.get(), &SoundChannel::outputLost, this, [this] {
        pause();
        updateTimes();
        emit outputLost();
    });
    _isPlaying = true;
    _frameTimer.start();
    return true;
}

void PlayBar::pause() {
    // Only a sounding channel tells where to go on: once stopped, or after a seek while paused, the
    // pause position is already the right one.
    if (_channel && _isPlaying) {
        _channel->stop();
        _pausePosition = _channel->position();
    }
    _isPlaying = false;
    _frameTimer.stop();
}

void PlayBar::stop() {
    if (_channel)
        _channel->stop();
    _pausePosition = 0;
    setValue(0);
    _isPlaying = false;
    _frameTimer.stop();
    updateTimes();
}

void PlayBar::reset() {
    if (_channel)
        _channel->stop();
    _pausePosition = 0;
    setValue(0);
    play();
}

void PlayBar::exit() {
    if (_isPlaying)
        pause();
    if (_loaded)
        writePosition(_pausePosition);
}

void PlayBar::writePosition(double ms) {
    // The row holds whole milliseconds; a fraction alone is no change worth rewriting the row for.
    if (!_empDetail || _empDetail->position() == std::trunc(ms))
        return;
    _empDetail->setPosition(ms);
    ADM::DMan().update(_empDetail);
}

void PlayBar::setVolume(double volume) {
    volume = std::clamp(volume, 0.0, 1.0);
    if (volume == _volume)
        return;
    _volume = volume;
    if (_channel)
        _channel->setVolume(_volume * _fade);
    emit volumeChanged(_volume);
}

void PlayBar::setFade(double fade) {
    _fade = std::clamp(fade, 0.0, 1.0);
    if (_channel)
        _channel->setVolume(_volume * _fade);
}

double PlayBar::normalizeSpeed(double speed) {
    if (!std::isfinite(speed))
        return 1.0;
    // Divided rather than multiplied by the step, so 0.7 is the double nearest 0.7 (as others read it).
    const double stepsPerUnit = std::round(1 / SPEED_STEP);
    return std::round(std::clamp(speed, MIN_SPEED, MAX_SPEED) * stepsPerUnit) / stepsPerUnit;
}

void PlayBar::setSpeed(double speed) {
    speed = normalizeSpeed(speed);
    if (std::abs(speed - _speed) < 1e-9)
        return;
    _speed = speed;
    if (_isPlaying && !_isDragging && _channel) {
        // The stretch is fixed per channel: the next one takes over from the point heard now.
        _pausePosition = _channel->position();
        play();
    }
}

double PlayBar::position() const {
    if (_isPlaying && _channel && !_isDragging)
        return _channel->position();
    return _pausePosition;
}

bool PlayBar::seekTo(double ms) {
    if (!_sound || !_loaded || _isDragging)
        return false;
    _pausePosition = std::clamp(ms, 0.0, length());
    setPercent(_pausePosition);
    if (_isPlaying) {
        if (_channel)
            _channel->stop();
        play();
    }
    updateTimes();
    emit seeked(_pausePosition);
    return true;
}

bool PlayBar::skip(double deltaMs) {
    return seekTo(position() + deltaMs);
}

void PlayBar::soundComplete() {
    stop();
    writePosition(0);
    emit playedToEnd();
}

void PlayBar::frame() {
    if (!_channel || !_sound || _isDragging || !_isPlaying)
        return;
    setPercent(_channel->position());
    updateTimes();
}

void PlayBar::setPercent(double ms) {
    const double len = length();
    setValue(len > 0 ? static_cast<int>(ms / len * 100) : 0);
}

void PlayBar::updateTimes() {
    if (!_channel)
        return;
    const double position = _isPlaying ? _channel->position() : _pausePosition;
    setTexts(formatTime(position), formatTime(length()));
}

void PlayBar::setTexts(const QString& track, const QString& total) {
    if (track != _trackTime) {
        _trackTime = track;
        emit trackTimeChanged(_trackTime);
    }
    if (total != _totTrackTime) {
        _totTrackTime = total;
        emit totTrackTimeChanged(_totTrackTime);
    }
}

QString PlayBar::formatTime(double ms) {
    const auto seconds = static_cast<qint64>(std::floor(std::max(ms, 0.0) / 1000));
    return twoDigits(seconds / 60) + QLatin1Char(':') + twoDigits(seconds % 60);
}

QString PlayBar::dataTip(double value) const {
    const double ms = value / 100 * length();
    const auto minutes = static_cast<qint64>(std::floor(ms / 60000));
    const auto seconds = static_cast<qint64>(std::floor(ms / 1000)) % 60;
    return QString::number(minutes) + QLatin1Char(':') + twoDigits(seconds);
}

void PlayBar::thumbPressed() {
    _isDragging = true;
    if (_channel)
        _channel->stop();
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
    _pausePosition = value() * 0.01 * length();
    if (_isPlaying)
        play();
    else
        updateTimes();
    emit seeked(_pausePosition);
}

void PlayBar::showTip(int value) {
    // The tip floats over the window above the thumb, outside the bar's own small height.
    if (!_tip) {
        _tip = new QLabel(window());
        _tip->setObjectName(QStringLiteral("playBarTip"));
        _tip->setAlignment(Qt::AlignCenter);
        _tip->setAttribute(Qt::WA_TransparentForMouseEvents);
            _tip->setStyleSheet(QStringLiteral("#playBarTip { background: #262626; color: %1; border: 1px solid %2;"
                                           " border-radius: %3px; padding: %3px; font-size: %4px; }")
                                .arg(QColor(UIManager::THEME_FG_ALT_COLOR).name())
                                .arg(QColor(UIManager::THEME_FG_COLOR).name())
                                .arg(UIManager::dp(4))
                                .arg(UIManager::dp(16)));
    }
    _tip->setText(dataTip(value));
    _tip->adjustSize();
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    QWidget* layer = _tip->parentWidget();
    const QPoint above = mapTo(layer, QPoint(handle.center().x(), handle.top()));
    const int x = std::clamp(above.x() - _tip->width() / 2, 0, std::max(0, layer->width() - _tip->width()));
    _tip->move(x, std::max(0, above.y() - _tip->height() - UIManager::dp(4)));
    _tip->show();
    _tip->raise();
}

void PlayBar::dropChannel() {
    if (!_channel)
        return;
    _channel->disconnect(this);
    _channel->stop();
    // Silent now, destroyed later: this may run inside a signal of the channel or of its output.
    _channel.release()->deleteLater();
}

} // namespace varelta
