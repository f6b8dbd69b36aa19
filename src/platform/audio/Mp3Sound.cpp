#include "platform/audio/Mp3Sound.h"

#include "platform/audio/Mp3Decoder.h"
#include "platform/audio/SoundChannel.h"

namespace varelta {

std::shared_ptr<Mp3Sound> Mp3Sound::load(const data::Blob& bytes) {
    std::unique_ptr<Mp3Decoder> decoder = Mp3Decoder::open(bytes);
    if (!decoder || !decoder->scan())
        return nullptr;
    std::shared_ptr<Mp3Sound> sound(new Mp3Sound(std::move(decoder)));
    sound->_bytes = bytes;
    return sound;
}

Mp3Sound::Mp3Sound(std::unique_ptr<Mp3Decoder> scanned) : _scanned(std::move(scanned)) {
    _lengthSamples = _scanned->lengthSamples();
    _lengthMs = static_cast<double>(_lengthSamples) * 1000.0 / _scanned->sampleRate();
}

Mp3Sound::~Mp3Sound() = default;

int Mp3Sound::sampleRate() const {
    return _scanned->sampleRate();
}

QAudioFormat Mp3Sound::format() const {
    QAudioFormat f;
    f.setSampleRate(_scanned->sampleRate());
    f.setChannelCount(_scanned->channels());
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
}

std::unique_ptr<Mp3Decoder> Mp3Sound::decoderAt(std::int64_t sample) const {
    std::unique_ptr<Mp3Decoder> decoder = Mp3Decoder::open(_bytes);
    if (!decoder)
        return nullptr;
    decoder->adoptIndex(*_scanned);
    if (sample > 0 && !decoder->seekSample(sample))
        return nullptr;
    return decoder;
}

std::unique_ptr<SoundChannel> Mp3Sound::play(double startMs, double volume, double speed) {
    return SoundChannel::start(shared_from_this(), startMs, volume, speed);
}

} // namespace varelta
