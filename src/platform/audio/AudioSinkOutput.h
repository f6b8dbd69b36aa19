#pragma once

#include "platform/audio/AudioOutput.h"

#include <QAudioDevice>
#include <QByteArray>
#include <QIODevice>
#include <QTimer>

#include <memory>

class QAudioSink;
class QMediaDevices;

namespace varelta {

// The real output: a QAudioSink in pull mode, so the sink asks the channel's device for PCM as it
// needs it. It plays on the default audio device, or on the one named at construction, and stays
// on it: when that device goes away the output stops and says deviceLost(). suspend() corks the
// stream and keeps it open, with what the server holds of it, until resume() or stop().
class AudioSinkOutput : public AudioOutput {
    Q_OBJECT
public:
    // `deviceId` empty: the default device at start().
    explicit AudioSinkOutput(QByteArray deviceId = {});
    ~AudioSinkOutput() override;

    bool start(QIODevice* source, const QAudioFormat& format, double volume) override;
    void stop() override;
    bool suspend() override;
    bool resume() override;
    qint64 processedUSecs() const override;
    void setVolume(double volume) override;

private:
    bool devicePresent() const;
    void checkDevice();
    void lose();

    QByteArray _deviceId;
    QAudioDevice _device;
    std::unique_ptr<QMediaDevices> _devices;
    QTimer _deviceCheck;
    // What the sink reads the source through; it outlives the sink.
    std::unique_ptr<QIODevice> _feed;
    std::unique_ptr<QAudioSink> _sink;
    qint64 _stoppedAt = 0;
    bool _stopped = false;
    bool _suspended = false;
};

} // namespace varelta
