#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace varelta::data {

// An immutable, shared byte block. Copies share the bytes, so a recording moves from the download,
// through the entity and into SQLite or the decoder without being copied. The owner keeps the bytes
// alive: a vector or string of ours, or any foreign buffer (the Qt layers adopt a QByteArray).
class Blob {
public:
    Blob() = default;
    // Takes over the bytes of a vector or string without copying them.
    explicit Blob(std::vector<std::byte> bytes);
    explicit Blob(std::string bytes);
    // Adopts bytes that `owner` keeps alive.
    Blob(std::shared_ptr<const void> owner, const std::byte* data, std::size_t size)
        : _owner(std::move(owner)), _data(data), _size(size) {}
    // Copies the given bytes once into a new block.
    static Blob copyOf(const void* data, std::size_t size);
    // A new block of `size` bytes written once by `fill` (which must write every byte), so a
    // reader can put its bytes straight into the block's own buffer. An exception from `fill`
    // passes out and drops the buffer.
    static Blob filledBy(std::size_t size, const std::function<void(std::byte* into)>& fill);

    const std::byte* data() const { return _data; }
    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    std::string_view view() const { return {reinterpret_cast<const char*>(_data), _size}; }

    // Same block (not same content): change tracking must not compare megabytes.
    bool sameBlock(const Blob& other) const { return _data == other._data && _size == other._size; }
    bool contentEquals(const Blob& other) const { return view() == other.view(); }

private:
    std::shared_ptr<const void> _owner;
    const std::byte* _data = nullptr;
    std::size_t _size = 0;
};

} // namespace varelta::data
