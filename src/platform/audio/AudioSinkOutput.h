#pragma once

#include "platform/audio/AudioOutput.h"

#include <memory>

class QAudioSink;

namespace varelta {

// The real output: a QAudioSink on the default audio device in pull mode, so the sink asks the
// channel's device for PCM as it needs it.
class AudioSinkOutput : public AudioOutput {
    Q_OBJECT
public:
    AudioSinkOutput();
    ~AudioSinkOutput() override;

    bool start(QIODevice* source, const QAudioFormat& format, double volume) override;
    void stop() override;
    qint64 processedUSecs() const override;
    void setVolume(double volume) override;

private:
    std::unique_ptr<QAudioSink> _sink;
    qint64 _stoppedAt = 0;
    bool _stopped = false;
};

} // namespace varelta
