#include "platform/audio/Mp3Sound.h"

#include "platform/audio/SoundChannel.h"

namespace varelta {

std::shared_ptr<Mp3Sound> Mp3Sound::load(const data::ByteSource& source, const std::optional<Scan>& known) {
    std::unique_ptr<Mp3Decoder> decoder = Mp3Decoder::open(source);
    if (!decoder)
        return nullptr;
    std::int64_t length = 0;
    bool scannedNow = false;
    if (known && known->lengthSamples > 0 && decoder->setIndex(known->index)) {
        length = known->lengthSamples;
    } else {
        if (!decoder->scan())
            return nullptr;
        length = decoder->lengthSamples();
        scannedNow = true;
    }
    std::shared_ptr<Mp3Sound> sound(new Mp3Sound(std::move(decoder), length));
    sound->_source = source;
    sound->_scannedNow = scannedNow;
    return sound;
}

Mp3Sound::Mp3Sound(std::unique_ptr<Mp3Decoder> indexed, std::int64_t lengthSamples)
    : _indexed(std::move(indexed)), _lengthSamples(lengthSamples) {
    _lengthMs = static_cast<double>(_lengthSamples) * 1000.0 / _indexed->sampleRate();
}

Mp3Sound::~Mp3Sound() = default;

int Mp3Sound::sampleRate() const {
    return _indexed->sampleRate();
}

QAudioFormat Mp3Sound::format() const {
    QAudioFormat f;
    f.setSampleRate(_indexed->sampleRate());
    f.setChannelCount(_indexed->channels());
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
}

Mp3Sound::Scan Mp3Sound::scan() const {
    return {_lengthSamples, _indexed->index()};
}

std::unique_ptr<Mp3Decoder> Mp3Sound::decoderAt(std::int64_t sample) const {
    std::unique_ptr<Mp3Decoder> decoder = Mp3Decoder::open(_source);
    if (!decoder)
        return nullptr;
    decoder->adoptIndex(*_indexed);
    if (sample > 0 && !decoder->seekSample(sample))
        return nullptr;
    return decoder;
}

std::unique_ptr<SoundChannel> Mp3Sound::play(double startMs, double volume, double speed) {
    return SoundChannel::start(shared_from_this(), startMs, volume, speed);
}

} // namespace varelta
