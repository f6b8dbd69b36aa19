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
    _data = reinterpret_cast<const std::byte*>(owner->data());
    _size = owner->size();
    _owner = std::move(owner);
}

Blob Blob::copyOf(const void* data, std::size_t size) {
    std::vector<std::byte> bytes(size);
    if (size)
        std::memcpy(bytes.data(), data, size);
    return Blob(std::move(bytes));
}

} // namespace varelta::data
