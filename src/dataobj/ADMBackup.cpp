// ADM's backup and restore: the user's words for what LibraryBackup finds.
#include "dataobj/ADM.h"

#include "data/DbError.h"
#include "dataobj/entities/CatalogueClasses.h"
#include "dataobj/entities/LibraryBackup.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAdm)

namespace varelta {

namespace {

// The absolute form tells the user exactly which file is meant even when a relative path was
// given. Separators are the platform's own, so on Windows the text shows backslashes.
QString where(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// Binary megabytes with one decimal: 1572864 bytes become 1572864 / 1048576 = "1.5". Anything
// below about 0.05 MB shows as "0.0".
QString megabytes(qint64 bytes) {
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

QString unchanged() {
    return QCoreApplication::translate("varelta::ADM", "The library here is left unchanged.");
}

QString refusal(const LibraryBackup::Check& check, const QString& file) {
    const QString details = QString::fromStdString(check.details);
    switch (check.verdict) {
    case LibraryBackup::Verdict::Fits: return {};
    case LibraryBackup::Verdict::Missing: return QCoreApplication::translate("varelta::ADM", "The file\r%1\rcannot be found.\r\r%2").arg(file, unchanged());
    case LibraryBackup::Verdict::NotADatabase:
        return QCoreApplication::translate("varelta::ADM", "The file\r%1\ris not a library backup: it is not a database file.\r\r%2").arg(file, unchanged());
    case LibraryBackup::Verdict::Damaged:
        return QCoreApplication::translate("varelta::ADM", "The file\r%1\ris damaged and cannot be restored:\r%2\r\r%3").arg(file, details, unchanged());
    case LibraryBackup::Verdict::Newer:
        return QCoreApplication::translate("varelta::ADM", "The file\r%1\rwas made by a newer version of this program (schema %2; this version knows "
                  "%3).\r\rUpdate the program to restore it. %4")
            .arg(file)
            .arg(check.version)
            .arg(CATALOGUE_SCHEMA_VERSION)
            .arg(unchanged());
    case LibraryBackup::Verdict::Foreign: {
        QStringList tables, columns;
        for (const std::string& name : check.lacking)
            (name.find('.') == std::string::npos ? tables : columns) << QString::fromStdString(name);
        const QString lacks = !tables.isEmpty()
                                  ? QCoreApplication::translate("varelta::ADM", "the table(s) %1").arg(tables.join(QStringLiteral(", ")))
                                  : QCoreApplication::translate("varelta::ADM", "the column(s) %1").arg(columns.join(QStringLiteral(", ")));
        return QCoreApplication::translate("varelta::ADM", "The file\r%1\ris not a library of this program: it lacks %2.\r\r%3").arg(file, lacks, unchanged());
    }
    case LibraryBackup::Verdict::Strange: {
        QStringList names;
        for (const std::string& name : check.strangers)
            names << QString::fromStdString(name);
        return QCoreApplication::translate("varelta::ADM", "The file\r%1\ris not a library of this program: it holds what this program "
                                                          "does not make (%2).\r\r%3")
            .arg(file, names.join(QStringLiteral(", ")), unchanged());
    }
    case LibraryBackup::Verdict::Unreadable: break;
    }
    return QCoreApplication::translate("varelta::ADM", "The file\r%1\rcannot be read:\r%2\r\r%3").arg(file, details, unchanged());
}

// The working file and the files beside it that a restore uses: no backup may land on them.
bool isLibraryFile(const QString& target, const QString& working) {
    // Both sides are compared in Qt's absolute form with "/" separators, so a relative target
    // still matches the library's path.
    const QString path = QFileInfo(target).absoluteFilePath();
    const QString library = QFileInfo(working).absoluteFilePath();
    const std::string w = library.toStdString();
    // Each name is refused exactly and with a "-" suffix, which covers the files SQLite keeps
    // beside a database, such as "-wal" and "-journal". For a library "/d/a.db" this refuses
    // "/d/a.db" and "/d/a.db-wal" but lets "/d/a.db2" pass.
    for (const std::string& own : {w, LibraryBackup::pendingPath(w), LibraryBackup::pendingPath(w) + ".partial"})
        if (path == QString::fromStdString(own) || path.startsWith(QString::fromStdString(own) + QLatin1Char('-')))
            return true;
    return false;
}

} // namespace

// The checks run from cheap to costly: first the target's name, then the room on its volume, and
// only then the copy. Each refusal returns before anything has been written.
QString ADM::backUpLibrary(const QString& target) const {
    const QString file = where(target);
    if (isLibraryFile(target, _databasePath))
        return QCoreApplication::translate("varelta::ADM", "A backup cannot be written over the library itself.\r\rChoose another file.");
    const qint64 needed = QFileInfo(_databasePath).size();
    const qint64 free = FileSystem::freeSpace(QFileInfo(file).absolutePath());
    // A negative figure skips this check and leaves it to the copy itself to find out. Exactly
    // enough room passes, since only free < needed refuses.
    if (free >= 0 && free < needed)
        return QCoreApplication::translate("varelta::ADM", "There is not enough room for the backup in\r%1\r(%2 MB needed, %3 MB free).\r\rFree some "
                  "space, or choose another place.")
            .arg(QFileInfo(file).absolutePath(), megabytes(needed), megabytes(free));
    try {
        LibraryBackup::backUp(_databasePath.toStdString(), file.toStdString());
        qCInfo(lcAdm) << "the library was backed up";
        return {};
    } catch (const data::DbError& e) {
        qCWarning(lcAdm) << "backing up the library failed:" << e.what();
        // The room can still run out while the copy is being written, so the engine's own "full"
        // result gets the advice about space instead of the general message.
        if (e.errorId() == data::DbError::OTHER_BASE + 13 /* SQLITE_FULL */)
            return QCoreApplication::translate("varelta::ADM", "There is not enough room for the backup in\r%1\r\rFree some space, or choose another place.")
                .arg(QFileInfo(file).absolutePath());
        // Path and details go in through one arg() call, which fills both places in a single pass;
        // a "%2" inside the path therefore stays as it is.
        return QCoreApplication::translate("varelta::ADM", "The backup could not be written to\r%1\r\r%2").arg(file, QString::fromStdString(e.details()));
    }
}

// Works in two steps with confirmRestore(): this one only prepares and checks a copy, and the
// library in use stays as it is. Room is measured on the data folder's volume, not the
// candidate's, because the copy is made beside the library.
QString ADM::stageRestore(const QString& candidate) const {
    const QString file = where(candidate);
    // The size of a file that does not exist is 0, so a missing candidate passes the room check
    // and is left for stage() to judge.
    const qint64 needed = QFileInfo(candidate).size();
    const qint64 free = FileSystem::freeSpace(dataFolder());
    if (free >= 0 && free < needed)
        return QCoreApplication::translate("varelta::ADM", "There is not enough room beside the library for the restore (%1 MB needed, %2 MB "
                  "free).\r\r%3")
            .arg(megabytes(needed), megabytes(free), unchanged());
    const LibraryBackup::Check check = LibraryBackup::stage(file.toStdString(), _databasePath.toStdString());
    if (check.verdict != LibraryBackup::Verdict::Fits)
        qCWarning(lcAdm) << "a restore was refused:" << int(check.verdict) << check.details.c_str();
    return refusal(check, file);
}

bool ADM::confirmRestore(const QString& source) const {
    // Noted before the restore is marked: whenever the next start finds it marked, the note is there.
    QFile note(restoreSourceNote(_databasePath));
    if (note.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        note.write(QDir::toNativeSeparators(source).toUtf8());
        note.close();
    }
    const bool done = LibraryBackup::commitStaged(_databasePath.toStdString());
    if (!done) {
        LibraryBackup::dropStaged(_databasePath.toStdString());
        QFile::remove(note.fileName());
    }
    return done;
}

void ADM::cancelRestore() const {
    LibraryBackup::dropStaged(_databasePath.toStdString());
    if (!LibraryBackup::isPending(_databasePath.toStdString()))
        QFile::remove(restoreSourceNote(_databasePath));
}

} // namespace varelta
