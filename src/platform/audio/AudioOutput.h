#pragma once

#include <QAudioFormat>
#include <QObject>

#include <functional>
#include <memory>

class QIODevice;

namespace varelta {

// Where a channel's PCM goes. An output pulls PCM from a source device of the channel's while it
// runs; the real one is AudioSinkOutput (QAudioSink), tests use ManualClockOutput (see ManualClock).
class AudioOutput : public QObject {
    Q_OBJECT
public:
    ~AudioOutput() override = default;

    // Starts pulling from `source` (open for reading, PCM in `format`) at `volume` (0..1). False
    // when nothing can sound: no audio device, no sound server, a format the device refuses.
    virtual bool start(QIODevice* source, const QAudioFormat& format, double volume) = 0;
    // Falls silent at once; processedUSecs() keeps its last value.
    virtual void stop() = 0;
    // Falls silent at once but keeps the stream open with what it holds, so that resume() sounds
    // again at once, from where it was heard; processedUSecs() keeps its last value meanwhile. False
    // when this output cannot: it has stopped then.
    virtual bool suspend() {
        stop();
        return false;
    }
    // Sounds again after suspend(). False when it cannot (never suspended, stopped since, the device
    // went away): it has stopped then, and the caller starts a new output.
    virtual bool resume() { return false; }
    // PCM heard since start(), in microseconds: what was handed over minus what still waits in the
    // output's buffers.
    virtual qint64 processedUSecs() const = 0;
    virtual void setVolume(double volume) = 0;

signals:
    // The source had nothing to give; whatever was handed before may still be sounding.
    void starved();
    // The device it played on went away (headphones unplugged, the sound server dropped it). The
    // output is silent and does not move to another device.
    void deviceLost();
};

// Makes the output of each new channel.
using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>()>;

// Every channel started from now on plays on outputs of this factory; an empty one restores the
// default, AudioSinkOutput. The previous factory is returned, so a test can put it back.
AudioOutputFactory setAudioOutputFactory(AudioOutputFactory factory);
std::unique_ptr<AudioOutput> createAudioOutput();

} // namespace varelta
