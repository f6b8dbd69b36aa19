#include "platform/audio/AudioSinkOutput.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMediaDevices>

#include <chrono>
#include <thread>

namespace varelta {

Q_LOGGING_CATEGORY(lcSink, "varelta.audio.sink", QtWarningMsg)

namespace {

// How often the device list is looked at while playing.
constexpr int DEVICE_CHECK_MS = 300;

// The sound server still answers a stream for a moment after it was closed. Qt's PulseAudio engine
// is torn down at exit without taking the lock its own thread handles those answers under, and an
// answer handled then corrupts it (libpulse aborts as the program ends), so the end of the program
// waits that moment out after the last close.
constexpr std::chrono::milliseconds CLOSE_SETTLE{200};
std::chrono::steady_clock::time_point lastClose;

void settleClosedStreams() {
    std::this_thread::sleep_until(lastClose + CLOSE_SETTLE);
}

void noteClose() {
    static const bool settles = (qAddPostRoutine(settleClosedStreams), true);
    Q_UNUSED(settles);
    lastClose = std::chrono::steady_clock::now();
}

// What the sink pulls from: the source, except that it never ends. On PulseAudio a sink whose
// stream runs dry asks atEnd() from the sound server's thread, and on true drains with a callback
// into itself that nothing cancels: a sink dropped as soon as the last sample was heard, as an
// ended channel's is, would be reached after it was deleted. The end is the channel's to find, on
// its own thread; to the sink the source has only run dry, and what it holds still plays out.
class NeverEndingFeed : public QIODevice {
public:
    explicit NeverEndingFeed(QIODevice* source) : _source(source) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // A source that ran dry and has PCM again says so: a sink that went idle pulls again.
        connect(source, &QIODevice::readyRead, this, &QIODevice::readyRead);
    }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return false; }
    qint64 bytesAvailable() const override { return _source->bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override { return _source->read(data, maxSize); }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice* _source;
};

} // namespace

AudioSinkOutput::AudioSinkOutput(QByteArray deviceId) : _deviceId(std::move(deviceId)) {}

AudioSinkOutput::~AudioSinkOutput() {
    stop();
}

bool AudioSinkOutput::start(QIODevice* source, const QAudioFormat& format, double volume) {
    QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!_deviceId.isEmpty()) {
        device = {};
        for (const QAudioDevice& d : QMediaDevices::audioOutputs())
            if (d.id() == _deviceId)
                device = d;
    }
    if (device.isNull()) {
        qCDebug(lcSink) << "no audio output device";
        return false;
    }
    _device = device;
    if (!_devices) {
        _devices = std::make_unique<QMediaDevices>();
        connect(_devices.get(), &QMediaDevices::audioOutputsChanged, this, &AudioSinkOutput::checkDevice);
        // Not every backend announces a device that goes: the list is looked at now and then too.
        _deviceCheck.setInterval(DEVICE_CHECK_MS);
        connect(&_deviceCheck, &QTimer::timeout, this, &AudioSinkOutput::checkDevice);
    }
    _deviceCheck.start();
    _sink.reset();
    _feed = std::make_unique<NeverEndingFeed>(source);
    _sink = std::make_unique<QAudioSink>(device, format);
    _sink->setVolume(volume);
    _stopped = false;
    connect(_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::IdleState)
            emit starved();
        // The sound server ended the stream under us: its device is gone.
        else if (state == QAudio::StoppedState && !_stopped && _sink->error() != QAudio::NoError)
            lose();
    });
    _sink->start(_feed.get());
    if (_sink->error() != QAudio::NoError || _sink->state() == QAudio::StoppedState) {
        qCDebug(lcSink) << "the sink did not start:" << _sink->error();
        _sink.reset();
        noteClose();
        return false;
    }
    return true;
}

void AudioSinkOutput::checkDevice() {
    if (!_sink || _stopped)
        return;
    for (const QAudioDevice& d : QMediaDevices::audioOutputs())
        if (d.id() == _device.id())
            return;
    lose();
}

void AudioSinkOutput::lose() {
    qCDebug(lcSink) << "the output device went away:" << _device.description();
    stop();
    emit deviceLost();
}

void AudioSinkOutput::stop() {
    if (_sink && !_stopped) {
        // The sink forgets its clock when it stops.
        _stoppedAt = _sink->processedUSecs();
        _stopped = true;
        _deviceCheck.stop();
        _sink->disconnect(this);
        _sink->stop();
        noteClose();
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
