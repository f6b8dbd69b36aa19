#pragma once

#include "listening/Playback.h"

#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QString>
#include <QTimer>

#include <memory>

namespace varelta {

class SoundChannel;

// The play screen's position slider over a Playback: the sound, its channel and the resume position
// live there, the bar shows them, seeks by the thumb and keeps following while it sounds. Made
// alone it has a Playback of its own; setPlayback() shows the listening session's instead. The value
// (0..100) is percent of the recording's length. Disabled until a recording has loaded.
class PlayBar : public QSlider {
    Q_OBJECT
public:
    // How often the value and the time texts follow the sound while it plays (a display frame).
    static constexpr int FRAME_MS = 16;
    // What the arrow keys and Page Up/Down move the position by once the bar has the focus.
    static constexpr double KEY_STEP_MS = 5000;
    static constexpr double KEY_PAGE_MS = 60000;

    explicit PlayBar(QWidget* parent = nullptr);
    ~PlayBar() override;

    // The playback shown and driven; the bar's own one goes when another is set.
    Playback* playback() const { return _playback; }
    void setPlayback(Playback* playback);

    // Takes the item and its detail row and loads the recording; "soundLoaded" follows at once
    // unless the bytes cannot be decoded or nothing can sound ("Unable to play sound").
    void load(std::shared_ptr<EmpThree> empThree, std::shared_ptr<EmpDetail> empDetail,
              bool playFromStart = false) {
        _playback->load(std::move(empThree), std::move(empDetail), playFromStart);
    }
    // Sounds from the pause position; false (after the message) when no channel could be had.
    bool play() { return _playback->play(); }
    void pause() { _playback->pause(); }
    // Silence and back to the beginning.
    void stop() { _playback->stop(); }
    // From the beginning, sounding.
    void reset() { _playback->reset(); }
    // Pauses and writes the resume position when it changed. The owner calls it before leaving.
    void exit() { _playback->exit(); }

    double volume() const { return _playback->volume(); }
    // Clamped to 0..1; "volumeChanged" follows a change.
    void setVolume(double volume) { _playback->setVolume(volume); }
    // A share (0..1) of the user's volume that the channel sounds at, for a fade; 1 by default.
    double fade() const { return _playback->fade(); }
    void setFade(double fade) { _playback->setFade(fade); }

    // Playback speed, MIN_SPEED..MAX_SPEED in steps of SPEED_STEP, pitch kept. Positions and times
    // stay in recording time. A change while playing goes on from the same point at the new speed.
    static constexpr double MIN_SPEED = Playback::MIN_SPEED;
    static constexpr double MAX_SPEED = Playback::MAX_SPEED;
    static constexpr double SPEED_STEP = Playback::SPEED_STEP;
    double speed() const { return _playback->speed(); }
    void setSpeed(double speed) { _playback->setSpeed(speed); }
    // The speed as the user may choose it: clamped and rounded to a step.
    static double normalizeSpeed(double speed) { return Playback::normalizeSpeed(speed); }

    // The point of the recording heard now (while playing) or where play() starts, in milliseconds.
    double position() const { return _showsPlace ? _place : _playback->position(); }
    // Moves to `ms`, clamped to the recording; playing goes on from there. False without a sound.
    bool seekTo(double ms);
    // seekTo(position() + deltaMs).
    bool skip(double deltaMs) { return seekTo(position() + deltaMs); }

    // While another item sounds, the bar shows where this one would start and how long it is, and
    // the thumb and the keys move that place without sounding anything ("placeChanged"). Setting a
    // playback ends it.
    void showPlace(double ms, double lengthMs);
    bool showsPlace() const { return _showsPlace; }
    bool isPlaying() const { return _playback->isPlaying(); }
    QString trackTime() const { return _playback->trackTime(); }
    QString totTrackTime() const { return _playback->totTrackTime(); }

    const std::shared_ptr<EmpThree>& empThree() const { return _playback->empThree(); }
    const std::shared_ptr<EmpDetail>& empDetail() const { return _playback->empDetail(); }
    // Where the next play() starts, in milliseconds.
    double pausePosition() const { return _playback->pausePosition(); }
    // The recording's length in milliseconds; 0 without a sound.
    double length() const { return _showsPlace ? _placeLength : _playback->length(); }
    bool isDragging() const { return _isDragging; }
    SoundChannel* channel() const { return _playback->channel(); }
    // The data tip for a slider value: whole minutes and seconds of that point of the recording.
    QString dataTip(double value) const;
    // The floating label that shows the data tip while the thumb is held; null before the first drag.
    QLabel* dataTipLabel() const { return _tip; }
    const QTimer* frameTimer() const { return &_frameTimer; }

    // "mm:ss" of a position in milliseconds; minutes of 100 and more are written in full.
    static QString formatTime(double ms) { return Playback::formatTime(ms); }

    // How much of the recording is stored (0..1), drawn as a second shade behind the position while
    // it arrives; below 0 (the default) none is drawn.
    void setStoredShare(double share);
    double storedShare() const { return _stored; }

public slots:
    // One display frame: the value and the time texts follow the sounding position.
    void frame();

signals:
    void soundLoaded();
    void playedToEnd();
    // The output device went away while playing: the bar has paused where it was heard.
    void outputLost();
    void volumeChanged(double volume);
    // The sound started or stopped sounding; isPlaying() and pausePosition() tell the new state.
    void runningChanged(bool running);
    // A seek by seekTo() or the thumb, in milliseconds.
    void seeked(double ms);
    void trackTimeChanged(const QString& text);
    void totTrackTimeChanged(const QString& text);
    // The place shown by showPlace() was moved.
    void placeChanged(double ms);

protected:
    // Left/Right, Page Down/Up, Home and End seek.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double _stored = -1;
    void setPercent(double ms);
    void thumbPressed();
    void thumbReleased();
    void thumbMoved(int value);
    void showTip(int value);

    Playback* _playback = nullptr;
    bool _isDragging = false;
    bool _showsPlace = false;
    double _place = 0;
    double _placeLength = 0;
    QTimer _frameTimer;
    QPointer<QLabel> _tip;
};

} // namespace varelta
