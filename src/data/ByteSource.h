#pragma once

#include "data/Blob.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace varelta::data {

// Reads a byte sequence that need not sit in memory as a whole (a recording kept in pieces in the
// database). Each reader keeps its own position-independent cache, so two decoders of one recording
// never evict each other's bytes.
class ByteReader {
public:
    virtual ~ByteReader() = default;
    // The whole sequence's length in bytes.
    virtual std::uint64_t size() const = 0;
    // Copies up to `count` bytes from `offset` into `out`; fewer only at the end, 0 past it or when
    // the bytes can no longer be read (removed while reading).
    virtual std::size_t readAt(std::uint64_t offset, std::byte* out, std::size_t count) = 0;
};

// Makes a new reader of the same bytes on each call; empty when there are no bytes.
using ByteSource = std::function<std::unique_ptr<ByteReader>()>;

// A source over a block already in memory; the readers share the block.
ByteSource blobSource(Blob bytes);

} // namespace varelta::data
