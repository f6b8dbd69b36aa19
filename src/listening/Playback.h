#pragma once

#include "dataobj/entities/EmpDetail.h"
#include "dataobj/entities/EmpThree.h"
#include "platform/audio/SoundShaping.h"

#include <QObject>
#include <QString>

#include <memory>

namespace varelta {

class Mp3Sound;
class SoundChannel;

// One item's recording as it sounds: the decoded sound, the channel last started, where the next
// play() starts, volume, fade and speed, the two time texts, and the resume position written back
// to the detail row. No widgets: the play bar shows it and the listening session drives it, so one
// channel serves every screen.
class Playback : public QObject {
    Q_OBJECT
public:
    // Playback speed, MIN_SPEED..MAX_SPEED in steps of SPEED_STEP, pitch kept. Positions and times
    // stay in recording time.
    static constexpr double MIN_SPEED = 0.5;
    static constexpr double MAX_SPEED = 3.0;
    static constexpr double SPEED_STEP = 0.1;

    explicit Playback(QObject* parent = nullptr);
    ~Playback() override;

    // Takes the item and its detail row and loads the recording; "soundLoaded" follows at once
    // unless the bytes cannot be decoded or nothing can sound ("unableToPlay").
    void load(std::shared_ptr<EmpThree> empThree, std::shared_ptr<EmpDetail> empDetail,
              bool playFromStart = false);
    // The same with a sound made by the caller (a recording still arriving) instead of the stored one.
    void loadArriving(std::shared_ptr<EmpThree> empThree, std::shared_ptr<EmpDetail> empDetail,
                      std::shared_ptr<Mp3Sound> sound, bool playFromStart = false);
    // The loaded sound's length changed (the exact one replaced an estimate): the texts follow.
    void lengthChanged();
    const std::shared_ptr<Mp3Sound>& sound() const { return _sound; }
    // Silence, and nothing loaded any more; nothing is written.
    void unload();
    // Sounds from the pause position; false (after "unableToPlay") when no channel could be had.
    bool play();
    void pause();
    // Silence and back to the beginning.
    void stop();
    // From the beginning, sounding.
    void reset();
    // Pauses and writes the resume position when it changed.
    void exit();

    double volume() const { return _volume; }
    // Clamped to 0..1; "volumeChanged" follows a change.
    void setVolume(double volume);
    // A share (0..1) of the user's volume that the channel sounds at, for a fade; 1 by default.
    double fade() const { return _fade; }
    void setFade(double fade);
    double speed() const { return _speed; }
    // A change while playing goes on from the same point at the new speed.
    void setSpeed(double speed);
    // What the channels do before the speed (skip of pauses, gain); a change while playing goes on
    // from the same point with the new shaping.
    const SoundShaping& shaping() const { return _shaping; }
    void setShaping(SoundShaping shaping);
    // The speed as the user may choose it: clamped and rounded to a step.
    static double normalizeSpeed(double speed);

    // The point of the recording heard now (while playing) or where play() starts, in milliseconds.
    double position() const;
    // The same place as a sample of the recording, and the recording's samples per second (0
    // without a sound).
    std::int64_t positionSample() const;
    int sampleRate() const;
    // Moves to `ms`, clamped to the recording; playing goes on from there. False without a sound.
    bool seekTo(double ms);
    bool skip(double deltaMs);
    // The thumb is held: the channel falls silent, isPlaying stays, and seeks wait for release(),
    // which goes on from `ms` (sounding again when it was playing).
    void hold();
    void release(double ms);
    bool isHeld() const { return _held; }

    bool isPlaying() const { return _isPlaying; }
    // A recording is loaded that can be sounded and sought in (the play bar is enabled).
    bool isReady() const { return _ready; }
    bool hasSound() const { return static_cast<bool>(_sound); }
    QString trackTime() const { return _trackTime; }
    QString totTrackTime() const { return _totTrackTime; }
    const std::shared_ptr<EmpThree>& empThree() const { return _empThree; }
    const std::shared_ptr<EmpDetail>& empDetail() const { return _empDetail; }
    double pausePosition() const { return _pausePosition; }
    // The recording's length in milliseconds; 0 without a sound.
    double length() const;
    SoundChannel* channel() const { return _channel.get(); }
    // Brings the time texts up to the sounding position.
    void updateTimes();

    // "mm:ss" of a position in milliseconds; minutes of 100 and more are written in full.
    static QString formatTime(double ms);

signals:
    void soundLoaded();
    void playedToEnd();
    // The output device went away while playing: paused where it was heard.
    void outputLost();
    // Nothing could sound, or the recording cannot be decoded: "Unable to play sound".
    void unableToPlay();
    void volumeChanged(double volume);
    // A seek by seekTo() or release(), in milliseconds.
    void seeked(double ms);
    // The place was set rather than reached by playing (a load, stop, reset or seek).
    void placed(double ms);
    // play() started a channel (true), or sounding ended (false).
    void runningChanged(bool running);
    void readyChanged(bool ready);
    void trackTimeChanged(const QString& text);
    void totTrackTimeChanged(const QString& text);

private:
    void loadSound();
    void takeSound(std::shared_ptr<Mp3Sound> sound);
    void setReady(bool ready);
    void setTexts(const QString& track, const QString& total);
    void soundComplete();
    void writePosition(double ms);
    void dropChannel();

    std::shared_ptr<EmpThree> _empThree;
    std::shared_ptr<EmpDetail> _empDetail;
    std::shared_ptr<Mp3Sound> _sound;
    std::unique_ptr<SoundChannel> _channel;
    bool _held = false;
    double _pausePosition = 0;
    bool _playFromStart = false;
    bool _isPlaying = false;
    bool _ready = false;
    // The current detail's recording loaded and "soundLoaded" sent: only then is a position ours to write.
    bool _loaded = false;
    double _volume = 1;
    double _fade = 1;
    double _speed = 1;
    SoundShaping _shaping;
    QString _trackTime;
    QString _totTrackTime;
};

} // namespace varelta
