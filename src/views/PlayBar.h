#pragma once

#include "dataobj/entities/EmpDetail.h"
#include "dataobj/entities/EmpThree.h"

#include <QPointer>
#include <QSlider>
#include <QString>
#include <QTimer>

#include <memory>

#include <QLabel>

namespace varelta {

class Mp3Sound;
class SoundChannel;

// The play screen's position slider, which also owns the sound: it decodes the item's stored
// recording, plays, pauses, seeks by the thumb, keeps the two time texts and writes the resume
// position back to the detail row. The value (0..100) is percent of the recording's length. Disabled
// until a recording has loaded.
class PlayBar : public QSlider {
    Q_OBJECT
public:
    // How often the value and the time texts follow the sound while it plays (a display frame).
    static constexpr int FRAME_MS = 16;

    explicit PlayBar(QWidget* parent = nullptr);
    ~PlayBar() override;

    // Takes the item and its detail row and loads the recording; "soundLoaded" follows at once
    // unless the bytes cannot be decoded or nothing can sound ("Unable to play sound").
    void load(std::shared_ptr<EmpThree> empThree, std::shared_ptr<EmpDetail> empDetail,
              bool playFromStart = false);
    // Sounds from the pause position; false (after the message) when no channel could be had.
    bool play();
    void pause();
    // Silence and back to the beginning.
    void stop();
    // From the beginning, sounding.
    void reset();
    // Pauses and writes the resume position when it changed. The owner calls it before leaving.
    void exit();

    double volume() const { return _volume; }
    // Clamped to 0..1; "volumeChanged" follows a change.
    void setVolume(double volume);
    // A share (0..1) of the user's volume that the channel sounds at, for a fade; 1 by default.
    double fade() const { return _fade; }
    void setFade(double fade);

    // Playback speed, MIN_SPEED..MAX_SPEED in steps of SPEED_STEP, pitch kept. Positions and times
    // stay in recording time. A change while playing goes on from the same point at the new speed.
    static constexpr double MIN_SPEED = 0.5;
    static constexpr double MAX_SPEED = 3.0;
    static constexpr double SPEED_STEP = 0.1;
    double speed() const { return _speed; }
    void setSpeed(double speed);
    // The speed as the user may choose it: clamped and rounded to a step.
    static double normalizeSpeed(double speed);

    // The point of the recording heard now (while playing) or where play() starts, in milliseconds.
    double position() const;
    // Moves to `ms`, clamped to the recording; playing goes on from there. False without a sound.
    bool seekTo(double ms);
    // seekTo(position() + deltaMs).
    bool skip(double deltaMs);
    bool isPlaying() const { return _isPlaying; }
    QString trackTime() const { return _trackTime; }
    QString totTrackTime() const { return _totTrackTime; }

    const std::shared_ptr<EmpThree>& empThree() const { return _empThree; }
    const std::shared_ptr<EmpDetail>& empDetail() const { return _empDetail; }
    // Where the next play() starts, in milliseconds.
    double pausePosition() const { return _pausePosition; }
    // The recording's length in milliseconds; 0 without a sound.
    double length() const;
    bool isDragging() const { return _isDragging; }
    SoundChannel* channel() const { return _channel.get(); }
    // The data tip for a slider value: whole minutes and seconds of that point of the recording.
    QString dataTip(double value) const;
    // The floating label that shows the data tip while the thumb is held; null before the first drag.
    QLabel* dataTipLabel() const { return _tip; }
    const QTimer* frameTimer() const { return &_frameTimer; }

    // "mm:ss" of a position in milliseconds; minutes of 100 and more are written in full.
    static QString formatTime(double ms);

public slots:
    // One display frame: the value and the time texts follow the sounding position.
    void frame();

signals:
    void soundLoaded();
    void playedToEnd();
    // The output device went away while playing: the bar has paused where it was heard.
    void outputLost();
    void volumeChanged(double volume);
    // A seek by seekTo() or the thumb, in milliseconds.
    void seeked(double ms);
    void trackTimeChanged(const QString& text);
    void totTrackTimeChanged(const QString& text);

private:
    void loadSound();
    void updateTimes();
    void setTexts(const QString& track, const QString& total);
    void setPercent(double ms);
    void thumbPressed();
    void thumbReleased();
    void thumbMoved(int value);
    void soundComplete();
    void writePosition(double ms);
    void dropChannel();
    void showTip(int value);

    std::shared_ptr<EmpThree> _empThree;
    std::shared_ptr<EmpDetail> _empDetail;
    std::shared_ptr<Mp3Sound> _sound;
    std::unique_ptr<SoundChannel> _channel;
    bool _isDragging = false;
    double _pausePosition = 0;
    bool _playFromStart = false;
    bool _isPlaying = false;
    // The current detail's recording loaded and "soundLoaded" sent: only then is a position ours to write.
    bool _loaded = false;
    double _volume = 1;
    double _fade = 1;
    double _speed = 1;
    QString _trackTime;
    QString _totTrackTime;
    QTimer _frameTimer;
    QPointer<QLabel> _tip;
};

} // namespace varelta
