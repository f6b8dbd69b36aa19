#pragma once

#include "data/ByteSource.h"
#include "listening/Sha256.h"

#include <QByteArray>

#include <string>

namespace varelta {

// The SHA-256 of a recording's stored bytes from its start, taken on the writer's thread as each
// piece is stored, so the closing check compares it with the catalogue's without reading the
// recording back. After a start or a resume it reads the stored start once; a piece that does not
// follow what it has hashed (another writer's doing) makes it read the stored bytes again when next
// asked.
class RecordingDigest {
public:
    struct Sum {
        qint64 length = 0; // bytes hashed, from the start
        QByteArray sha256; // lower-case hex; empty when the stored bytes could not be read or hashed
    };

    // The recording of `uid` starts again: nothing is stored.
    void restart(const std::string& uid);
    // A piece stored at `offset` of the recording of `uid`.
    void take(const std::string& uid, qint64 offset, const char* bytes, qint64 count);
    // Makes the digest cover the `stored` bytes of `reader` (the recording of `uid` from its start),
    // reading them only when it does not already. False when they could not be read.
    bool follow(const std::string& uid, qint64 stored, data::ByteReader* reader);
    // The digest of what it covers. Bytes taken afterwards are hashed afresh from the store.
    Sum sum();

    // Whether `sum` is the recording the catalogue describes by `length` and `sha256`.
    static bool matches(const Sum& sum, qint64 length, const QByteArray& sha256);

private:
    std::string _uid;
    Sha256 _hash;
    qint64 _length = -1; // -1: it describes no stored bytes
};

} // namespace varelta
