#pragma once

// A recording whose bytes arrive as the test says, for decoders of a recording still arriving.
#include "data/ByteSource.h"
#include "platform/audio/Mp3Decoder.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

namespace varelta::testing {

// The bytes of a recording, of which the first `stored` are there; every read is checked against
// that edge, as a reader of pieces still arriving could return nothing past it.
struct Arrival {
    QByteArray bytes;
    std::atomic<std::uint64_t> stored{0};
    std::atomic<std::uint64_t> furthestRead{0};
    std::atomic<int> readsPastEdge{0};

    data::ByteSource source() {
        class Reader : public data::ByteReader {
        public:
            explicit Reader(Arrival* a) : _a(a) {}
            std::uint64_t size() const override { return static_cast<std::uint64_t>(_a->bytes.size()); }
            std::size_t readAt(std::uint64_t offset, std::byte* out, std::size_t count) override {
                const std::uint64_t edge = std::min<std::uint64_t>(_a->stored, size());
                if (offset + count > edge && offset < size() && edge < size())
                    ++_a->readsPastEdge;
                if (offset >= edge)
                    return 0;
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, edge - offset));
                std::memcpy(out, _a->bytes.constData() + offset, n);
                _a->furthestRead = std::max<std::uint64_t>(_a->furthestRead, offset + n);
                return n;
            }

        private:
            Arrival* _a;
        };
        return [this] { return std::make_unique<Reader>(this); };
    }
    Mp3Decoder::Arriving arriving(std::int64_t lengthSamples) {
        return {[this]() -> std::uint64_t {
                    return stored >= static_cast<std::uint64_t>(bytes.size()) ? Mp3Decoder::UNBOUNDED
                                                                              : stored.load();
                },
                static_cast<std::uint64_t>(bytes.size()), lengthSamples};
    }
};

} // namespace varelta::testing
