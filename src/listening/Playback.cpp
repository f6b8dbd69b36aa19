#include "listening/Playback.h"

#include "dataobj/ADM.h"
#include "listening/StoredSound.h"
#include "platform/audio/Mp3Sound.h"
#include "platform/audio/SoundChannel.h"

#include <algorithm>
#include <cmath>

namespace varelta {

namespace {

QString twoDigits(qint64 n) {
    return n < 10 ? QStringLiteral("0%1").arg(n) : QString::number(n);
}

} // namespace

Playback::Playback(QObject* parent) : QObject(parent) {}

Playback::~Playback() {
    dropChannel();
}

double Playback::length() const {
    return _sound ? _sound->length() : 0;
}

void Playback::load(std::shared_ptr<EmpThree> empThree, std::shared_ptr<EmpDetail> empDetail, bool playFromStart) {
    _empThree = std::move(empThree);
    _empDetail = std::move(empDetail);
    _playFromStart = playFromStart;
    // Cleared first: if loading fails, _pausePosition still belongs to the previous item, and
    // exit() must not write it to the new row.
    _loaded = false;
    dropChannel();
    loadSound();
}

void Playback::unload() {
    dropChannel();
    _sound.reset();
    _empThree.reset();
    _empDetail.reset();
    _loaded = false;
    _held = false;
    _pausePosition = 0;
    // The flag is already false when the signal goes out, and nothing is sent if nothing was
    // playing.
    if (std::exchange(_isPlaying, false))
        emit runningChanged(false);
    setReady(false);
}

void Playback::loadArriving(std::shared_ptr<EmpThree> empThree, std::shared_ptr<EmpDetail> empDetail,
                            std::shared_ptr<Mp3Sound> sound, bool playFromStart) {
    _empThree = std::move(empThree);
    _empDetail = std::move(empDetail);
    _playFromStart = playFromStart;
    _loaded = false;
    dropChannel();
    takeSound(std::move(sound));
}

void Playback::lengthChanged() {
    if (_channel)
        updateTimes();
    else
        setTexts(_trackTime, formatTime(length()));
}

void Playback::loadSound() {
    takeSound(_empDetail && _empThree ? loadStoredSound(_empThree->uid()) : nullptr);
}

void Playback::takeSound(std::shared_ptr<Mp3Sound> sound) {
    _sound = std::move(sound);
    if (!_sound) {
        // Nothing to play: nobody can seek in a recording that is not there.
        _isPlaying = false;
        emit runningChanged(false);
        setReady(false);
        emit unableToPlay();
        return;
    }
    if (!play())
        return;
    stop();
    _pausePosition = _playFromStart ? 0 : _empDetail->position();
    emit placed(_pausePosition);
    updateTimes();
    setReady(true);
    _loaded = true;
    emit soundLoaded();
}

void Playback::setReady(bool ready) {
    if (ready == _ready)
        return;
    _ready = ready;
    emit readyChanged(ready);
}

bool Playback::play() {
    if (_channel)
        disconnect(_channel.get(), &SoundChannel::soundComplete, this, &Playback::soundComplete);
    std::unique_ptr<SoundChannel> channel =
        _sound ? _sound->play(_pausePosition, _volume * _fade, _speed, &_shaping) : nullptr;
    if (!channel) {
        emit unableToPlay();
        return false;
    }
    // The old channel is silent already or falls silent now.
    dropChannel();
    _channel = std::move(channel);
    connect(_channel.get(), &SoundChannel::soundComplete, this, &Playback::soundComplete);
    connect(_channel.get(), &SoundChannel::outputLost, this, [this] {
        pause();
        updateTimes();
        emit outputLost();
    });
    _isPlaying = true;
    emit runningChanged(true);
    return true;
}

void Playback::pause() {
    // Only a sounding channel tells where to go on: once stopped, or after a seek while paused, the
    // pause position is already the right one.
    if (_channel && _isPlaying) {
        _channel->stop();
        _pausePosition = _channel->position();
    }
    _isPlaying = false;
    emit runningChanged(false);
}

void Playback::stop() {
    if (_channel)
        _channel->stop();
    _pausePosition = 0;
    emit placed(0);
    _isPlaying = false;
    emit runningChanged(false);
    updateTimes();
}

void Playback::reset() {
    if (_channel)
        _channel->stop();
    _pausePosition = 0;
    emit placed(0);
    play();
}

void Playback::exit() {
    if (_isPlaying)
        pause();
    if (_loaded)
        writePosition(_pausePosition);
}

// Compares whole milliseconds: with 61234 stored, 61234.7 is skipped and 61235 is written.
void Playback::writePosition(double ms) {
    // The row holds whole milliseconds; a fraction alone is no change worth rewriting the row for.
    if (!_empDetail || _empDetail->position() == std::trunc(ms))
        return;
    _empDetail->setPosition(ms);
    ADM::DMan().update(_empDetail);
}

void Playback::setVolume(double volume) {
    volume = std::clamp(volume, 0.0, 1.0);
    if (volume == _volume)
        return;
    _volume = volume;
    if (_channel)
        _channel->setVolume(_volume * _fade);
    emit volumeChanged(_volume);
}

void Playback::setFade(double fade) {
    _fade = std::clamp(fade, 0.0, 1.0);
    if (_channel)
        _channel->setVolume(_volume * _fade);
}

// Clamps, then rounds to a step: 1.26 becomes 12.6 steps, rounds to 13 and gives 1.3; 0.2 gives
// 0.5. NaN and infinities give normal speed.
double Playback::normalizeSpeed(double speed) {
    if (!std::isfinite(speed))
        return 1.0;
    // Divided rather than multiplied by the step, so 0.7 is the double nearest 0.7 (as others read it).
    const double stepsPerUnit = std::round(1 / SPEED_STEP);
    return std::round(std::clamp(speed, MIN_SPEED, MAX_SPEED) * stepsPerUnit) / stepsPerUnit;
}

void Playback::setSpeed(double speed) {
    speed = normalizeSpeed(speed);
    if (std::abs(speed - _speed) < 1e-9)
        return;
    _speed = speed;
    // When paused or held the new speed is only stored, and the next play() picks it up.
    if (_isPlaying && !_held && _channel) {
        // The stretch is fixed per channel: the next one takes over from the point heard now.
        _pausePosition = _channel->position();
        play();
    }
}

void Playback::setShaping(SoundShaping shaping) {
    _shaping = std::move(shaping);
    if (_isPlaying && !_held && _channel) {
        _pausePosition = _channel->position();
        play();
    }
}

double Playback::position() const {
    // During a hold the channel is stopped though _isPlaying stays true, so the stored place is
    // the one to report.
    if (_isPlaying && _channel && !_held)
        return _channel->position();
    return _pausePosition;
}

std::int64_t Playback::positionSample() const {
    if (_isPlaying && _channel && !_held)
        return _channel->positionSample();
    return _sound ? std::llround(_pausePosition * _sound->sampleRate() / 1000.0) : 0;
}

int Playback::sampleRate() const {
    return _sound ? _sound->sampleRate() : 0;
}

bool Playback::seekTo(double ms) {
    // Refused during a hold, because release() will set the place itself.
    if (!_sound || !_loaded || _held)
        return false;
    _pausePosition = std::clamp(ms, 0.0, length());
    emit placed(_pausePosition);
    if (_isPlaying) {
        if (_channel)
            _channel->stop();
        play();
    }
    updateTimes();
    emit seeked(_pausePosition);
    return true;
}

bool Playback::skip(double deltaMs) {
    // Overshooting is harmless, as seekTo() clamps: skipping back 10000 from 4000 asks for -6000
    // and lands on 0.
    return seekTo(position() + deltaMs);
}

void Playback::hold() {
    _held = true;
    if (_channel)
        _channel->stop();
}

void Playback::release(double ms) {
    // _isPlaying was left alone by hold(), so it still tells whether sound should resume here.
    _held = false;
    _pausePosition = ms;
    if (_isPlaying)
        play();
    else
        updateTimes();
    emit seeked(_pausePosition);
}

void Playback::soundComplete() {
    stop();
    // Written before the signal, because a listener may load another item in response, and
    // _empDetail would then be a different row.
    writePosition(0);
    emit playedToEnd();
}

void Playback::updateTimes() {
    if (!_channel)
        return;
    const double position = _isPlaying ? _channel->position() : _pausePosition;
    setTexts(formatTime(position), formatTime(length()));
}

void Playback::setTexts(const QString& track, const QString& total) {
    if (track != _trackTime) {
        _trackTime = track;
        emit trackTimeChanged(_trackTime);
    }
    if (total != _totTrackTime) {
        _totTrackTime = total;
        emit totTrackTimeChanged(_totTrackTime);
    }
}

// Rounds down to whole seconds: 61999 gives 01:01, and 3725000 gives 62:05 as there is no hours
// part. Negative values show 00:00.
QString Playback::formatTime(double ms) {
    const auto seconds = static_cast<qint64>(std::floor(std::max(ms, 0.0) / 1000));
    return twoDigits(seconds / 60) + QLatin1Char(':') + twoDigits(seconds % 60);
}

void Playback::dropChannel() {
    if (!_channel)
        return;
    // Disconnected before stopping, so nothing the channel emits while it stops or awaits deletion
    // reaches this object.
    _channel->disconnect(this);
    _channel->stop();
    // Silent now, destroyed later: this may run inside a signal of the channel or of its output.
    _channel.release()->deleteLater();
}

} // namespace varelta
