/*
 * Turns bytes into a Blob by moving them into shared storage and pointing _data at it; copyOf() is
 * filledBy() with memcpy as the filler.
 */
#include "data/Blob.h"

#include <cstring>

namespace varelta::data {

Blob::Blob(std::vector<std::byte> bytes) {
    auto owner = std::make_shared<std::vector<std::byte>>(std::move(bytes));
    _data = owner->data();
    _size = owner->size();
    _owner = std::move(owner);
}

Blob::Blob(std::string bytes) {
    auto owner = std::make_shared<std::string>(std::move(bytes));
    // Taken after the move: a short string can keep its characters inside the object itself, so an
    // earlier pointer would not follow them.
    _data = reinterpret_cast<const std::byte*>(owner->data());
    _size = owner->size();
    _owner = std::move(owner);
}

Blob Blob::copyOf(const void* data, std::size_t size) {
    return filledBy(size, [&](std::byte* into) { std::memcpy(into, data, size); });
}

Blob Blob::filledBy(std::size_t size, const std::function<void(std::byte* into)>& fill) {
    // The filler is not called for size 0, so copyOf() accepts a null pointer then.
    if (size == 0)
        return Blob(std::vector<std::byte>());
    // Left uninitialised: the filler overwrites every byte, and zeroing 60 MB first costs a pass.
    std::shared_ptr<std::byte[]> bytes(new std::byte[size]);
    fill(bytes.get());
    const std::byte* start = bytes.get();
    return Blob(std::shared_ptr<const void>(std::move(bytes), start), start, size);
}

} // namespace varelta::data
