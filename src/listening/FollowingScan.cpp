#include "listening/FollowingScan.h"

#include "data/SQLManager.h"
#include "dataobj/entities/RecordingStore.h"
#include "platform/audio/Mp3Decoder.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstring>
#include <vector>

Q_LOGGING_CATEGORY(lcFollowingScan, "varelta.downloader.scan")

namespace varelta {

namespace {

// Bytes behind the scan's position kept all the same: the decoder looks back a little while it
// finds its way through a frame.
constexpr std::int64_t KEPT_BEHIND = std::int64_t{1} << 20;

} // namespace

// What the decoder reads: the announced whole, as it is committed.
class FollowingScan::Reader : public data::ByteReader {
public:
    explicit Reader(FollowingScan& scan) : _scan(scan) {}
    std::uint64_t size() const override { return static_cast<std::uint64_t>(_scan._total); }
    std::size_t readAt(std::uint64_t offset, std::byte* out, std::size_t count) override {
        return _scan.read(offset, out, count);
    }

private:
    FollowingScan& _scan;
};

struct FollowingScan::Store {
    std::unique_ptr<data::SQLManager> sql;
    std::unique_ptr<data::ByteReader> reader;
};

FollowingScan::FollowingScan(std::string path, std::string uid, std::int64_t total, std::int64_t stored)
    : _path(std::move(path)), _uid(std::move(uid)), _total(total), _committed(stored),
      _store(std::make_unique<Store>()) {
    _thread = std::thread([this] { run(); });
}

FollowingScan::~FollowingScan() {
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _changed.notify_all();
    _thread.join();
}

void FollowingScan::take(std::int64_t offset, const data::Blob& piece) {
    {
        std::lock_guard lock(_mutex);
        if (_broken || piece.empty())
            return;
        if (offset != _committed) {
            _broken = true;
        } else {
            _held.push_back({offset, piece});
            _heldBytes += piece.size();
            _committed += static_cast<std::int64_t>(piece.size());
            // A scan far behind reads the oldest from the store instead.
            while (_heldBytes > MOST_HELD_BYTES && _held.size() > 1) {
                _heldBytes -= _held.front().bytes.size();
                _held.pop_front();
            }
        }
    }
    _changed.notify_all();
}

std::optional<Mp3Sound::Scan> FollowingScan::finish(std::int64_t stored) {
    std::unique_lock lock(_mutex);
    _end = stored;
    _changed.notify_all();
    _changed.wait(lock, [this] { return _done; });
    if (_broken || stored != _committed)
        return std::nullopt;
    return _result;
}

void FollowingScan::run() {
    std::optional<Mp3Sound::Scan> result;
    const std::unique_ptr<Mp3Decoder> decoder = Mp3Decoder::openArriving(
        [this]() -> std::unique_ptr<data::ByteReader> { return std::make_unique<Reader>(*this); });
    if (decoder && decoder->scan())
        result = Mp3Sound::Scan{decoder->lengthSamples(), decoder->index()};
    // Its connection closes on this thread, which opened it.
    _store.reset();
    std::lock_guard lock(_mutex);
    // A scan cut short by a stop is none. One that ended before finish() read the whole announced
    // length: finish() still compares what is stored.
    if (_stop)
        result.reset();
    _result = std::move(result);
    _done = true;
    _changed.notify_all();
}

std::size_t FollowingScan::read(std::uint64_t offset, std::byte* out, std::size_t count) {
    const auto from = static_cast<std::int64_t>(offset);
    const std::int64_t wanted = std::min<std::int64_t>(from + static_cast<std::int64_t>(count), _total);
    // Only the scan's thread reads: the list keeps its room from one small read to the next.
    std::vector<Held>& pieces = _reading;
    pieces.clear();
    std::int64_t until = 0;
    {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [&] { return _stop || _broken || _end >= 0 || _committed >= wanted; });
        if (_stop || _broken)
            return 0;
        const std::int64_t available = _end >= 0 ? std::min(_end, _committed) : _committed;
        until = std::min(wanted, available);
        if (until <= from)
            return 0;
        // What the scan has left behind goes.
        while (!_held.empty() &&
               _held.front().offset + std::int64_t(_held.front().bytes.size()) < from - KEPT_BEHIND) {
            _heldBytes -= _held.front().bytes.size();
            _held.pop_front();
        }
        for (const Held& held : _held)
            if (held.offset < until && held.offset + std::int64_t(held.bytes.size()) > from)
                pieces.push_back(held);
    }
    // Copied outside the lock: the blocks never change.
    std::int64_t at = from;
    for (const Held& held : pieces) {
        if (held.offset > at) {
            // Before the held pieces: stored before this scan began, or let go.
            const std::size_t n =
                readStored(std::uint64_t(at), out + (at - from), std::size_t(held.offset - at));
            if (n != std::size_t(held.offset - at)) {
                pieces.clear();
                return std::size_t(at - from) + n;
            }
            at = held.offset;
        }
        const std::int64_t end = std::min(until, held.offset + std::int64_t(held.bytes.size()));
        std::memcpy(out + (at - from), held.bytes.data() + (at - held.offset), std::size_t(end - at));
        at = end;
    }
    pieces.clear();
    if (at < until)
        at += std::int64_t(readStored(std::uint64_t(at), out + (at - from), std::size_t(until - at)));
    return std::size_t(at - from);
}

std::size_t FollowingScan::readStored(std::uint64_t offset, std::byte* out, std::size_t count) {
    try {
        if (!_store->reader || _store->reader->size() < offset + count) {
            if (!_store->sql)
                _store->sql = std::make_unique<data::SQLManager>("recording", _path, false,
                                                                 std::vector<const data::EntityClass*>{},
                                                                 data::OpenMode::ExistingOnly);
            // The pieces committed so far, newly listed.
            const data::ByteSource source = RecordingStore(*_store->sql).source(_uid);
            _store->reader = source ? source() : nullptr;
        }
        return _store->reader ? _store->reader->readAt(offset, out, count) : 0;
    } catch (const std::exception& e) {
        qCWarning(lcFollowingScan) << "reading the stored bytes for the scan failed:" << e.what();
        return 0;
    }
}

} // namespace varelta
