#include "dataobj/ADM.h"

#include "data/Constraints.h"
#include "data/SQLQuery.h"
#include "data/SchemaVersion.h"
#include "dataobj/TextOrder.h"
#include "dataobj/entities/CatalogueClasses.h"
#include "dataobj/entities/LibraryBackup.h"
#include "dataobj/entities/RecordingStore.h"
#include "platform/FileSystem.h"
#include "platform/LaunchOptions.h"
#include "ui/file/SDCard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QUrl>

#include <cctype>

Q_LOGGING_CATEGORY(lcAdm, "varelta.adm")

namespace varelta {

namespace {

// A function-local static is built at first use, not in an unspecified order among other files'
// globals. Resetting it leaves an empty slot that the next instance() call fills again.
std::unique_ptr<ADM>& theInstance() {
    static std::unique_ptr<ADM> instance;
    return instance;
}

using Names = std::vector<std::string>;

QString details(const data::DbError& error) {
    return QString::fromStdString(error.details());
}

// The error id carries the engine's result code on top of OTHER_BASE, so OTHER_BASE + 5 means busy
// and OTHER_BASE + 6 locked.
bool isLocked(const data::DbError& error) {
    const int code = error.errorId() - data::DbError::OTHER_BASE;
    return code == 5 /* SQLITE_BUSY */ || code == 6 /* SQLITE_LOCKED */;
}

// A property the class does not declare counts as text.
bool isNumberProperty(const data::EntityClass& cls, const std::string& property) {
    for (const auto& field : cls.FIELD_INFO)
        if (field.property == property) {
            std::string type = field.dataType;
            // toupper is undefined for negative values, which a plain char can hold, hence the
            // cast to unsigned char first.
            for (char& c : type)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // INT may stand anywhere, so INTEGER and BIGINT both count; the other type names must
            // match whole.
            return type.find("INT") != std::string::npos || type == "NUMERIC" || type == "REAL" ||
                   type == "DOUBLE" || type == "FLOAT";
        }
    return false;
}

QString inUseMessage(const QString& where) {
    return QCoreApplication::translate("varelta::ADM", "The database\r%1\ris in use by another program (a second copy of this program, "
                          "or a backup tool).\r\rClose that program, then start this one again.")
        .arg(where);
}

// Counts 1024 * 1024 bytes to the megabyte, with one decimal: 1572864 bytes give "1.5".
QString megabytes(qint64 bytes) {
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

// The columns a table has, in no particular order; none when it cannot be read.
std::optional<QStringList> tableColumns(data::DataManager& dm, const std::string& table) {
    const auto result = dm.executeSQL("SELECT name FROM pragma_table_info(:t)", Names{":t"}, {table});
    if (result.hadError)
        return std::nullopt;
    QStringList names;
    for (const auto& row : result.sqlResult->rows)
        names << QString::fromStdString(row->get("name").toString());
    return names;
}

} // namespace

ADM& ADM::instance() {
    return instance(Setup{});
}

// The setup counts only in the call that creates the instance; later calls get the existing one
// and their setup is ignored.
ADM& ADM::instance(const Setup& setup) {
    auto& slot = theInstance();
    if (!slot)
        slot.reset(new ADM(setup));
    return *slot;
}

// The ADM goes first because it works through the data manager, which is let go only after nothing
// here can call it.
void ADM::releaseInstance() {
    theInstance().reset();
    data::DataManager::releaseInstance();
}

ADM::ADM(const Setup& setup) {
    // 1. Put the shipped catalogue in place unless a file is already there. A failed copy is not an
    //    error: the data manager then opens (or creates) whatever is at the location.
    std::optional<QString> working = setup.workingFile;
    if (!working) {
        const QString path = SDCard::getDataPath(QString::fromLatin1(DB_PATH));
        if (!path.isEmpty())
            working = path;
    }
    // When the program carries a catalogue that could not be put in place, no empty database may
    // take its place: it would stay for good and hide the catalogue after space is freed.
    bool setUpFailed = false;
    if (working) {
        // A restore chosen in the last session takes the working file's place before anything opens it.
        QFile note(restoreSourceNote(*working));
        QString source;
        if (note.open(QIODevice::ReadOnly))
            source = QString::fromUtf8(note.readAll()).trimmed();
        note.close();
        switch (LibraryBackup::applyPending(working->toStdString())) {
        case LibraryBackup::Applied::Restored:
            qCInfo(lcAdm) << "the library was restored from a backup";
            _restoredFrom = source;
            break;
        case LibraryBackup::Applied::OldRemoved: qCInfo(lcAdm) << "the library kept from before a restore was removed"; break;
        case LibraryBackup::Applied::Nothing: break;
        }
        // A restore that could not be put in place is tried again at the next start, with its note.
        if (!LibraryBackup::isPending(working->toStdString()))
            QFile::remove(note.fileName());
        const QString shipped =
            setup.shippedFile.value_or(FileSystem::packagePath(QString::fromLatin1(SHIPPED_DB)));
        setUpFailed = !placeCatalogue(shipped, *working);
    }

    // 2. Without a working location the data manager falls back to the documents folder.
    data::SQLManager::setStorageFolders(
        QDir::toNativeSeparators(FileSystem::documentsFolder()).toStdString(),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString());
    std::optional<std::string> dataPath;
    if (working)
        dataPath = working->toStdString();
    _dm = data::DataManager::instance(DB_PATH, dataPath, true, catalogueClasses(),
                                      setUpFailed ? data::OpenMode::ExistingOnly
                                                  : data::OpenMode::CreateMissing);
    _databasePath = QString::fromStdString(_dm->SQLMan().path());
    // Searches match letters of every script across case and accents ("ete" finds "Été"); names
    // sort as the user's language orders them.
    _dm->SQLMan().setCaseFold(&searchFold);
    _dm->SQLMan().setNameCollation(&nameOrder);

    // 3. A new, empty file gets the tables and the schema stamp.
    data::SQLManager& sql = _dm->SQLMan();
    if (sql.wasNew()) {
        try {
            createCatalogueTables(sql);
        } catch (const data::DbError& e) {
            qCWarning(lcAdm) << "creating the tables failed:" << e.what();
        }
    }
    if (_startupError.isEmpty())
        checkDatabase();
    if (!_startupError.isEmpty())
        qCWarning(lcAdm).noquote() << QString(_startupError).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

// True also covers having nothing to do: a working file is there already, or no shipped file
// exists. Only a failed placement sets _startupError and returns false, which makes the
// constructor open the database as ExistingOnly.
bool ADM::placeCatalogue(const QString& shipped, const QString& working) {
    if (QFileInfo::exists(working) || !QFileInfo::exists(shipped))
        return true;
    const QString folder = QFileInfo(working).absolutePath();
    const qint64 needed = QFileInfo(shipped).size();
    // Filling the volume to the last byte would hurt every other program on it, and fail anyway.
    const qint64 free = FileSystem::freeSpace(folder);
    // A negative figure means the free space is unknown; the copy is then tried and its result
    // decides.
    const bool room = free < 0 || free >= needed;
    if (room && FileSystem::copyNoOverwrite(shipped, working) != FileSystem::CopyResult::Failed)
        return true;
    const QString where = QDir::toNativeSeparators(folder);
    // Measured again because the copy may have run in between and space may have changed. The new
    // figure picks the message: with 52428800 bytes needed and 31457280 free, it says 50.0 MB are
    // needed and 30.0 MB are free.
    const qint64 nowFree = FileSystem::freeSpace(folder);
    if (nowFree >= 0 && nowFree < needed)
        _startupError = QCoreApplication::translate("varelta::ADM", "Not enough storage space to set up the catalogue in\r%1\r\rIt needs "
                                       "%2 MB; %3 MB are free. Free some space and start the program again.")
                            .arg(where, megabytes(needed), megabytes(nowFree));
    else
        _startupError = QCoreApplication::translate("varelta::ADM", "The catalogue could not be set up in\r%1\r\rMake sure the folder "
                                       "can be written, then start the program again.")
                            .arg(where);
    return false;
}

void ADM::checkDatabase() {
    const QString where = QDir::toNativeSeparators(_databasePath);
    auto result = _dm->executeSQL("SELECT name FROM sqlite_master WHERE type = 'table'");
    if (result.hadError) {
        if (isLocked(*result.sqlError))
            _startupError = inUseMessage(where);
        else
            _startupError =
                QCoreApplication::translate("varelta::ADM", "The database could not be opened:\r%1\r\r%2\r\rNothing can be listed, "
                               "played or saved until it is repaired or removed.")
                    .arg(where, details(*result.sqlError));
        return;
    }

    // A later release's file is refused before anything here could change it.
    int version = 0;
    try {
        version = data::SchemaVersion::read(_dm->SQLMan());
    } catch (const data::DbError& e) {
        qCWarning(lcAdm) << "reading the schema version failed:" << e.what();
    }
    if (version > CATALOGUE_SCHEMA_VERSION) {
        _startupError = QCoreApplication::translate("varelta::ADM", "The database\r%1\rwas made by a newer version of this program "
                                       "(schema %2; this version knows %3).\r\rIt is left unchanged: "
                                       "update the program to use it.")
                            .arg(where)
                            .arg(version)
                            .arg(CATALOGUE_SCHEMA_VERSION);
        _dm->executeSQL("PRAGMA query_only = ON");
        return;
    }

    QStringList missingTables, missingColumns;
    for (const auto* cls : tableCreationOrder()) {
        bool present = false;
        for (const auto& row : result.sqlResult->rows)
            present = present || row->get("name").toString() == cls->TABLE_NAME;
        if (!present) {
            missingTables << QString::fromStdString(cls->TABLE_NAME);
            continue;
        }
        const auto columns = tableColumns(*_dm, cls->TABLE_NAME);
        QStringList wanted{QStringLiteral("uid"), QStringLiteral("version")};
        for (const auto& field : cls->FIELD_INFO)
            wanted << QString::fromStdString(field.fieldName);
        for (const QString& column : wanted)
            if (columns && !columns->contains(column, Qt::CaseInsensitive))
                missingColumns << QString::fromStdString(cls->TABLE_NAME) + "." + column;
    }
    if (!missingTables.isEmpty() || !missingColumns.isEmpty()) {
        const QString lacks =
            !missingTables.isEmpty()
                ? QStringLiteral("the table(s) %1").arg(missingTables.join(QStringLiteral(", ")))
                : QStringLiteral("the column(s) %1").arg(missingColumns.join(QStringLiteral(", ")));
        _startupError = QCoreApplication::translate("varelta::ADM", "The database\r%1\ris not a catalogue of this program: it lacks "
                                       "%2.\r\rNothing can be listed, played or saved until it is removed.")
                            .arg(where, lacks);
        return;
    }

    // A file with code of its own in its schema (a trigger, a view) could act on the next write.
    const std::vector<std::string> strangers = LibraryBackup::strangersIn(_databasePath.toStdString());
    if (!strangers.empty()) {
        QStringList names;
        for (const std::string& name : strangers)
            names << QString::fromStdString(name);
        _startupError = QCoreApplication::translate("varelta::ADM", "The database\r%1\ris not a catalogue of this program: it holds "
                                                    "what this program does not make (%2).\r\rNothing can be listed, played or "
                                                    "saved until it is removed.")
                            .arg(where, names.join(QStringLiteral(", ")));
        _dm->executeSQL("PRAGMA query_only = ON");
        return;
    }

    // An older file is brought up to date in one transaction; a stamped file is written the same
    // way, so this also finds a file or folder that cannot be written.
    try {
        if (version < CATALOGUE_SCHEMA_VERSION) {
            data::SchemaVersion::migrate(_dm->SQLMan(), CATALOGUE_SCHEMA_VERSION, catalogueMigrationSteps());
        } else {
            data::SchemaVersion::restamp(_dm->SQLMan());
        }
    } catch (const data::DbError& e) {
        if (isLocked(e))
            _startupError = inUseMessage(where);
        else
            _startupError = QCoreApplication::translate("varelta::ADM", "The database\r%1\rcan be read but not changed: %2\r\rSettings, "
                                           "playlists, positions and downloads will not be saved until the "
                                           "file and its folder can be written.")
                                .arg(where, details(e));
        return;
    }
    // Commits then go to a log beside the file without waiting for the disk, and the screen's
    // reads never wait for a download's writes. An old file is switched here too; a volume that
    // cannot hold the log keeps the rollback journal.
    try {
        if (!_dm->SQLMan().useWriteAheadLog())
            qCWarning(lcAdm) << "the database keeps its rollback journal: a write-ahead log cannot be used here";
    } catch (const data::DbError& e) {
        qCWarning(lcAdm) << "turning on the write-ahead log failed:" << e.what();
    }
    // Without it a removed recording's room stays in the file. A file that cannot be rebuilt now
    // (too little room for the copy) works on and tries again at the next start.
    try {
        if (ensureIncrementalVacuum(_dm->SQLMan()))
            qCInfo(lcAdm) << "the database now gives back the room of removed recordings";
        // A removal that a kill or quit cut short goes on.
        if (RecordingStore(_dm->SQLMan()).roomToGiveBack())
            giveRoomBack();
    } catch (const data::DbError& e) {
        qCWarning(lcAdm) << "turning on incremental vacuum failed:" << e.what();
    }
}

// Lists the entities of a class, sorted by the comma-separated properties in `sort`, the first one
// weighing most. Each reference field of the class is tied to the parent of the class it refers
// to; a parent that no field refers to has no effect.
void ADM::getList(const data::EntityClass& cls, const std::string& sort, const data::Responder& responder,
                  const std::vector<data::EntityPtr>& parents) {
    data::CriteriaQuery query = _dm->getCriteriaQuery(cls);
    if (!sort.empty()) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = sort.find(',', start);
            // For "seq,title" the first round takes "seq" and moves start to 4; the second finds
            // no comma, and substr cuts its huge count at the end of the text, giving "title".
            // Names are not trimmed, so no spaces may surround a comma.
            std::string name = sort.substr(start, comma - start);
            // Letter case means nothing for a number, and comparing numbers as text puts 10 before 2.
            const bool text = !isNumberProperty(cls, name);
            query.addSortField({.name = std::move(name), .caseInsensitive = text});
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    auto restrictions = std::make_shared<data::AndConstraint>();
    if (!parents.empty()) {
        for (const auto& field : cls.FIELD_INFO) {
            if (!field.references)
                continue;
            const data::EntityClass& referenced = field.references();
            for (const auto& parent : parents) {
                // Classes are compared by address, so a parent must be of exactly the referenced
                // class. Null parents are skipped.
                if (parent && &parent->getClass() == &referenced) {
                    restrictions->add(
                        std::make_shared<data::EqConstraint>(field.property, data::Value(parent)));
                    // The first parent that fits wins. A second equality on the same property
                    // would have to hold as well, and two different parents would then match no
                    // row.
                    break;
                }
            }
        }
    }
    // With no restriction collected, the query runs without a constraint and lists all entities of
    // the class.
    if (restrictions->length() > 0)
        query.setConstraint(restrictions);
    query.execute(&responder);
}

// The statement runs as written, with nothing to bind; one that needs values goes through
// _dm->executeSQL, as in swapSequences.
void ADM::executeSQL(const std::string& sql, const data::Responder& responder) {
    data::SQLQuery(sql).execute(&responder);
}

// The type is used only when the parameter is created; for an existing one just the value changes.
void ADM::setParamValue(const std::string& key, const std::string& value, const std::string& type) {
    if (auto param = getParam(key)) {
        param->setParamvalue(value);
        _dm->update(param);
        return;
    }
    auto param = std::make_shared<SysParam>();
    param->setId(key);
    param->setType(type);
    param->setParamvalue(value);
    _dm->insert(param);
}

// Empty both when there is no such parameter and when its stored value is null.
std::optional<std::string> ADM::getParamValue(const std::string& key) {
    auto param = getParam(key);
    return param ? param->paramvalue() : std::nullopt;
}

bool ADM::getBoolParamValue(const std::string& key) {
    return SysParam::isParamValTrue(getParamValue(key));
}

std::shared_ptr<SysParam> ADM::getParam(const std::string& key) {
    return lookup<SysParam>("id", key);
}

std::shared_ptr<PlayItem> ADM::getPlayItem(const std::string& uid) {
    return lookup<PlayItem>("uid", uid);
}

std::shared_ptr<EmpThree> ADM::getEmpThree(const std::string& uid) {
    return lookup<EmpThree>("uid", uid);
}

// Matches et_id against the uid of the EmpThree, not the uid of the detail itself.
std::shared_ptr<EmpDetail> ADM::getEmpDetail(const std::string& empThreeUid) {
    return lookup<EmpDetail>("et_id", empThreeUid);
}

// Null means either no matching row or a failed read; only the failure is logged. The body stands
// in this .cpp, so a call for a new T from another file would not link.
template <class T> std::shared_ptr<T> ADM::lookup(const char* column, const std::string& value) {
    // The table and column are ours; the looked-up value is bound, never part of the text.
    const data::EntityClass& cls = T::entityClass();
    // The class's own select list reads a stored recording once, straight into its block.
    const data::EntityInfo* info = _dm->getEntityMetaData(cls);
    const std::string columns = info ? data::EntityRegistry::selectListSQL(*info) : "*";
    const auto result = _dm->executeSQL("SELECT " + columns + " FROM " + cls.TABLE_NAME + " WHERE " + column +
                                            " = :value",
                                        Names{":value"}, {value});
    if (result.hadError) {
        qCWarning(lcAdm) << "reading" << cls.TABLE_NAME.c_str() << "failed:" << result.sqlError->what();
        return nullptr;
    }
    const auto row = result.resultObject();
    if (!row)
        return nullptr;
    return std::static_pointer_cast<T>(populateEntity(std::make_shared<T>(), cls.FIELD_INFO, *row));
}

// Fills the entity completely before handing it to the entity manager. Callers must use the
// pointer returned, which is the one attach gives.
data::EntityPtr ADM::populateEntity(const data::EntityPtr& entity,
                                    const std::vector<data::FieldInfo>& fieldInfo, const data::Record& row) {
    entity->setUid(row.get("uid").toString());
    // Rows are read by property name, so the select list has to name its columns that way; a name
    // the row lacks sets None.
    for (const auto& field : fieldInfo)
        entity->set(field.property, row.get(field.property));
    return _dm->EntMan().attach(entity);
}

// Swaps the two stored numbers in one transaction. The PlayItem objects are not changed, so after
// a success the caller still holds the old seq values.
bool ADM::swapSequences(const PlayItem& first, const PlayItem& second) {
    // IMMEDIATE takes the write lock at once, so a lock held elsewhere shows here and not halfway
    // through the updates.
    if (_dm->executeSQL("BEGIN IMMEDIATE").hadError)
        return false;
    const std::string setSeq = "UPDATE playItem SET seq = :seq WHERE uid = :uid";
    // The second row is parked at -1 so that the two never share a number, which a uniqueness rule
    // on seq would refuse. With seq 3 and 4: second becomes -1, first becomes 4, second becomes 3.
    // The chain stops at the first failure.
    const bool done = !_dm->executeSQL(setSeq, Names{":seq", ":uid"}, {-1, second.uid()}).hadError &&
                      !_dm->executeSQL(setSeq, Names{":seq", ":uid"}, {second.seq(), first.uid()}).hadError &&
                      !_dm->executeSQL(setSeq, Names{":seq", ":uid"}, {first.seq(), second.uid()}).hadError;
    if (done && !_dm->executeSQL("COMMIT").hadError)
        return true;
    // Also needed after a failed COMMIT, which can leave the transaction open; the next BEGIN
    // would then fail.
    _dm->executeSQL("ROLLBACK");
    return false;
}

QString ADM::dataFolder() const {
    return QFileInfo(_databasePath).absolutePath();
}

// The launch option wins over the stored setting, and that over the built-in default. A stored
// host that cannot be normalized is logged and passed over.
QString ADM::downloadHost() {
    const QString given = LaunchOptions::downloadHost();
    if (!given.isEmpty())
        return given;
    if (const auto stored = getParamValue(DOWNLOAD_HOST)) {
        QString problem;
        const QString host = LaunchOptions::normalizeHost(QString::fromStdString(*stored), &problem);
        if (!host.isEmpty())
            return host;
        qCWarning(lcAdm) << "the stored download host is unusable:" << problem;
    }
    return QString::fromLatin1(DEFAULT_DOWNLOAD_HOST);
}

// Encoding keeps the id in one piece within the address: "a b/c" becomes "a%20b%2Fc". The result
// is plain ASCII, so fromLatin1 loses nothing.
QString ADM::downloadUrl(const std::string& downloadId) {
    return downloadHost() + QLatin1String(DOWNLOAD_PATH) +
           QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(downloadId)));
}

QString ADM::probeAddress() {
    if (const auto stored = getParamValue(PROBE_ADDRESS)) {
        const QString text = QString::fromStdString(*stored).trimmed();
        const QUrl url(text, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        // A full http or https address is required: "example.org/ping" parses as a bare path
        // without a host and is refused. A good address is returned as stored, only trimmed.
        if (url.isValid() && !url.host().isEmpty() &&
            (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
            return text;
        // A blank setting falls back to the download host without a warning.
        if (!text.isEmpty())
            qCWarning(lcAdm) << "the stored probe address is unusable:" << text;
    }
    return downloadHost();
}

} // namespace varelta
