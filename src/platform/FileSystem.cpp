/*
 * Wraps Qt's file calls behind static functions, with two overrides kept for the whole process:
 * the documents folder and the space probe. Both are consulted first on each call, and the real
 * system answers when they are empty. Copying goes through a temporary neighbour of the target, so
 * the target name appears only once the content is complete.
 */
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QStorageInfo>

Q_LOGGING_CATEGORY(lcFiles, "varelta.files")

namespace varelta {

namespace {
QString g_documents;
FileSystem::SpaceProbe g_probe;
} // namespace

QString FileSystem::documentsFolder() {
    if (!g_documents.isEmpty())
        return g_documents;
    // The system may name no documents folder; the home folder then serves.
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        docs = QDir::homePath();
    return docs;
}

void FileSystem::setDocumentsFolder(const QString& folder) {
    // Empty must stay empty to clear the override: QDir would turn it into the current folder.
    g_documents = folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath());
}

QString FileSystem::packagePath(const QString& relative) {
    return ":/" + relative;
}

std::optional<QStringList> FileSystem::listFolder(const QString& folder) {
    QFileInfo info(folder);
    // An empty result means the folder cannot be listed, which callers can tell from an existing
    // folder with no entries.
    if (!info.exists() || !info.isDir() || !info.isReadable())
        return std::nullopt;
    QDir dir(folder);
    return dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDir::Unsorted);
}

FileSystem::Space FileSystem::space(const QString& path) {
    if (g_probe)
        if (auto s = g_probe(path))
            return *s;
    QString p = QDir::cleanPath(QDir(path).absolutePath());
    // Climbs to the nearest existing parent: for /a/b/c with only /a present it stops at /a. A
    // root is its own parent, which ends the loop when nothing exists.
    while (!QFileInfo::exists(p)) {
        const QString up = QFileInfo(p).path();
        if (up == p)
            break;
        p = up;
    }
    QStorageInfo storage(p);
    if (!storage.isValid() || !storage.isReady())
        return {};
    return {storage.bytesTotal(), storage.bytesAvailable()};
}

void FileSystem::setSpaceProbe(SpaceProbe probe) {
    g_probe = std::move(probe);
}

FileSystem::CopyResult FileSystem::copyNoOverwrite(const QString& source, const QString& target) {
    if (QFileInfo::exists(target))
        return CopyResult::TargetExists;
    if (!QFileInfo::exists(source))
        return CopyResult::SourceMissing;
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) {
        qCWarning(lcFiles) << "cannot create" << folder;
        return CopyResult::Failed;
    }
    // Written under a temporary name and renamed, which refuses an existing target. The new file
    // gets the permissions the user's umask gives, never the source's and never more.
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part); // left by a copy that was cut off
    QFile in(source);
    QFile out(part);
    bool ok = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    QByteArray chunk;
    while (ok && !in.atEnd()) {
        chunk = in.read(1 << 20);
        // An empty read before the end is an error, and a short write fails the copy too. A source
        // of zero bytes skips the loop and gives an empty copy.
        ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
    }
    // Buffered bytes can still fail to reach the file, so success is settled only after the flush.
    ok = ok && out.flush();
    out.close();
    if (!ok || !QFile::rename(part, target)) {
        qCWarning(lcFiles) << "cannot copy" << source << "to" << target << out.errorString();
        QFile::remove(part);
        // The target may have appeared since the first check; the rename then refuses and this is
        // reported as an existing target.
        return QFileInfo::exists(target) ? CopyResult::TargetExists : CopyResult::Failed;
    }
    return CopyResult::Copied;
}

QString FileSystem::nativePath(const QString& path) {
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
}

} // namespace varelta
