#pragma once

#include "platform/audio/SoundShaping.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>

namespace varelta {

class AudioOutput;
class DecoderDevice;
class Mp3Sound;

// One playback of a sound from a position, once, at a volume and a speed, on an output of
// createAudioOutput(). Its position is what has been heard, never what was decoded ahead, and it
// is counted in recording time: at 2x, 10 s of the output are 20 s of the recording.
// soundComplete() comes once, from the event loop, when the last sample has sounded; a stopped
// channel stays silent. A channel may be dropped from a soundComplete() handler with deleteLater().
//
// A stopped channel keeps its output's stream open, corked, for a few minutes: a channel started
// next on the same sound, at the same speed and from the sample it stopped at (Pause, then Play)
// takes that stream over and sounds at once, with what the stream still held, instead of opening a
// new one and waiting for its first pull. The stopped channel is spent then: it keeps its position
// and no longer has an output.
class SoundChannel : public QObject {
    Q_OBJECT
public:
    // A sounding channel, or null when no output can play or the position cannot be reached.
    // `shaping` (skip of pauses, gain) comes before the speed; positions stay in recording time.
    static std::unique_ptr<SoundChannel> start(std::shared_ptr<Mp3Sound> sound, double startMs, double volume,
                                               double speed = 1.0, const SoundShaping* shaping = nullptr);
    ~SoundChannel() override;

    // Milliseconds from the start of the recording to what is sounding now.
    double position() const;
    // The same place as a sample of the recording (per channel), exact to the output's clock.
    std::int64_t positionSample() const;
    void stop();
    bool isStopped() const { return _stopped; }
    // Its decoder waits at the edge of a recording still arriving; the position stands meanwhile.
    bool isWaiting() const;
    double volume() const { return _volume; }
    double speed() const;
    void setVolume(double volume);
    // The output it plays on (tests look at their fake through it); null once a later channel took it.
    AudioOutput* output() const { return _output.get(); }

signals:
    void soundComplete();
    // The output's device went away: the channel has stopped where it was heard.
    void outputLost();

private:
    SoundChannel(std::shared_ptr<Mp3Sound> sound, std::int64_t startSample, double volume);
    static std::unique_ptr<SoundChannel> resumeParked(const std::shared_ptr<Mp3Sound>& sound,
                                                      std::int64_t sample, double volume, double speed,
                                                      const SoundShaping& shaping);
    void connectOutput();
    // Stops for good: the stream is closed.
    void halt();
    void park();
    void unpark();
    qint64 heardUSecs() const;
    qint64 handedUSecs() const;
    void checkEnd();

    std::shared_ptr<Mp3Sound> _sound;
    std::int64_t _startSample;
    double _volume;
    // The output reads from the device: it is declared after it so it goes first.
    std::unique_ptr<DecoderDevice> _device;
    std::unique_ptr<AudioOutput> _output;
    QTimer _drainTimer;
    // Closes the stream of a channel stopped too long ago.
    QTimer _releaseTimer;
    // What a spent channel answers once its output went to a later channel.
    double _spentPosition = 0;
    double _spentSpeed = 1;
    // What shapes this channel's sound: a parked stream goes on only under the same shaping.
    SoundShaping _shaping;
    // While the decoder waits at the edge of a recording still arriving, how the output is told
    // that it may pull again.
    QTimer _edgeTimer;
    qint64 _lastHeard = -1;
    int _stalledChecks = 0;
    bool _stopped = false;
};

} // namespace varelta
