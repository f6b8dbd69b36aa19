#pragma once

// Recordings for test fixtures, kept the way a download keeps them: in pieces beside the item, the
// item marked downloaded in the same transaction. Header-only, like TempCatalogue.h.

#include "data/Blob.h"
#include "dataobj/ADM.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace varelta::testing {

// Stores `bytes` as the item's whole recording and marks it downloaded (no scan: the first load
// makes it).
inline void storeRecording(const std::shared_ptr<EmpThree>& item, const data::Blob& bytes) {
    ADM& adm = ADM::instance();
    ASSERT_TRUE(adm.restartRecording(item->uid(), static_cast<std::int64_t>(bytes.size()), ""));
    for (std::size_t at = 0; at < bytes.size(); at += RecordingStore::PIECE_BYTES) {
        const std::size_t n = std::min(RecordingStore::PIECE_BYTES, bytes.size() - at);
        ASSERT_TRUE(adm.appendRecording(item->uid(), data::Blob::copyOf(bytes.data() + at, n)));
    }
    ASSERT_TRUE(adm.completeRecording(item, {}));
}

inline void storeRecording(const std::shared_ptr<EmpThree>& item, const QByteArray& bytes) {
    storeRecording(item, data::Blob::copyOf(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// Every stored byte of the item's recording, read through the same source playback uses.
inline QByteArray storedRecording(const std::string& uid) {
    const data::ByteSource source = ADM::instance().recordingSource(uid);
    if (!source)
        return {};
    const auto reader = source();
    QByteArray bytes(static_cast<qsizetype>(reader->size()), '\0');
    const std::size_t n = reader->readAt(0, reinterpret_cast<std::byte*>(bytes.data()), bytes.size());
    bytes.resize(static_cast<qsizetype>(n));
    return bytes;
}

} // namespace varelta::testing
