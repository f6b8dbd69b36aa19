/*
 * Serves a block in memory through the reader interface: the source holds the block and hands it
 * to each reader it makes.
 */
#include "data/ByteSource.h"

#include <algorithm>
#include <cstring>

namespace varelta::data {

namespace {

class BlobReader : public ByteReader {
public:
    explicit BlobReader(Blob bytes) : _bytes(std::move(bytes)) {}
    std::uint64_t size() const override { return _bytes.size(); }
    std::size_t readAt(std::uint64_t offset, std::byte* out, std::size_t count) override {
        // This check also keeps the subtraction below from wrapping: of 10 bytes, offset 8 with
        // count 4 gives 2.
        if (offset >= _bytes.size())
            return 0;
        const std::size_t n = std::min<std::uint64_t>(count, _bytes.size() - offset);
        std::memcpy(out, _bytes.data() + offset, n);
        return n;
    }

private:
    Blob _bytes;
};

} // namespace

ByteSource blobSource(Blob bytes) {
    if (bytes.empty())
        return {};
    return [bytes = std::move(bytes)] { return std::make_unique<BlobReader>(bytes); };
}

} // namespace varelta::data
