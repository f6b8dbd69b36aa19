#include "platform/audio/AudioSinkOutput.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMediaDevices>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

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

void settleOnExit() {
    static const bool settles = (qAddPostRoutine(settleClosedStreams), true);
    Q_UNUSED(settles);
}

void noteClose() {
    settleOnExit();
    lastClose = std::chrono::steady_clock::now();
}

// Streams kept open across a pause. One still open as the program ends is closed before the end
// waits for the closed streams to settle (post routines run last registered first).
std::vector<AudioSinkOutput*>& suspendedOutputs() {
    static std::vector<AudioSinkOutput*> outputs;
    return outputs;
}

void stopSuspendedOutputs() {
    const std::vector<AudioSinkOutput*> outputs = suspendedOutputs();
    for (AudioSinkOutput* output : outputs)
        output->stop();
}

void noteSuspended(AudioSinkOutput* output) {
    settleOnExit();
    static const bool stops = (qAddPostRoutine(stopSuspendedOutputs), true);
    Q_UNUSED(stops);
    suspendedOutputs().push_back(output);
}

void forgetSuspended(AudioSinkOutput* output) {
    std::erase(suspendedOutputs(), output);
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
    forgetSuspended(this);
    _suspended = false;
    _stoppedAt = 0;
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

bool AudioSinkOutput::devicePresent() const {
    for (const QAudioDevice& d : QMediaDevices::audioOutputs())
        if (d.id() == _device.id())
            return true;
    return false;
}

void AudioSinkOutput::checkDevice() {
    if (!_sink || _stopped || devicePresent())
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
        if (!_suspended)
            _stoppedAt = _sink->processedUSecs();
        _suspended = false;
        forgetSuspended(this);
        _stopped = true;
        _deviceCheck.stop();
        _sink->disconnect(this);
        _sink->stop();
        noteClose();
    }
}

bool AudioSinkOutput::suspend() {
    if (!_sink || _stopped)
        return false;
    if (_suspended)
        return true;
    _stoppedAt = _sink->processedUSecs();
    _sink->suspend();
    if (_sink->error() != QAudio::NoError || _sink->state() != QAudio::SuspendedState) {
        stop();
        return false;
    }
    _suspended = true;
    // A device that goes meanwhile is found by resume().
    _deviceCheck.stop();
    noteSuspended(this);
    return true;
}

bool AudioSinkOutput::resume() {
    if (!_sink || _stopped || !_suspended)
        return false;
    if (!devicePresent()) {
        stop();
        return false;
    }
    _suspended = false;
    forgetSuspended(this);
    _sink->resume();
    if (_sink->error() != QAudio::NoError || _sink->state() == QAudio::StoppedState) {
        stop();
        return false;
    }
    _deviceCheck.start();
    return true;
}

qint64 AudioSinkOutput::processedUSecs() const {
    if (_stopped || _suspended)
        return _stoppedAt;
    // The stream corks a moment after it is asked to: its clock may stand a little past where the
    // pause was taken, and the sound goes on from there. It never goes back before it.
    return _sink ? std::max(_sink->processedUSecs(), _stoppedAt) : 0;
}

void AudioSinkOutput::setVolume(double volume) {
    if (_sink)
        _sink->setVolume(volume);
}

} // namespace varelta
