#include "platform/audio/DecoderDevice.h"

#include "platform/audio/LoudnessLeveler.h"
#include "platform/audio/Mp3Decoder.h"
#include "platform/audio/PauseSkipper.h"
#include "platform/audio/SoundShaping.h"
#include "platform/audio/TimeStretcher.h"

#include <algorithm>
#include <cmath>

namespace varelta {

namespace {

// Frames decoded at a time into the stretcher.
constexpr std::size_t STRETCH_BLOCK_FRAMES = 4096;

// The first shaping stage: the decoder's PCM as it comes.
class DecoderStage : public PcmStage {
public:
    DecoderStage(Mp3Decoder& decoder, std::int64_t start) : _decoder(decoder), _at(start) {}
    std::size_t pull(std::int16_t* out, std::size_t maxFrames) override {
        const std::size_t frameBytes = static_cast<std::size_t>(_decoder.channels()) * 2;
        const std::size_t got =
            _decoder.read(reinterpret_cast<char*>(out), maxFrames * frameBytes) / frameBytes;
        _at += static_cast<std::int64_t>(got);
        return got;
    }
    // Where the decoder seeks sample exactly, the samples after a seek are those a decode through
    // would give.
    bool skip(std::size_t frames) override {
        const auto n = static_cast<std::int64_t>(frames);
        const std::int64_t cost = _decoder.seekCostSamples();
        if (cost == 0 || n <= cost || !_decoder.seekSample(_at + n))
            return false;
        _at += n;
        return true;
    }

private:
    Mp3Decoder& _decoder;
    std::int64_t _at;
};

} // namespace

DecoderDevice::DecoderDevice(std::unique_ptr<Mp3Decoder> decoder, std::int64_t remainingSamples, double tempo)
    : _decoder(std::move(decoder)), _tempo(tempo) {
    const double outSamples = static_cast<double>(remainingSamples) / tempo;
    // Two bytes per sample in each channel: 44100 samples left at tempo 2 in stereo give 22050 * 2
    // * 2 = 88200 bytes.
    _expected = static_cast<qint64>(std::llround(outSamples)) * _decoder->channels() * 2;
    if (tempo != 1.0) {
        _stretcher = std::make_unique<TimeStretcher>(_decoder->sampleRate(), _decoder->channels(), tempo);
        _pcm.resize(STRETCH_BLOCK_FRAMES * static_cast<std::size_t>(_decoder->channels()) * 2);
    }
    // Without QIODevice's read-ahead, _handed counts only bytes the caller has really received.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

DecoderDevice::~DecoderDevice() = default;

void DecoderDevice::shape(std::int64_t startSample, const SoundShaping& shaping) {
    if (shaping.empty())
        return;
    const int rate = _decoder->sampleRate();
    const int channels = _decoder->channels();
    std::unique_ptr<PcmStage> stages = std::make_unique<DecoderStage>(*_decoder, startSample);
    if (!shaping.cuts.empty()) {
        auto skipper =
            std::make_unique<PauseSkipper>(std::move(stages), rate, channels, startSample, shaping.cuts);
        _skipper = skipper.get();
        stages = std::move(skipper);
        const std::int64_t left = PauseSkipper::cutSamples(shaping.cuts, startSample);
        _expected -= static_cast<qint64>(std::llround(static_cast<double>(left) / _tempo)) * channels * 2;
    }
    if (shaping.gainDb)
        stages = std::make_unique<LoudnessLeveler>(std::move(stages), rate, channels, *shaping.gainDb,
                                                   shaping.limit ? shaping.ceilingDb : 200.0);
    _stages = std::move(stages);
}

std::int64_t DecoderDevice::recordingSampleAt(std::int64_t startSample, std::int64_t shaped) const {
    return _skipper ? _skipper->recordingSampleAt(shaped) : startSample + shaped;
}

std::size_t DecoderDevice::readPcm(char* data, std::size_t maxBytes) {
    if (!_stages)
        return _decoder->read(data, maxBytes);
    const std::size_t frameBytes = static_cast<std::size_t>(_decoder->channels()) * 2;
    const std::size_t frames =
        _stagesEnded ? 0 : _stages->pull(reinterpret_cast<std::int16_t*>(data), maxBytes / frameBytes);
    // A decoder waiting for bytes has not ended: the stages go on when they come.
    _stagesEnded = frames == 0 && !_decoder->waiting();
    return frames * frameBytes;
}

qint64 DecoderDevice::bytesAvailable() const {
    if (atEnd())
        return 0;
    // mpg123's length is exact after the scan; the decoder may still give a frame more or less.
    return std::max<qint64>(_expected - _handed, 0) + QIODevice::bytesAvailable();
}

bool DecoderDevice::waiting() const {
    return _decoder->waiting();
}

void DecoderDevice::poke() {
    if (_decoder->mayGoOn())
        emit readyRead();
}

bool DecoderDevice::atEnd() const {
    if (!_stretcher)
        return _stages ? _stagesEnded : _decoder->atEnd();
    return _flushed && _stretcher->ready() == 0;
}

qint64 DecoderDevice::readData(char* data, qint64 maxSize) {
    if (maxSize <= 0)
        return 0;
    if (_stretcher)
        return readStretched(data, maxSize);
    const std::size_t n = readPcm(data, static_cast<std::size_t>(maxSize));
    _handed += static_cast<qint64>(n);
    return static_cast<qint64>(n);
}

qint64 DecoderDevice::readStretched(char* data, qint64 maxSize) {
    const std::size_t frameBytes = static_cast<std::size_t>(_decoder->channels()) * 2;
    const std::size_t wanted = static_cast<std::size_t>(maxSize) / frameBytes;
    if (wanted == 0)
        return 0;
    while (_stretcher->ready() < wanted && !_flushed) {
        const std::size_t n = readPcm(_pcm.data(), _pcm.size());
        if (n == 0 && _decoder->waiting())
            break; // what the stretcher holds waits with it, and goes on when the bytes come
        if (n == 0) {
            _stretcher->flush();
            _flushed = true;
            break;
        }
        _stretcher->put(reinterpret_cast<const std::int16_t*>(_pcm.data()), n / frameBytes);
    }
    const std::size_t got = _stretcher->take(reinterpret_cast<std::int16_t*>(data), wanted);
    const auto bytes = static_cast<qint64>(got * frameBytes);
    _handed += bytes;
    return bytes;
}

qint64 DecoderDevice::writeData(const char*, qint64) {
    return -1;
}

} // namespace varelta
