/*
 * Builds long recordings out of short samples without storing them at full length. fromCatalogue
 * turns each sample file into a Source, then gives every item with a download id a Recording that
 * shares a Source's tile and differs in its repeat count. Reads go through Recording::at, which
 * maps an offset in the long body to a place in the tile.
 */
#include "RecordingLibrary.h"

#include "CatalogueSource.h"
#include "Mp3Frames.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <map>
#include <stdexcept>

namespace varelta::recordings {

namespace {

constexpr qint64 TILE_BYTES = 1 << 20;

struct Source {
    Mp3Frames frames;
    std::shared_ptr<const QByteArray> tile;
    QByteArray hash;
};

// The tile grows by whole blocks until it holds at least TILE_BYTES plus one block. Any start
// inside the first block then has more than TILE_BYTES behind it, which Recording::at relies on.
// The loop stops short of TILE_BYTES plus two blocks, hence the reserve.
Source makeSource(const std::string& key, const QByteArray& file) {
    Source source;
    source.frames = Mp3Frames::parse(file);
    if (source.frames.frames == 0)
        throw std::runtime_error("sample " + key + ".mp3: holds no MPEG Layer III frames");
    const QByteArray& block = source.frames.bytes;
    auto tile = std::make_shared<QByteArray>();
    tile->reserve(TILE_BYTES + 2 * block.size());
    while (tile->size() < TILE_BYTES + block.size())
        tile->append(block);
    source.tile = std::move(tile);
    // Only the audio frames are hashed, so editing a sample's tags leaves its ETag alone.
    source.hash = QCryptographicHash::hash(block, QCryptographicHash::Sha1).toHex().left(12);
    return source;
}

// 20 s to 905 s, spread over the items so neighbours differ.
double lengthInSeconds(const catalogue::CatalogueItem& item) {
    // For seq 12, part 1: (444 + 11) % 60 is 35, and 20 + 35 * 15 gives 545 seconds.
    return 20.0 + ((item.seq * 37 + item.part * 11) % 60) * 15.0;
}

} // namespace

// The body repeats every blockSize bytes, so the remainder finds the place in the tile. With a
// block of 400000, offset 1000000 reads from 200000. The caller keeps `offset` below `length` and
// loops, as bytes() does, when it needs more than one piece.
const char* Recording::at(qint64 offset, qint64* count) const {
    const qint64 start = offset % blockSize;
    *count = qMin(length - offset, qint64(tile->size()) - start);
    return tile->constData() + start;
}

QByteArray Recording::bytes() const {
    QByteArray all;
    all.reserve(length);
    for (qint64 offset = 0; offset < length;) {
        qint64 count = 0;
        const char* p = at(offset, &count);
        all.append(p, count);
        offset += count;
    }
    return all;
}

RecordingLibrary RecordingLibrary::fromCatalogue(const QString& catalogueFile, const QString& samplesFolder,
                                                 qint64 fixedBytes) {
    const auto items = catalogue::readCatalogueFile(catalogueFile.toStdString());
    // Every sample may serve, also one whose item this catalogue lacks.
    std::map<std::string, Source> sources;
    const QDir folder(samplesFolder);
    for (const QString& name : folder.entryList({QStringLiteral("*.mp3")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.fileName().toStdString() + ": cannot be read");
        const std::string key = QFileInfo(name).completeBaseName().toStdString();
        sources.emplace(key, makeSource(key, file.readAll()));
    }
    if (sources.empty())
        throw std::runtime_error(samplesFolder.toStdString() + ": holds no sample recording");

    RecordingLibrary library;
    for (const auto& item : items) {
        if (item.download.empty())
            continue;
        auto source = sources.find(item.key());
        // Without a sample of its own the item takes the first of its type in text order, where
        // S-10-1 comes before S-2-1; failing that, the very first sample.
        for (auto it = sources.begin(); source == sources.end() && it != sources.end(); ++it)
            if (it->first.starts_with(item.type + "-"))
                source = it;
        if (source == sources.end())
            source = sources.begin();
        const Source& s = source->second;
        const qint64 block = s.frames.bytes.size();
        // A fixed size is rounded up to whole blocks: 1000000 bytes with a block of 400000 gives 3
        // repeats and 1200000 bytes. Otherwise the wanted time is rounded to the nearest repeat
        // count, at least one.
        const qint64 repeats = fixedBytes > 0 ? (fixedBytes + block - 1) / block
                                              : qMax<qint64>(1, std::llround(lengthInSeconds(item) / s.frames.seconds));
        Recording r;
        r.id = QString::fromStdString(item.download);
        r.tile = s.tile;
        r.blockSize = block;
        r.length = block * repeats;
        r.seconds = s.frames.seconds * double(repeats);
        // The repeat count is part of the tag because items sharing a sample can differ in length.
        r.etag = "\"" + s.hash + "-" + QByteArray::number(repeats) + "\"";
        if (library._recordings.contains(r.id))
            throw std::runtime_error(catalogueFile.toStdString() + ":" + std::to_string(item.line) +
                                     ": the download id " + item.download + " is used twice");
        library._order << r.id;
        library._recordings.insert(r.id, std::move(r));
    }
    return library;
}

// The pointer leads into the hash, so it holds only while this library lives unchanged.
const Recording* RecordingLibrary::find(const QString& id) const {
    auto it = _recordings.constFind(id);
    return it == _recordings.constEnd() ? nullptr : &*it;
}

} // namespace varelta::recordings
