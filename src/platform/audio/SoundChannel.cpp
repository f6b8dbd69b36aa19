#include "platform/audio/SoundChannel.h"

#include "platform/audio/AudioOutput.h"
#include "platform/audio/DecoderDevice.h"
#include "platform/audio/Mp3Decoder.h"
#include "platform/audio/Mp3Sound.h"
#include "platform/audio/SoundShaping.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace varelta {

namespace {

// After the source has run dry the output still sounds what it holds; the end is looked for this often.
constexpr int DRAIN_CHECK_MS = 10;
// An output whose clock stands still for this many checks (half a second) after the source ran dry
// is taken to have finished.
constexpr int STALLED_CHECKS = 50;
// How long a stopped channel keeps its stream open for the next channel to go on with.
constexpr int PARKED_MS = 3 * 60 * 1000;

// The stopped channels whose streams are still open; all on the main thread.
std::vector<SoundChannel*>& parkedChannels() {
    static std::vector<SoundChannel*> channels;
    return channels;
}
// How often a decoder waiting at the edge of a recording still arriving is looked at.
constexpr int EDGE_CHECK_MS = 20;

} // namespace

std::unique_ptr<SoundChannel> SoundChannel::start(std::shared_ptr<Mp3Sound> sound, double startMs,
                                                  double volume, double speed, const SoundShaping* shaping) {
    if (!sound)
        return nullptr;
    const std::int64_t sample = std::clamp<std::int64_t>(std::llround(startMs * sound->sampleRate() / 1000.0),
                                                         0, sound->lengthSamples());
    speed = speed > 0 ? speed : 1.0;
    if (std::unique_ptr<SoundChannel> resumed =
            resumeParked(sound, sample, volume, speed, shaping ? *shaping : SoundShaping{}))
        return resumed;
    std::unique_ptr<Mp3Decoder> decoder = sound->decoderAt(sample);
    if (!decoder)
        return nullptr;
    std::unique_ptr<SoundChannel> channel(new SoundChannel(sound, sample, volume));
    channel->_device =
        std::make_unique<DecoderDevice>(std::move(decoder), sound->lengthSamples() - sample, speed);
    if (shaping) {
        channel->_device->shape(sample, *shaping);
        channel->_shaping = *shaping;
    }
    channel->_output = createAudioOutput();
    channel->connectOutput();
    if (!channel->_output->start(channel->_device.get(), sound->format(), volume))
        return nullptr;
    return channel;
}

std::unique_ptr<SoundChannel> SoundChannel::resumeParked(const std::shared_ptr<Mp3Sound>& sound,
                                                         std::int64_t sample, double volume, double speed,
                                                         const SoundShaping& shaping) {
    const auto sampleOf = [&](double ms) { return std::llround(ms * sound->sampleRate() / 1000.0); };
    for (SoundChannel* parked : parkedChannels()) {
        if (parked->_sound != sound || parked->_device->tempo() != speed || parked->_shaping != shaping ||
            sampleOf(parked->position()) != sample)
            continue;
        // The parked channel's decoder and stream go on from exactly where it was heard: the new
        // channel counts its position from the same start, through the same clock.
        std::unique_ptr<SoundChannel> channel(new SoundChannel(sound, parked->_startSample, volume));
        parked->_spentPosition = parked->position();
        parked->_spentSpeed = speed;
        parked->unpark();
        parked->_output->disconnect(parked);
        channel->_device = std::move(parked->_device);
        channel->_shaping = std::move(parked->_shaping);
        channel->_output = std::move(parked->_output);
        channel->connectOutput();
        channel->_output->setVolume(volume);
        if (!channel->_output->resume())
            return nullptr;
        return channel;
    }
    return nullptr;
}

void SoundChannel::connectOutput() {
    // Never within the output's own signal: whoever hears of the end may drop the channel and its output.
    connect(_output.get(), &AudioOutput::starved, this, &SoundChannel::checkEnd, Qt::QueuedConnection);
    connect(
        _output.get(), &AudioOutput::deviceLost, this,
        [this] {
            if (_stopped)
                return;
            halt();
            emit outputLost();
        },
        Qt::QueuedConnection);
}

SoundChannel::SoundChannel(std::shared_ptr<Mp3Sound> sound, std::int64_t startSample, double volume)
    : _sound(std::move(sound)), _startSample(startSample), _volume(volume) {
    _drainTimer.setInterval(DRAIN_CHECK_MS);
    connect(&_drainTimer, &QTimer::timeout, this, &SoundChannel::checkEnd);
    _releaseTimer.setSingleShot(true);
    _releaseTimer.setInterval(PARKED_MS);
    connect(&_releaseTimer, &QTimer::timeout, this, [this] {
        unpark();
        _output->stop();
    });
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
    unpark();
    _drainTimer.stop();
    _edgeTimer.stop();
    _output.reset();
}

void SoundChannel::park() {
    parkedChannels().push_back(this);
    _releaseTimer.start();
}

void SoundChannel::unpark() {
    _releaseTimer.stop();
    std::erase(parkedChannels(), this);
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
    if (!_output)
        return _spentPosition;
    // The stretch runs at a fixed tempo, so each sample heard stands for tempo samples of the recording.
    if (!_device->skips()) {
        const double start = static_cast<double>(_startSample) * 1000.0 / _sound->sampleRate();
        const double heardMs = static_cast<double>(heardUSecs()) / 1000.0 * _device->tempo();
        return std::min(start + heardMs, _sound->length());
    }
    // What the skip handed the stretch; the skip knows which recording samples those were.
    const double shaped = static_cast<double>(heardUSecs()) * _sound->sampleRate() / 1e6 * _device->tempo();
    const std::int64_t sample = _device->recordingSampleAt(_startSample, std::llround(shaped));
    return std::min(static_cast<double>(sample) * 1000.0 / _sound->sampleRate(), _sound->length());
}

std::int64_t SoundChannel::positionSample() const {
    if (!_output)
        return std::llround(_spentPosition * _sound->sampleRate() / 1000.0);
    const double heard = static_cast<double>(heardUSecs()) * _sound->sampleRate() / 1e6 * _device->tempo();
    if (_device->skips())
        return std::min(_device->recordingSampleAt(_startSample, std::llround(heard)), _sound->lengthSamples());
    return std::min(_startSample + static_cast<std::int64_t>(heard), _sound->lengthSamples());
}

bool SoundChannel::isWaiting() const {
    return !_stopped && _device->waiting();
}

double SoundChannel::speed() const {
    return _device ? _device->tempo() : _spentSpeed;
}

void SoundChannel::stop() {
    if (_stopped)
        return;
    _stopped = true;
    _drainTimer.stop();
    _edgeTimer.stop();
    // A channel decoded to its end has nothing left to go on with.
    if (!_device->atEnd() && _output->suspend())
        park();
}

void SoundChannel::halt() {
    _stopped = true;
    _drainTimer.stop();
    _edgeTimer.stop();
    unpark();
    if (_output)
        _output->stop();
}

void SoundChannel::setVolume(double volume) {
    _volume = std::clamp(volume, 0.0, 1.0);
    if (_output)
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
    halt();
    emit soundComplete();
}

} // namespace varelta
