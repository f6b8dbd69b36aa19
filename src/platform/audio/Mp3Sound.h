#pragma once

#include "data/Blob.h"
#include "data/ByteSource.h"
#include "platform/audio/Mp3Decoder.h"

#include <QAudioFormat>

#include <cstdint>
#include <memory>
#include <optional>

namespace varelta {

class SoundChannel;
struct SoundShaping;

// A recording ready to play, read as MP3 from its source (memory, or its pieces in the database) as
// the decoders ask: the whole is never held. Its length is exact and every channel started on it
// seeks to the exact sample: the bytes are scanned once, or a stored result of that scan is taken.
// Channels keep the sound alive while they play.
class Mp3Sound : public std::enable_shared_from_this<Mp3Sound> {
public:
    // What the full scan finds, kept beside a stored recording so a later load does not scan.
    struct Scan {
        std::int64_t lengthSamples = 0;
        Mp3Decoder::Index index;
    };

    // The sound of the bytes, or null when they hold nothing mpg123 can decode. With `known`, the
    // stored scan is taken instead of scanning (it is scanned after all when `known` does not fit).
    static std::shared_ptr<Mp3Sound> load(const data::ByteSource& source, const std::optional<Scan>& known = {});
    static std::shared_ptr<Mp3Sound> load(const data::Blob& bytes) { return load(data::blobSource(bytes)); }
    // The sound of a recording still arriving (see Mp3Decoder::Arriving): nothing is scanned, and the
    // length is the estimate given until adoptScan().
    static std::shared_ptr<Mp3Sound> loadArriving(const data::ByteSource& source,
                                                  const Mp3Decoder::Arriving& arriving, bool lengthExact);
    ~Mp3Sound();

    // The recording has arrived whole: the scan's exact length and index replace the estimate.
    // Channels playing go on where they are; later ones seek by the index.
    void adoptScan(const Scan& scan);
    // The length is an estimate (from the announced size and the bit rate), not yet the scan's.
    bool lengthApproximate() const { return _approximate; }

    // Length in milliseconds.
    double length() const { return _lengthMs; }
    std::int64_t lengthSamples() const { return _lengthSamples; }
    int sampleRate() const;
    // The PCM its channels produce.
    QAudioFormat format() const;
    // The scan's result, to store; `scanned()` tells whether this load made it.
    Scan scan() const;
    bool scanned() const { return _scannedNow; }

    // Whether the bytes end where a frame ends (or in a tag after the last frame): false when the
    // last frame is cut short. Bytes it cannot read as frames count as whole.
    bool endsOnWholeFrame() const;

    // A new channel sounding from `startMs` at `volume` (0..1) and `speed` (pitch kept) on a new output, or null when no
    // output can play (no audio device, no sound server).
    std::unique_ptr<SoundChannel> play(double startMs, double volume, double speed = 1.0,
                                       const SoundShaping* shaping = nullptr);
    // A decoder of the same bytes placed at the sample; null only when mpg123 fails.
    std::unique_ptr<Mp3Decoder> decoderAt(std::int64_t sample) const;

private:
    Mp3Sound(std::unique_ptr<Mp3Decoder> indexed, std::int64_t lengthSamples);

    std::unique_ptr<Mp3Decoder> _indexed;
    data::ByteSource _source;
    std::int64_t _lengthSamples = 0;
    double _lengthMs = 0;
    bool _scannedNow = false;
    bool _approximate = false;
    std::optional<Mp3Decoder::Arriving> _arriving;
};

} // namespace varelta
