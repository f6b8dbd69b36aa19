#pragma once

#include "dataobj/entities/BookmarkStore.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <vector>

namespace varelta {

// Writes bookmarks as a text file the listener takes elsewhere: Markdown (a heading per item, a
// line per bookmark with its time and note) or CSV (RFC 4180: columns item, time, note; fields with
// a comma, quote or line break quoted, quotes doubled, lines ended by CRLF). UTF-8, no byte-order
// mark. Bookmarks are written in the order given.
class BookmarkExporter {
    Q_DECLARE_TR_FUNCTIONS(BookmarkExporter)

public:
    enum class Format { Markdown, Csv };

    static QByteArray markdown(const std::vector<BookmarkStore::Bookmark>& bookmarks);
    static QByteArray csv(const std::vector<BookmarkStore::Bookmark>& bookmarks);
    static QByteArray render(Format format, const std::vector<BookmarkStore::Bookmark>& bookmarks);
    // The format a file name asks for: CSV for ".csv", else Markdown.
    static Format formatOf(const QString& path);

    // Writes the file whole or not at all (an existing file stays as it was on a failure). Empty
    // when written, else the message for the user.
    static QString write(const QString& path, Format format,
                         const std::vector<BookmarkStore::Bookmark>& bookmarks);

    // The item's name, and its title after a dash when it has one.
    static QString itemLabel(const BookmarkStore::Bookmark& bookmark);
};

} // namespace varelta
