#include "listening/RecordingDigest.h"

#include <vector>

namespace varelta {

void RecordingDigest::restart(const std::string& uid) {
    _uid = uid;
    _hash.reset();
    _length = 0;
}

void RecordingDigest::take(const std::string& uid, qint64 offset, const char* bytes, qint64 count) {
    if (uid != _uid || offset != _length || _length < 0) {
        _length = -1;
        return;
    }
    _hash.addData(QByteArrayView(bytes, count));
    _length += count;
}

bool RecordingDigest::follow(const std::string& uid, qint64 stored, data::ByteReader* reader) {
    if (uid == _uid && _length == stored)
        return true;
    restart(uid);
    std::vector<std::byte> buffer(std::size_t{1} << 20);
    while (_length < stored) {
        const std::size_t want = std::size_t(qMin<qint64>(qint64(buffer.size()), stored - _length));
        const std::size_t got = reader ? reader->readAt(std::uint64_t(_length), buffer.data(), want) : 0;
        if (got != want) {
            _length = -1;
            return false;
        }
        _hash.addData(QByteArrayView(reinterpret_cast<const char*>(buffer.data()), qsizetype(got)));
        _length += qint64(got);
    }
    return true;
}

RecordingDigest::Sum RecordingDigest::sum() {
    if (_length < 0)
        return {};
    Sum sum{_length, _hash.result().toHex()};
    // The hash is finished now: what comes after is hashed again from the store.
    _length = -1;
    return sum;
}

bool RecordingDigest::matches(const Sum& sum, qint64 length, const QByteArray& sha256) {
    return !sum.sha256.isEmpty() && sum.length == length && sum.sha256 == sha256;
}

} // namespace varelta
