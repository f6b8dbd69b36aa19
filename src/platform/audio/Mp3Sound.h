#pragma once

#include "data/Blob.h"

#include <QAudioFormat>

#include <cstdint>
#include <memory>

namespace varelta {

class Mp3Decoder;
class SoundChannel;

// A recording held in memory as MP3, ready to play: its bytes are scanned once on load, so the
// length is exact and every channel started on it seeks to the exact sample. The bytes are shared,
// never copied; channels keep the sound alive while they play.
class Mp3Sound : public std::enable_shared_from_this<Mp3Sound> {
public:
    // The sound of the bytes, or null when they hold nothing mpg123 can decode.
    static std::shared_ptr<Mp3Sound> load(const data::Blob& bytes);
    ~Mp3Sound();

    // Length in milliseconds.
    double length() const { return _lengthMs; }
    std::int64_t lengthSamples() const { return _lengthSamples; }
    int sampleRate() const;
    // The PCM its channels produce.
    QAudioFormat format() const;

    // A new channel sounding from `startMs` at `volume` (0..1) and `speed` (pitch kept) on a new output, or null when no
    // output can play (no audio device, no sound server).
    std::unique_ptr<SoundChannel> play(double startMs, double volume, double speed = 1.0);
    // A decoder of the same bytes placed at the sample; null only when mpg123 fails.
    std::unique_ptr<Mp3Decoder> decoderAt(std::int64_t sample) const;

private:
    explicit Mp3Sound(std::unique_ptr<Mp3Decoder> scanned);

    std::unique_ptr<Mp3Decoder> _scanned;
    data::Blob _bytes;
    std::int64_t _lengthSamples = 0;
    double _lengthMs = 0;
};

} // namespace varelta
