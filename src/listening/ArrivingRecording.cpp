#include "listening/ArrivingRecording.h"

#include "dataobj/ADM.h"

#include <algorithm>
#include <atomic>

namespace varelta {

struct ArrivingRecording::Edge {
    std::string uid;
    std::atomic<std::uint64_t> stored{0};
    std::atomic<std::uint64_t> expected{0};
    std::atomic<bool> complete{false};
    std::atomic<std::uint64_t> held{0};

    // How far a reader may read.
    std::uint64_t limit() const {
        const std::uint64_t whole = expected.load();
        const std::uint64_t have = stored.load();
        if (complete.load() || (whole > 0 && have >= whole))
            return Mp3Decoder::UNBOUNDED;
        const std::uint64_t h = held.load();
        return h > 0 ? std::min(have, h) : have;
    }
};

namespace {

// Reads the stored pieces up to the edge; past the pieces it knew it asks the store for the new ones.
class EdgeReader : public data::ByteReader {
public:
    explicit EdgeReader(std::shared_ptr<const ArrivingRecording::Edge> edge) : _edge(std::move(edge)) {}

    std::uint64_t size() const override { return std::max(_edge->expected.load(), _edge->stored.load()); }

    std::size_t readAt(std::uint64_t offset, std::byte* out, std::size_t count) override {
        // Held back or not, a reader reads what is stored: only decoders wait for the cushion.
        const std::uint64_t whole = _edge->expected.load(), have = _edge->stored.load();
        const std::uint64_t limit = _edge->complete.load() || (whole > 0 && have >= whole) ? size() : have;
        if (offset >= limit)
            return 0;
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, limit - offset));
        if (!_pieces || offset + count > _pieces->size()) {
            // Another version stored from its start since this reader began (the edge has not
            // seen it yet) is not read on into: its bytes do not follow the old ones.
            const std::string validator = ADM::instance().recordingState(_edge->uid).validator;
            if (!_validator.empty() && validator != _validator)
                return 0;
            if (!validator.empty())
                _validator = validator;
            const data::ByteSource source = ADM::instance().recordingSource(_edge->uid);
            _pieces = source ? source() : nullptr;
            if (!_pieces)
                return 0;
        }
        return _pieces->readAt(offset, out, count);
    }

private:
    std::shared_ptr<const ArrivingRecording::Edge> _edge;
    std::unique_ptr<data::ByteReader> _pieces;
    std::string _validator; // of the version it reads
};

} // namespace

ArrivingRecording::ArrivingRecording(std::string uid, QObject* parent)
    : QObject(parent), _edge(std::make_shared<Edge>()) {
    _edge->uid = std::move(uid);
    _poll.setInterval(POLL_MS);
    connect(&_poll, &QTimer::timeout, this, &ArrivingRecording::refresh);
    refresh();
    if (!_edge->complete)
        _poll.start();
}

ArrivingRecording::~ArrivingRecording() = default;

const std::string& ArrivingRecording::uid() const {
    return _edge->uid;
}

void ArrivingRecording::refresh() {
    const RecordingStore::State state = ADM::instance().recordingState(_edge->uid);
    const auto stored = static_cast<std::uint64_t>(std::max<std::int64_t>(0, state.stored));
    const std::uint64_t before = _edge->stored.exchange(stored);
    _edge->expected = static_cast<std::uint64_t>(std::max<std::int64_t>(0, state.expected));
    // Another version may be stored from its start and already past the old edge between two
    // looks (a fast link): its new validator tells it apart from more of the same.
    const bool otherVersion =
        !_validator.empty() && !state.validator.empty() && state.validator != _validator;
    if (!state.validator.empty())
        _validator = state.validator;
    if (stored < before || otherVersion) {
        emit restarted();
        if (stored > 0)
            emit grew(static_cast<qint64>(stored));
    } else if (stored > before) {
        emit grew(static_cast<qint64>(stored));
    }
    if (state.complete && !_edge->complete.exchange(true)) {
        _poll.stop();
        emit completed();
    }
}

qint64 ArrivingRecording::storedBytes() const {
    return static_cast<qint64>(_edge->stored.load());
}

qint64 ArrivingRecording::expectedBytes() const {
    return static_cast<qint64>(_edge->expected.load());
}

bool ArrivingRecording::allStored() const {
    return _edge->limit() == Mp3Decoder::UNBOUNDED;
}

bool ArrivingRecording::isComplete() const {
    return _edge->complete;
}

double ArrivingRecording::storedShare() const {
    if (_edge->complete)
        return 1;
    const double whole = static_cast<double>(_edge->expected.load());
    return whole > 0 ? std::min(1.0, static_cast<double>(_edge->stored.load()) / whole) : 0;
}

data::ByteSource ArrivingRecording::source() const {
    std::shared_ptr<const Edge> edge = _edge;
    return [edge]() -> std::unique_ptr<data::ByteReader> { return std::make_unique<EdgeReader>(edge); };
}

Mp3Decoder::Arriving ArrivingRecording::decoding(std::int64_t lengthSamples) const {
    std::shared_ptr<const Edge> edge = _edge;
    return {[edge] { return edge->limit(); }, std::max(_edge->expected.load(), _edge->stored.load()),
            lengthSamples};
}

void ArrivingRecording::holdAt(qint64 bytes) {
    _edge->held = static_cast<std::uint64_t>(std::max<qint64>(0, bytes));
}

void ArrivingRecording::release() {
    _edge->held = 0;
}

bool ArrivingRecording::isHeld() const {
    return _edge->held.load() > 0;
}

qint64 ArrivingRecording::heldAt() const {
    return static_cast<qint64>(_edge->held.load());
}

QByteArray ArrivingRecording::head(qint64 count) const {
    QByteArray bytes(static_cast<qsizetype>(std::min(count, storedBytes())), '\0');
    const auto reader = source()();
    bytes.resize(static_cast<qsizetype>(reader->readAt(0, reinterpret_cast<std::byte*>(bytes.data()),
                                                       static_cast<std::size_t>(bytes.size()))));
    return bytes;
}

} // namespace varelta
