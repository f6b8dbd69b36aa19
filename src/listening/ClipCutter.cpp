#include "listening/ClipCutter.h"

#include "dataobj/ADM.h"
#include "listening/BookmarkExporter.h"
#include "listening/BookmarkKeeper.h"
#include "platform/audio/Mp3Frames.h"

#include <QDir>
#include <QSaveFile>

#include <algorithm>

namespace varelta {

namespace {

void putSyncsafe(QByteArray& out, std::uint32_t value) {
    for (int shift = 21; shift >= 0; shift -= 7)
        out.append(static_cast<char>((value >> shift) & 0x7F));
}

} // namespace

QByteArray ClipCutter::titleTag(const QString& title) {
    QByteArray text = title.toUtf8();
    QByteArray frame("TIT2");
    putSyncsafe(frame, static_cast<std::uint32_t>(text.size() + 1));
    frame.append('\0').append('\0');
    frame.append('\x03'); // UTF-8
    frame.append(text);
    QByteArray tag("ID3");
    tag.append('\x04').append('\0').append('\0');
    putSyncsafe(tag, static_cast<std::uint32_t>(frame.size()));
    return tag + frame;
}

std::optional<ClipCutter::Clip> ClipCutter::cut(data::ByteReader& reader, std::int64_t sample,
                                                std::int64_t beforeMs, std::int64_t afterMs,
                                                const QString& title, QString* error) {
    const auto stream = Mp3Frames::read(reader);
    if (!stream) {
        if (error)
            *error = tr("The recording holds no MP3 sound to cut a clip from.");
        return std::nullopt;
    }
    const auto& frames = stream->frames;
    const std::int64_t n = static_cast<std::int64_t>(frames.size());
    const std::int64_t spf = stream->samplesPerFrame;
    const std::int64_t delay = stream->gaplessDelay;
    const int rate = stream->sampleRate;
    // In the decoder's own count, from the first audio frame's first sample.
    const std::int64_t total = n * spf;
    const std::int64_t raw0 = std::clamp(sample - std::max<std::int64_t>(beforeMs, 0) * rate / 1000 + delay,
                                         std::int64_t{0}, total - 1);
    const std::int64_t raw1 =
        std::clamp(sample + std::max<std::int64_t>(afterMs, 0) * rate / 1000 + delay, raw0 + 1, total);
    const std::int64_t first = raw0 / spf;
    const std::int64_t end = std::min(n, (raw1 + spf - 1) / spf);
    // Sound right from `first` on needs the whole granule before it decoded from its own data (the
    // overlap of the transform) and the synthesis filter filled by right sound: one frame of two
    // granules (MPEG 1), two frames of one (MPEG 2 and 2.5).
    const bool mpeg1 = spf == 1152;
    const std::int64_t warmUp = std::max<std::int64_t>(0, first - (mpeg1 ? 1 : 2));
    std::int64_t start = warmUp;
    for (std::int64_t borrowed = 0; borrowed < frames[std::size_t(warmUp)].mainDataBegin && start > 0;)
        borrowed += frames[std::size_t(--start)].mainDataSize();

    const std::uint64_t from = frames[std::size_t(start)].offset;
    const std::uint64_t to = frames[std::size_t(end - 1)].offset + frames[std::size_t(end - 1)].size;
    QByteArray audio(static_cast<qsizetype>(to - from), '\0');
    if (reader.readAt(from, reinterpret_cast<std::byte*>(audio.data()), audio.size()) !=
        std::size_t(audio.size())) {
        if (error)
            *error = tr("The recording could not be read.");
        return std::nullopt;
    }
    // The frames that only lend their data sound nothing: their side information is zeroed but for
    // where their own data begins, which keeps the decoder's reservoir holding the bytes they lent
    // (a decoder keeps only what each frame's begin reaches back to), as far as the clip has them.
    std::uint32_t lent = 0;
    for (std::int64_t k = start; k < warmUp; ++k) {
        const auto& f = frames[std::size_t(k)];
        auto* bytes = reinterpret_cast<std::uint8_t*>(audio.data() + (f.offset - from));
        std::uint8_t* side = bytes + f.sideOffset;
        const std::uint32_t begin = std::min(f.mainDataBegin, lent);
        std::fill(side, side + f.sideSize, std::uint8_t{0});
        if (mpeg1) {
            side[0] = static_cast<std::uint8_t>(begin >> 1);
            side[1] = static_cast<std::uint8_t>((begin & 1) << 7);
        } else {
            side[0] = static_cast<std::uint8_t>(begin);
        }
        if (f.protectedByCrc) {
            const std::uint16_t crc = Mp3Frames::crcOf(bytes, f.sideOffset, f.sideSize);
            bytes[4] = static_cast<std::uint8_t>(crc >> 8);
            bytes[5] = static_cast<std::uint8_t>(crc & 0xFF);
        }
        lent += f.mainDataSize();
    }

    Clip clip;
    clip.bytes = titleTag(title) + audio;
    clip.sampleRate = rate;
    clip.firstSample = start * spf - delay;
    clip.exactFrom = (first - start) * spf;
    clip.fromSample = std::max<std::int64_t>(first * spf - delay, 0);
    clip.toSample = end * spf - delay;
    clip.frames = static_cast<int>(end - start);
    clip.silenced = static_cast<int>(warmUp - start);
    return clip;
}

QString ClipCutter::titleOf(const BookmarkStore::Bookmark& bookmark) {
    return tr("%1 at %2")
        .arg(BookmarkExporter::itemLabel(bookmark), BookmarkKeeper::formatTime(bookmark.positionMs()));
}

QString ClipCutter::fileNameOf(const BookmarkStore::Bookmark& bookmark) {
    QString name =
        BookmarkExporter::itemLabel(bookmark) + QLatin1Char(' ') +
        BookmarkKeeper::formatTime(bookmark.positionMs()).replace(QLatin1Char(':'), QLatin1Char('-'));
    for (QChar& c : name)
        if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    return name.simplified() + QStringLiteral(".mp3");
}

QString ClipCutter::save(const BookmarkStore::Bookmark& bookmark, const QString& path, std::int64_t beforeMs,
                         std::int64_t afterMs) {
    const data::ByteSource source = ADM::instance().recordingSource(bookmark.uid);
    if (!source || !ADM::instance().recordingState(bookmark.uid).complete)
        return tr("The recording of this item is not on the device: download it, then save the clip.");
    const auto reader = source();
    QString error;
    const auto clip = cut(*reader, bookmark.sample, beforeMs, afterMs, titleOf(bookmark), &error);
    if (!clip)
        return error;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(clip->bytes) != clip->bytes.size() || !file.commit())
        return tr("The clip could not be written to\r%1\r\r%2")
            .arg(QDir::toNativeSeparators(path), file.errorString());
    return {};
}

} // namespace varelta
