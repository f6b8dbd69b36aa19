#include "listening/BookmarkExporter.h"

#include "listening/BookmarkKeeper.h"

#include <QDir>
#include <QSaveFile>

namespace varelta {

namespace {

QString csvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A heading's text on one line.
QString oneLine(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

QString BookmarkExporter::itemLabel(const BookmarkStore::Bookmark& bookmark) {
    const QString name = QString::fromStdString(bookmark.itemName);
    const QString title = QString::fromStdString(bookmark.itemTitle);
    if (name.isEmpty())
        return title.isEmpty() ? QString::fromStdString(bookmark.uid) : title;
    return title.isEmpty() ? name : name + QStringLiteral(" – ") + title;
}

QByteArray BookmarkExporter::markdown(const std::vector<BookmarkStore::Bookmark>& bookmarks) {
    QString out = QStringLiteral("# ") + tr("Bookmarks") + QLatin1Char('\n');
    const BookmarkStore::Bookmark* previous = nullptr;
    for (const auto& b : bookmarks) {
        if (!previous || previous->uid != b.uid)
            out += QStringLiteral("\n## ") + oneLine(itemLabel(b)) + QStringLiteral("\n\n");
        previous = &b;
        out += QStringLiteral("- **") + BookmarkKeeper::formatTime(b.positionMs()) + QStringLiteral("**");
        QString note = QString::fromStdString(b.note);
        note.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (!note.isEmpty()) {
            // The note's further lines stay inside its list item.
            note.replace(QLatin1Char('\n'), QStringLiteral("\n  "));
            out += QLatin1Char(' ') + note;
        }
        out += QLatin1Char('\n');
    }
    return out.toUtf8();
}

QByteArray BookmarkExporter::csv(const std::vector<BookmarkStore::Bookmark>& bookmarks) {
    QString out = csvField(tr("Item")) + QLatin1Char(',') + csvField(tr("Time")) + QLatin1Char(',') +
                  csvField(tr("Note")) + QStringLiteral("\r\n");
    for (const auto& b : bookmarks)
        out += csvField(itemLabel(b)) + QLatin1Char(',') + BookmarkKeeper::formatTime(b.positionMs()) +
               QLatin1Char(',') + csvField(QString::fromStdString(b.note)) + QStringLiteral("\r\n");
    return out.toUtf8();
}

QByteArray BookmarkExporter::render(Format format, const std::vector<BookmarkStore::Bookmark>& bookmarks) {
    return format == Format::Csv ? csv(bookmarks) : markdown(bookmarks);
}

BookmarkExporter::Format BookmarkExporter::formatOf(const QString& path) {
    return path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ? Format::Csv : Format::Markdown;
}

QString BookmarkExporter::write(const QString& path, Format format,
                                const std::vector<BookmarkStore::Bookmark>& bookmarks) {
    QSaveFile file(path);
    const QByteArray bytes = render(format, bookmarks);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return tr("The bookmarks could not be written to\r%1\r\r%2")
            .arg(QDir::toNativeSeparators(path), file.errorString());
    return {};
}

} // namespace varelta
