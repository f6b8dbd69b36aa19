#include "platform/audio/DecoderDevice.h"

#include "platform/audio/Mp3Decoder.h"

#include <algorithm>

namespace varelta {

DecoderDevice::DecoderDevice(std::unique_ptr<Mp3Decoder> decoder, std::int64_t remainingSamples)
    : _decoder(std::move(decoder)), _expected(remainingSamples * _decoder->channels() * 2) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

DecoderDevice::~DecoderDevice() = default;

qint64 DecoderDevice::bytesAvailable() const {
    if (_decoder->atEnd())
        return 0;
    // mpg123's length is exact after the scan; the decoder may still give a frame more or less.
    return std::max<qint64>(_expected - _handed, 0) + QIODevice::bytesAvailable();
}

bool DecoderDevice::atEnd() const {
    return _decoder->atEnd();
}

qint64 DecoderDevice::readData(char* data, qint64 maxSize) {
    if (maxSize <= 0)
        return 0;
    const std::size_t n = _decoder->read(data, static_cast<std::size_t>(maxSize));
    _handed += static_cast<qint64>(n);
    return static_cast<qint64>(n);
}

qint64 DecoderDevice::writeData(const char*, qint64) {
    return -1;
}

} // namespace varelta
