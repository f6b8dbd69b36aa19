#include "platform/audio/AudioSinkOutput.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QLoggingCategory>
#include <QMediaDevices>

namespace varelta {

Q_LOGGING_CATEGORY(lcSink, "varelta.audio.sink", QtWarningMsg)

AudioSinkOutput::AudioSinkOutput() = default;

AudioSinkOutput::~AudioSinkOutput() {
    stop();
}

bool AudioSinkOutput::start(QIODevice* source, const QAudioFormat& format, double volume) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        qCDebug(lcSink) << "no audio output device";
        return false;
    }
    _sink = std::make_unique<QAudioSink>(device, format);
    _sink->setVolume(volume);
    _stopped = false;
    connect(_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::IdleState)
            emit starved();
    });
    _sink->start(source);
    if (_sink->error() != QAudio::NoError || _sink->state() == QAudio::StoppedState) {
        qCDebug(lcSink) << "the sink did not start:" << _sink->error();
        _sink.reset();
        return false;
    }
    return true;
}

void AudioSinkOutput::stop() {
    if (_sink && !_stopped) {
        // The sink forgets its clock when it stops.
        _stoppedAt = _sink->processedUSecs();
        _stopped = true;
        _sink->disconnect(this);
        _sink->stop();
    }
}

qint64 AudioSinkOutput::processedUSecs() const {
    if (_stopped)
        return _stoppedAt;
    return _sink ? _sink->processedUSecs() : 0;
}

void AudioSinkOutput::setVolume(double volume) {
    if (_sink)
        _sink->setVolume(volume);
}

} // namespace varelta
