#include "platform/audio/Mp3Decoder.h"

#include <mpg123.h>

#include <QLoggingCategory>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace varelta {

Q_LOGGING_CATEGORY(lcMp3, "varelta.audio.mp3", QtWarningMsg)

namespace {

// The frames a seek decodes before its target, so that the target's bit reservoir is whole. A layer
// III frame takes up to 511 bytes (MPEG 1) or 255 bytes (MPEG 2 and 2.5) of its data from the frames
// before it, and a VBR stream drops to the lowest bit rate in silence, where a frame carries only
// its size less header, side information and checksum: 13 bytes at 8 kbps and 22.05 kHz mono, so
// the loud frame after a silent stretch reaches 20 frames back. Two frames more: the target's first
// samples also need the frame before it (the transform overlap and the synthesis filter), and that
// one needs its own reservoir.
constexpr long prerollFrames(bool mpeg1, long rate, bool mono, bool crc) {
    const long lowestKbps = mpeg1 ? 32 : 8;
    const long frameBytes = (mpeg1 ? 144000 : 72000) * lowestKbps / rate;
    const long sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const long dataBytes = std::max(1L, frameBytes - 4 - sideInfo - (crc ? 2 : 0));
    const long reservoir = mpeg1 ? 511 : 255;
    return (reservoir + dataBytes - 1) / dataBytes + 2;
}
static_assert(prerollFrames(false, 22050, true, false) == 22);
static_assert(prerollFrames(false, 16000, true, false) == 14);
static_assert(prerollFrames(true, 44100, false, false) == 10);
// Until the first frame tells the stream's kind: MPEG 2 at 24 kHz, mono, the smallest usual frames.
constexpr long PREROLL_FRAMES = prerollFrames(false, 24000, true, false);

// The position of mpg123's reads inside the bytes, which come from a reader of ours (memory, or
// the recording's pieces in the database).
struct SourceReader {
    std::unique_ptr<data::ByteReader> bytes;
    std::uint64_t size = 0;
    std::uint64_t at = 0;

    static mpg123_ssize_t read(void* handle, void* out, size_t count) {
        auto* self = static_cast<SourceReader*>(handle);
        const std::size_t n = self->bytes->readAt(self->at, static_cast<std::byte*>(out), count);
        self->at += n;
        return static_cast<mpg123_ssize_t>(n);
    }
    static off_t seek(void* handle, off_t offset, int whence) {
        auto* self = static_cast<SourceReader*>(handle);
        off_t base = 0;
        if (whence == SEEK_CUR)
            base = static_cast<off_t>(self->at);
        else if (whence == SEEK_END)
            base = static_cast<off_t>(self->size);
        const off_t target = base + offset;
        if (target < 0 || target > static_cast<off_t>(self->size))
            return -1;
        self->at = static_cast<std::uint64_t>(target);
        return target;
    }
};

// What a decoder of a recording still arriving keeps between itself and the stored bytes' edge: a
// frame is at most 2 881 bytes (MPEG 2.5 layer III, 8 kHz, 160 kbps with padding), and mpg123 looks
// at the header after the frame it decodes.
constexpr std::uint64_t EDGE_MARGIN = 8192;
// A held seek's place is estimated from the average bit rate; a VBR stream may put it this much
// later (a share of the whole, beside the margin).
constexpr double SEEK_SLACK = 0.02;

bool initLibrary() {
    static const bool ok = [] {
        // mpg123_init is needed (and safe to call once) before 1.27; later versions ignore it.
        return mpg123_init() == MPG123_OK;
    }();
    return ok;
}

struct HandleDeleter {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

} // namespace

struct Mp3Decoder::Impl {
    SourceReader reader;
    std::optional<Mp3Decoder::Arriving> arriving;
    std::unique_ptr<mpg123_handle, HandleDeleter> handle;
};

Mp3Decoder::Mp3Decoder(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
Mp3Decoder::~Mp3Decoder() = default;

std::unique_ptr<Mp3Decoder> Mp3Decoder::open(const data::Blob& bytes) {
    return open(data::blobSource(bytes));
}

std::unique_ptr<Mp3Decoder> Mp3Decoder::open(const data::ByteSource& source) {
    return openWith(source, nullptr, false);
}

std::unique_ptr<Mp3Decoder> Mp3Decoder::openArriving(const data::ByteSource& source) {
    return openWith(source, nullptr, true);
}

std::unique_ptr<Mp3Decoder> Mp3Decoder::open(const data::ByteSource& source, const Arriving& arriving) {
    return openWith(source, &arriving, true);
}

std::unique_ptr<Mp3Decoder> Mp3Decoder::openWith(const data::ByteSource& source, const Arriving* arriving,
                                                 bool noEnd) {
    if (!source || !initLibrary())
        return nullptr;
    int err = MPG123_OK;
    auto impl = std::make_unique<Impl>();
    impl->reader.bytes = source();
    if (!impl->reader.bytes)
        return nullptr;
    impl->reader.size = impl->reader.bytes->size();
    if (impl->reader.size == 0)
        return nullptr;
    impl->handle.reset(mpg123_new(nullptr, &err));
    mpg123_handle* mh = impl->handle.get();
    if (!mh)
        return nullptr;
    // Exact seeks (no fuzzy guesses from a VBR table of contents), gapless lengths, and no messages
    // on the console for damaged input.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_FUZZY, 0);
    // After a seek, the frames before the target refill the bit reservoir. It reaches back up to 511
    // bytes (255 in MPEG 2), many frames at low bit rates: with mpg123's default of a few frames the
    // first frames after a seek into quiet VBR passages decode wrongly.
    mpg123_param(mh, MPG123_PREFRAMES, PREROLL_FRAMES, 0);
    // The end of bytes still arriving (an ID3v1 tag, the length) is not looked for at the opening;
    // the length is the announced one.
    if (noEnd)
        mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_NO_PEEK_END | MPG123_FORCE_SEEKABLE, 0);
    if (mpg123_replace_reader_handle(mh, &SourceReader::read, &SourceReader::seek, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh, &impl->reader) != MPG123_OK)
        return nullptr;
    // The whole as announced: a decoder that bounds its reads by what is stored says it; otherwise
    // the reader's size is the whole.
    if (noEnd) {
        const std::uint64_t whole = arriving && arriving->wholeBytes > 0 ? arriving->wholeBytes : impl->reader.size;
        if (mpg123_set_filesize(mh, static_cast<off_t>(whole)) != MPG123_OK)
            return nullptr;
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels <= 0) {
        qCDebug(lcMp3) << "no MP3 stream:" << mpg123_strerror(mh);
        return nullptr;
    }
    long preroll = PREROLL_FRAMES;
    long frameSamples = 576;
    bool constantRate = false;
    if (mpg123_frameinfo2 info{}; mpg123_info2(mh, &info) == MPG123_OK && info.rate > 0) {
        preroll = prerollFrames(info.version == MPG123_1_0, info.rate, info.mode == MPG123_M_MONO,
                                (info.flags & MPG123_CRC) != 0);
        mpg123_param(mh, MPG123_PREFRAMES, preroll, 0);
        frameSamples = info.version == MPG123_1_0 ? 1152 : 576;
        constantRate = info.vbr == MPG123_CBR;
    }
    // One output format for the whole stream, whatever its frames say later.
    mpg123_format_none(mh);
    if (mpg123_format(mh, rate, channels, MPG123_ENC_SIGNED_16) != MPG123_OK)
        return nullptr;
    std::unique_ptr<Mp3Decoder> decoder(new Mp3Decoder(std::move(impl)));
    decoder->_rate = static_cast<int>(rate);
    decoder->_channels = channels;
    if (arriving)
        decoder->_impl->arriving = *arriving;
    // A seek in a recording still arriving may have to wait: its cuts are decoded and dropped.
    decoder->_seekCost = constantRate && !arriving ? std::int64_t{preroll + 1} * frameSamples : 0;
    return decoder;
}

bool Mp3Decoder::scan() {
    mpg123_handle* mh = _impl->handle.get();
    if (mpg123_scan(mh) != MPG123_OK)
        return false;
    return lengthSamples() > 0;
}

void Mp3Decoder::adoptIndex(const Mp3Decoder& scanned) {
    off_t* offsets = nullptr;
    off_t step = 0;
    size_t fill = 0;
    if (mpg123_index(scanned._impl->handle.get(), &offsets, &step, &fill) == MPG123_OK && fill > 0)
        mpg123_set_index(_impl->handle.get(), offsets, step, fill);
}

Mp3Decoder::Index Mp3Decoder::index() const {
    off_t* offsets = nullptr;
    off_t step = 0;
    size_t fill = 0;
    Index index;
    if (mpg123_index(_impl->handle.get(), &offsets, &step, &fill) == MPG123_OK && fill > 0) {
        index.step = static_cast<std::int64_t>(step);
        index.offsets.assign(offsets, offsets + fill);
    }
    return index;
}

bool Mp3Decoder::setIndex(const Index& index) {
    if (index.step <= 0 || index.offsets.empty())
        return false;
    // Offsets past the bytes would send a seek nowhere: such an index is not ours.
    for (const std::int64_t offset : index.offsets)
        if (offset < 0 || static_cast<std::uint64_t>(offset) >= _impl->reader.size)
            return false;
    std::vector<off_t> offsets(index.offsets.begin(), index.offsets.end());
    return mpg123_set_index(_impl->handle.get(), offsets.data(), static_cast<off_t>(index.step), offsets.size()) ==
           MPG123_OK;
}

std::int64_t Mp3Decoder::lengthSamples() const {
    const off_t n = mpg123_length(_impl->handle.get());
    return n < 0 ? 0 : static_cast<std::int64_t>(n);
}

bool Mp3Decoder::nextFrameStored() const {
    if (!_impl->arriving)
        return true;
    const std::uint64_t stored = _impl->arriving->stored();
    return stored == UNBOUNDED || _impl->reader.at + EDGE_MARGIN <= stored;
}

bool Mp3Decoder::seekSample(std::int64_t sample) {
    if (_impl->arriving) {
        _heldSeek = std::max<std::int64_t>(0, sample);
        _ended = false;
        _waiting = !settleSeek();
        return true;
    }
    const off_t at = mpg123_seek(_impl->handle.get(), static_cast<off_t>(std::max<std::int64_t>(0, sample)), SEEK_SET);
    if (at < 0)
        return false;
    _ended = false;
    return true;
}

bool Mp3Decoder::settleSeek() {
    if (_heldSeek < 0)
        return true;
    const Arriving& arriving = *_impl->arriving;
    const std::uint64_t stored = arriving.stored();
    if (stored != UNBOUNDED) {
        // A seek reads the frames before its place: all of them must be stored.
        const double share = arriving.lengthSamples > 0 ? static_cast<double>(_heldSeek) /
                                                              static_cast<double>(arriving.lengthSamples)
                                                        : 1.0;
        const double place = (share + SEEK_SLACK) * static_cast<double>(arriving.wholeBytes);
        if (place + static_cast<double>(EDGE_MARGIN) > static_cast<double>(stored))
            return false;
    }
    if (mpg123_seek(_impl->handle.get(), static_cast<off_t>(_heldSeek), SEEK_SET) < 0) {
        // The estimate fell short of a VBR stream's place: the seek is tried again as more arrives.
        if (stored != UNBOUNDED)
            return false;
        _ended = true;
    }
    _heldSeek = -1;
    return true;
}

std::size_t Mp3Decoder::read(char* out, std::size_t max) {
    const std::size_t frameBytes = static_cast<std::size_t>(_channels) * 2;
    max -= max % frameBytes;
    std::size_t total = 0;
    _waiting = false;
    if (_impl->arriving && !settleSeek()) {
        _waiting = true;
        return 0;
    }
    // A recording still arriving is decoded a frame at a time, each only once its bytes are stored.
    const std::size_t step = _impl->arriving ? 1152 * frameBytes : max;
    while (!_ended && total < max) {
        if (!nextFrameStored()) {
            _waiting = true;
            break;
        }
        size_t done = 0;
        const int rc = mpg123_read(_impl->handle.get(), reinterpret_cast<unsigned char*>(out + total),
                                   std::min(step, max - total), &done);
        total += done;
        if (rc == MPG123_DONE) {
            _ended = true;
        } else if (rc == MPG123_NEW_FORMAT || rc == MPG123_OK) {
            if (done == 0 && rc == MPG123_OK)
                _ended = true; // nothing more will come
        } else if (rc != MPG123_NEED_MORE) {
            qCDebug(lcMp3) << "stream ends on an error:" << mpg123_strerror(_impl->handle.get());
            _ended = true;
        } else if (done == 0) {
            _ended = true; // the bytes ran out in the middle of a frame
        }
    }
    return total;
}

} // namespace varelta
