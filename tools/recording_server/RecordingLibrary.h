#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

namespace varelta::recordings {

// One recording the server offers: the audio frames of a sample, repeated. The bytes are never laid
// out whole: `tile` holds the frames repeated a little over a megabyte, so any stretch of the body up
// to that size is one contiguous piece of it.
struct Recording {
    QString id;
    std::shared_ptr<const QByteArray> tile;
    qint64 blockSize = 0; // bytes of the frames repeated
    qint64 length = 0;    // bytes of the whole recording
    double seconds = 0.0;
    QByteArray etag;      // quoted, strong

    // The body's bytes from `offset` on, contiguous for at most `*count` bytes (set on return).
    const char* at(qint64 offset, qint64* count) const;
    // The whole body, laid out (for tests and tools that compare).
    QByteArray bytes() const;
};

// The recordings of every catalogue item that has a download id, made from the samples: an item's
// own sample when it has one, else one of its type. Each lasts between 20 seconds and about 15
// minutes, depending on its number and part, unless every recording is given one size.
class RecordingLibrary {
public:
    // Throws std::runtime_error naming the file when the catalogue or the samples cannot be used.
    static RecordingLibrary fromCatalogue(const QString& catalogueFile, const QString& samplesFolder,
                                          qint64 fixedBytes = 0);

    const Recording* find(const QString& id) const;
    int size() const { return static_cast<int>(_recordings.size()); }
    QStringList ids() const { return _order; }

private:
    QHash<QString, Recording> _recordings;
    QStringList _order;
};

} // namespace varelta::recordings
