#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace varelta {

// The file-system calls the program needs, all through Qt so they work on every platform.
// Paths use "/" between their parts; nativePath() gives the form the system writes.
class FileSystem {
public:
    struct Space {
        qint64 total = -1;     // bytes; -1 when unknown
        qint64 available = -1; // bytes free for this user; -1 when unknown
    };
    using SpaceProbe = std::function<std::optional<Space>(const QString& path)>;
    enum class CopyResult { Copied, TargetExists, SourceMissing, Failed };

    // The user's documents folder, or the folder set by setDocumentsFolder (the --data-dir option
    // and tests use it so nothing touches a real home).
    static QString documentsFolder();
    static void setDocumentsFolder(const QString& folder);
    // The read-only folder of files shipped inside the program (its resources).
    static QString packagePath(const QString& relative);

    // The names in a folder, in the order the file system lists them; none when the folder does not
    // exist or cannot be read.
    static std::optional<QStringList> listFolder(const QString& folder);

    // Size and free space of the volume that holds `path` (or its nearest existing parent).
    static Space space(const QString& path);
    static qint64 freeSpace(const QString& path) { return space(path).available; }
    // Lets tests report chosen figures; a probe that returns none falls back to the real volume.
    // An empty probe restores the real one.
    static void setSpaceProbe(SpaceProbe probe);

    // Copies a file (also from the package) to `target`, creating its folder. An existing target is
    // never touched; a failed copy leaves no partial file behind. The copy is writable even when the
    // source is read-only.
    static CopyResult copyNoOverwrite(const QString& source, const QString& target);

    static QString nativePath(const QString& path);
};

} // namespace varelta
