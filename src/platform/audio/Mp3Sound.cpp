#include "platform/audio/Mp3Sound.h"

#include "platform/audio/SoundChannel.h"

namespace varelta {

namespace {

// The length in bytes of the MPEG audio frame whose header is `h`, or 0 when `h` is no header.
int frameBytes(const unsigned char* h) {
    // A header starts with eleven set bits, the sync word.
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return 0;
    const int version = (h[1] >> 3) & 3; // 0: 2.5, 2: 2, 3: 1
    const int layer = (h[1] >> 1) & 3;   // 1: III, 2: II, 3: I
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    const int padding = (h[2] >> 1) & 1;
    // Reserved values make it no header; bitrate index 0 is the free format, whose header does not
    // give the size.
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;
    static const int rates[3] = {44100, 48000, 32000};
    // MPEG 2 halves the MPEG 1 rate and 2.5 quarters it: 44100, 22050, 11025.
    const int rate = rates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    static const int kbps[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    const int bitrate = kbps[version == 3 ? 0 : 1][3 - layer][bitrateIndex] * 1000;
    if (layer == 3)
        return (12 * bitrate / rate + padding) * 4;
    // MPEG 1 layer III at 128 kbps and 44100 Hz gives 144 * 128000 / 44100 = 417 bytes, or 418
    // with padding. Layer III of MPEG 2 and 2.5 holds half the samples, hence 72.
    const int perFrame = (layer == 1 && version != 3) ? 72 : 144;
    return perFrame * bitrate / rate + padding;
}

} // namespace

std::shared_ptr<Mp3Sound> Mp3Sound::load(const data::ByteSource& source, const std::optional<Scan>& known) {
    std::unique_ptr<Mp3Decoder> decoder = Mp3Decoder::open(source);
    if (!decoder)
        return nullptr;
    std::int64_t length = 0;
    bool scannedNow = false;
    // setIndex comes last in the test, so the decoder takes the index only when the stored length
    // is usable too.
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

std::shared_ptr<Mp3Sound> Mp3Sound::loadArriving(const data::ByteSource& source,
                                                 const Mp3Decoder::Arriving& arriving, bool lengthExact) {
    if (arriving.lengthSamples <= 0)
        return nullptr;
    std::unique_ptr<Mp3Decoder> decoder = Mp3Decoder::open(source, arriving);
    if (!decoder)
        return nullptr;
    std::shared_ptr<Mp3Sound> sound(new Mp3Sound(std::move(decoder), arriving.lengthSamples));
    sound->_source = source;
    sound->_arriving = arriving;
    sound->_approximate = !lengthExact;
    return sound;
}

void Mp3Sound::adoptScan(const Scan& scan) {
    if (scan.lengthSamples <= 0)
        return;
    _indexed->setIndex(scan.index);
    _lengthSamples = scan.lengthSamples;
    _lengthMs = static_cast<double>(_lengthSamples) * 1000.0 / _indexed->sampleRate();
    _approximate = false;
    if (_arriving)
        _arriving->lengthSamples = scan.lengthSamples;
}

Mp3Sound::Mp3Sound(std::unique_ptr<Mp3Decoder> indexed, std::int64_t lengthSamples)
    : _indexed(std::move(indexed)), _lengthSamples(lengthSamples) {
    // Uses the member, as the parameter has been moved from; open() refuses a rate of 0, so the
    // division holds.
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
    // Must match the signed 16-bit encoding that Mp3Decoder::open sets.
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
}

Mp3Sound::Scan Mp3Sound::scan() const {
    return {_lengthSamples, _indexed->index()};
}

bool Mp3Sound::endsOnWholeFrame() const {
    const std::unique_ptr<data::ByteReader> reader = _source ? _source() : nullptr;
    const Mp3Decoder::Index index = _indexed->index();
    if (!reader || index.offsets.empty())
        return true;
    const std::uint64_t end = reader->size();
    // The index lists every step-th frame, so only the few frames after its last entry need
    // walking.
    std::uint64_t at = static_cast<std::uint64_t>(index.offsets.back());
    unsigned char head[4];
    while (at < end) {
        if (end - at < 4)
            return false;
        reader->readAt(at, reinterpret_cast<std::byte*>(head), 4);
        const int size = frameBytes(head);
        if (size == 0) {
            // An ID3v1 or APE tag may follow the last frame; anything else is not ours to judge.
            return true;
        }
        // A frame of 417 bytes at 700 would end at 1117; if the bytes end at 1000, it is cut
        // short.
        if (at + static_cast<std::uint64_t>(size) > end)
            return false;
        at += static_cast<std::uint64_t>(size);
    }
    return true;
}

std::unique_ptr<Mp3Decoder> Mp3Sound::decoderAt(std::int64_t sample) const {
    std::unique_ptr<Mp3Decoder> decoder =
        _arriving ? Mp3Decoder::open(_source, *_arriving) : Mp3Decoder::open(_source);
    if (!decoder)
        return nullptr;
    decoder->adoptIndex(*_indexed);
    if (sample > 0 && !decoder->seekSample(sample))
        return nullptr;
    return decoder;
}

std::unique_ptr<SoundChannel> Mp3Sound::play(double startMs, double volume, double speed,
                                             const SoundShaping* shaping) {
    return SoundChannel::start(shared_from_this(), startMs, volume, speed, shaping);
}

} // namespace varelta
