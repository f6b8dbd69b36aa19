#pragma once

#include "data/Blob.h"
#include "data/ByteSource.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace varelta {

// One mpg123 decoder reading an MP3 through a reader of ours (a byte block in memory, or the pieces
// of a stored recording): no temporary file and no copy of the whole. PCM comes out as signed 16-bit samples, interleaved, at
// the stream's own rate and channel count. Movable, not copyable; the handle is freed with it.
class Mp3Decoder {
public:
    // A decoder at the first sample, or null when mpg123 finds no MP3 stream in the bytes.
    static std::unique_ptr<Mp3Decoder> open(const data::Blob& bytes);
    static std::unique_ptr<Mp3Decoder> open(const data::ByteSource& source);
    // The same for bytes that are still arriving (a download's), whose reader's size() is the
    // announced whole: opening reads only the first frames, not the end as open() does, so a scan
    // can follow the bytes as they come; what it finds is what a scan after open() finds.
    static std::unique_ptr<Mp3Decoder> openArriving(const data::ByteSource& source);

    // A recording still arriving: how far its bytes are stored (UNBOUNDED once they may all be
    // read), its whole length as announced, and its length in samples as estimated before any scan.
    // Its decoder never asks for a byte past what is stored: a read that would stops short and
    // waits (waiting()), and a seek to a place not stored yet is held until the bytes get there.
    static constexpr std::uint64_t UNBOUNDED = UINT64_MAX;
    struct Arriving {
        std::function<std::uint64_t()> stored;
        std::uint64_t wholeBytes = 0;
        std::int64_t lengthSamples = 0;
    };
    static std::unique_ptr<Mp3Decoder> open(const data::ByteSource& source, const Arriving& arriving);
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // Reads every frame once, so the length is exact (VBR too) and the seek index complete. False
    // when the stream holds no decodable frame.
    bool scan();
    // Takes over the seek index of a decoder of the same bytes that has scanned, so this one seeks
    // as fast without scanning again.
    void adoptIndex(const Mp3Decoder& scanned);

    // The seek index: the byte offset of every `step`-th frame. Stored beside a recording, it spares
    // the next load the full scan.
    struct Index {
        std::int64_t step = 0;
        std::vector<std::int64_t> offsets;
    };
    Index index() const;
    // Takes a stored index; false, changing nothing, when it cannot belong to these bytes.
    bool setIndex(const Index& index);

    int sampleRate() const { return _rate; }
    int channels() const { return _channels; }
    // Samples per channel; exact after scan().
    std::int64_t lengthSamples() const;
    // Moves to the sample (per channel) exactly, also in VBR streams; false when mpg123 refuses.
    bool seekSample(std::int64_t sample);
    // Samples (per channel) that a seek decodes before its target to refill the bit reservoir: a
    // forward seek over fewer than about these costs more than decoding what it passes over.
    // Zero where a seek may give other samples than decoding up to the target would (seen by a
    // sample or two in VBR streams), so a cut is better decoded and dropped there.
    std::int64_t seekCostSamples() const { return _seekCost; }
    // Decodes into `out` up to `max` bytes (whole sample frames); 0 at the end of the stream or on a
    // stream error, which ends it.
    std::size_t read(char* out, std::size_t max);
    bool atEnd() const { return _ended; }
    // The last read stopped at the stored bytes' edge (or a seek waits for them): more may come.
    bool waiting() const { return _waiting; }
    // Waiting, and the bytes it waits for may be there now: the next read may give PCM.
    bool mayGoOn() const { return _waiting && (_heldSeek >= 0 || nextFrameStored()); }

private:
    struct Impl;
    explicit Mp3Decoder(std::unique_ptr<Impl> impl);
    // `noEnd`: the end is not read at the opening (bytes still arriving).
    static std::unique_ptr<Mp3Decoder> openWith(const data::ByteSource& source, const Arriving* arriving,
                                                bool noEnd);
    // Whether the next frame (and what mpg123 may look at beyond it) is stored.
    bool nextFrameStored() const;
    // Makes a held seek once its place is stored; false while it still waits.
    bool settleSeek();

    std::unique_ptr<Impl> _impl;
    int _rate = 0;
    int _channels = 0;
    std::int64_t _seekCost = 0;
    bool _ended = false;
    bool _waiting = false;
    std::int64_t _heldSeek = -1; // a seek's target that waits for its bytes
};

} // namespace varelta
