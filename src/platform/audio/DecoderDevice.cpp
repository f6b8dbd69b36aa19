#include "platform/audio/DecoderDevice.h"

#include "platform/audio/Mp3Decoder.h"
#include "platform/audio/TimeStretcher.h"

#include <algorithm>
#include <cmath>

namespace varelta {

namespace {

// Frames decoded at a time into the stretcher.
constexpr std::size_t STRETCH_BLOCK_FRAMES = 4096;

} // namespace

DecoderDevice::DecoderDevice(std::unique_ptr<Mp3Decoder> decoder, std::int64_t remainingSamples, double tempo)
    : _decoder(std::move(decoder)), _tempo(tempo) {
    const double outSamples = static_cast<double>(remainingSamples) / tempo;
    _expected = static_cast<qint64>(std::llround(outSamples)) * _decoder->channels() * 2;
    if (tempo != 1.0) {
        _stretcher = std::make_unique<TimeStretcher>(_decoder->sampleRate(), _decoder->channels(), tempo);
        _pcm.resize(STRETCH_BLOCK_FRAMES * static_cast<std::size_t>(_decoder->channels()) * 2);
    }
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

DecoderDevice::~DecoderDevice() = default;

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
        return _decoder->atEnd();
    return _flushed && _stretcher->ready() == 0;
}

qint64 DecoderDevice::readData(char* data, qint64 maxSize) {
    if (maxSize <= 0)
        return 0;
    if (_stretcher)
        return readStretched(data, maxSize);
    const std::size_t n = _decoder->read(data, static_cast<std::size_t>(maxSize));
    _handed += static_cast<qint64>(n);
    return static_cast<qint64>(n);
}

qint64 DecoderDevice::readStretched(char* data, qint64 maxSize) {
    const std::size_t frameBytes = static_cast<std::size_t>(_decoder->channels()) * 2;
    const std::size_t wanted = static_cast<std::size_t>(maxSize) / frameBytes;
    if (wanted == 0)
        return 0;
    while (_stretcher->ready() < wanted && !_flushed) {
        const std::size_t n = _decoder->read(_pcm.data(), _pcm.size());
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
