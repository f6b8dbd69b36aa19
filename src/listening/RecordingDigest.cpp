#include "listening/RecordingDigest.h"

#include <vector>

namespace varelta {

void RecordingDigest::restart(const std::string& uid) {
    _uid = uid;
    // A hash that cannot start describes nothing, so the closing check finds no sum to accept.
    _length = _hash.start() ? 0 : -1;
}

void RecordingDigest::take(const std::string& uid, qint64 offset, const char* bytes, qint64 count) {
    if (uid != _uid || offset != _length || _length < 0) {
        _length = -1;
        return;
    }
    if (!_hash.add(bytes, std::size_t(count))) {
        _length = -1;
        return;
    }
    _length += count;
}

bool RecordingDigest::follow(const std::string& uid, qint64 stored, data::ByteReader* reader) {
    if (uid == _uid && _length == stored)
        return true;
    restart(uid);
    if (_length < 0)
        return false;
    std::vector<std::byte> buffer(std::size_t{1} << 20);
    while (_length < stored) {
        const std::size_t want = std::size_t(qMin<qint64>(qint64(buffer.size()), stored - _length));
        const std::size_t got = reader ? reader->readAt(std::uint64_t(_length), buffer.data(), want) : 0;
        if (got != want) {
            _length = -1;
            return false;
        }
        if (!_hash.add(buffer.data(), got)) {
            _length = -1;
            return false;
        }
        _length += qint64(got);
    }
    return true;
}

RecordingDigest::Sum RecordingDigest::sum() {
    if (_length < 0)
        return {};
    Sum sum{_length, _hash.finish()};
    // The hash is finished now: what comes after is hashed again from the store.
    _length = -1;
    return sum.sha256.isEmpty() ? Sum{} : sum;
}

bool RecordingDigest::matches(const Sum& sum, qint64 length, const QByteArray& sha256) {
    return !sum.sha256.isEmpty() && sum.length == length && sum.sha256 == sha256;
}

} // namespace varelta
