#pragma once

#include "data/ByteSource.h"
#include "dataobj/entities/BookmarkStore.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <optional>

namespace varelta {

// The audio around a bookmark as an MP3 file of its own, cut from the recording's bytes on frame
// boundaries without decoding or encoding again. A Layer III frame may keep part of its data in
// the frames before it (the bit reservoir): the clip starts with those frames too, silenced (their
// side information zeroed but for where their data begins, so they sound nothing), then the frames
// before the span whose sound the span's first frame overlaps and filters (one in MPEG 1, two in
// MPEG 2); from the span's first frame on, a decoder gives the recording's own samples. An ID3v2 title names
// the item and the place.
class ClipCutter {
    Q_DECLARE_TR_FUNCTIONS(ClipCutter)

public:
    // The span around the bookmark, by default; both can be changed for each clip.
    static constexpr std::int64_t BEFORE_MS = 10000;
    static constexpr std::int64_t AFTER_MS = 20000;

    struct Clip {
        QByteArray bytes;
        // The recording's sample (as the program counts them) that the clip's first decoded sample
        // stands for; negative when the clip starts in the decoder's delay.
        std::int64_t firstSample = 0;
        // The clip's own decoded sample from which it sounds as the recording does.
        std::int64_t exactFrom = 0;
        // The recording's samples the clip holds, [from, to).
        std::int64_t fromSample = 0;
        std::int64_t toSample = 0;
        int sampleRate = 0;
        int frames = 0; // audio frames in the clip, the silenced ones included
        int silenced = 0;
    };

    // Cuts from `beforeMs` before `sample` to `afterMs` after it (clamped to the recording). None,
    // with the reason in `error`, when the bytes hold no MP3 stream.
    static std::optional<Clip> cut(data::ByteReader& reader, std::int64_t sample, std::int64_t beforeMs,
                                   std::int64_t afterMs, const QString& title, QString* error = nullptr);
    // Cuts the bookmark's clip from its item's stored recording and writes it to `path` whole or
    // not at all. Empty when written, else the message for the user.
    static QString save(const BookmarkStore::Bookmark& bookmark, const QString& path,
                        std::int64_t beforeMs = BEFORE_MS, std::int64_t afterMs = AFTER_MS);

    // "<item> at h:mm:ss", the clip's title.
    static QString titleOf(const BookmarkStore::Bookmark& bookmark);
    // A file name for the clip, without characters file systems refuse.
    static QString fileNameOf(const BookmarkStore::Bookmark& bookmark);
    // An ID3v2.4 tag holding one UTF-8 title (TIT2).
    static QByteArray titleTag(const QString& title);
};

} // namespace varelta
