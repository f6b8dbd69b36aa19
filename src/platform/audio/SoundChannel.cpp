#include "platform/audio/SoundChannel.h"

#include "platform/audio/AudioOutput.h"
#include "platform/audio/DecoderDevice.h"
#include "platform/audio/Mp3Decoder.h"
#include "platform/audio/Mp3Sound.h"

#include <algorithm>
#include <cmath>

namespace varelta {

namespace {

// After the source has run dry the output still sounds what it holds; the end is looked for this often.
constexpr int DRAIN_CHECK_MS = 10;
// An output whose clock stands still for this many checks (half a second) after the source ran dry
// is taken to have finished.
constexpr int STALLED_CHECKS = 50;
// How often a decoder waiting at the edge of a recording still arriving is looked at.
constexpr int EDGE_CHECK_MS = 20;

} // namespace

std::unique_ptr<SoundChannel> SoundChannel::start(std::shared_ptr<Mp3Sound> sound, double startMs,
                                                  double volume, double speed) {
    if (!sound)
        return nullptr;
    const std::int64_t sample = std::clamp<std::int64_t>(std::llround(startMs * sound->sampleRate() / 1000.0), 0,
                                                         sound->lengthSamples());
    std::unique_ptr<Mp3Decoder> decoder = sound->decoderAt(sample);
    if (!decoder)
        return nullptr;
    std::unique_ptr<SoundChannel> channel(new SoundChannel(sound, sample, volume));
    channel->_device = std::make_unique<DecoderDevice>(std::move(decoder), sound->lengthSamples() - sample,
                                                       speed > 0 ? speed : 1.0);
    channel->_output = createAudioOutput();
    // Never within the output's own signal: whoever hears of the end may drop the channel and its output.
    connect(channel->_output.get(), &AudioOutput::starved, channel.get(), &SoundChannel::checkEnd,
            Qt::QueuedConnection);
    SoundChannel* raw = channel.get();
    connect(channel->_output.get(), &AudioOutput::deviceLost, raw, [raw] {
        if (raw->_stopped)
            return;
        raw->stop();
        emit raw->outputLost();
    }, Qt::QueuedConnection);
    if (!channel->_output->start(channel->_device.get(), sound->format(), volume))
        return nullptr;
    return channel;
}

SoundChannel::SoundChannel(std::shared_ptr<Mp3Sound> sound, std::int64_t startSample, double volume)
    : _sound(std::move(sound)), _startSample(startSample), _volume(volume) {
    _drainTimer.setInterval(DRAIN_CHECK_MS);
    connect(&_drainTimer, &QTimer::timeout, this, &SoundChannel::checkEnd);
    _edgeTimer.setInterval(EDGE_CHECK_MS);
    connect(&_edgeTimer, &QTimer::timeout, this, [this] {
        if (_stopped || !_device->waiting()) {
            _edgeTimer.stop();
            return;
        }
        _device->poke();
    });
}

SoundChannel::~SoundChannel() {
    _drainTimer.stop();
    _edgeTimer.stop();
    _output.reset();
}

qint64 SoundChannel::heardUSecs() const {
    // Never more than was handed over, whatever an output's clock says.
    return std::clamp<qint64>(_output->processedUSecs(), 0, handedUSecs());
}

qint64 SoundChannel::handedUSecs() const {
    const qint64 bytesPerSecond = _sound->format().bytesForFrames(_sound->sampleRate());
    return _device->handedBytes() * 1000000 / bytesPerSecond;
}

double SoundChannel::position() const {
    const double start = static_cast<double>(_startSample) * 1000.0 / _sound->sampleRate();
    // The stretch runs at a fixed tempo, so each sample heard stands for tempo samples of the recording.
    const double heardMs = static_cast<double>(heardUSecs()) / 1000.0 * _device->tempo();
    return std::min(start + heardMs, _sound->length());
}

bool SoundChannel::isWaiting() const {
    return !_stopped && _device->waiting();
}

double SoundChannel::speed() const {
    return _device->tempo();
}

void SoundChannel::stop() {
    if (_stopped)
        return;
    _stopped = true;
    _drainTimer.stop();
    _edgeTimer.stop();
    _output->stop();
}

void SoundChannel::setVolume(double volume) {
    _volume = std::clamp(volume, 0.0, 1.0);
    _output->setVolume(_volume);
}

void SoundChannel::checkEnd() {
    if (!_stopped && _device->waiting() && !_edgeTimer.isActive())
        _edgeTimer.start();
    if (_stopped || !_device->atEnd())
        return;
    const qint64 heard = heardUSecs();
    const qint64 handed = handedUSecs();
    _stalledChecks = heard == _lastHeard ? _stalledChecks + 1 : 0;
    _lastHeard = heard;
    // Within one millisecond: the output's clock may round.
    if (handed - heard > 1000 && _stalledChecks < STALLED_CHECKS) {
        if (!_drainTimer.isActive())
            _drainTimer.start();
        return;
    }
    stop();
    emit soundComplete();
}

} // namespace varelta
