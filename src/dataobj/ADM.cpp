#include "dataobj/ADM.h"

#include "data/Constraints.h"
#include "data/SQLQuery.h"
#include "dataobj/entities/CatalogueClasses.h"
#include "platform/FileSystem.h"
#include "platform/LaunchOptions.h"
#include "ui/file/SDCard.h"

#include <QDir>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QUrl>

Q_LOGGING_CATEGORY(lcAdm, "varelta.adm")

namespace varelta {

namespace {

std::unique_ptr<ADM>& theInstance() {
    static std::unique_ptr<ADM> instance;
    return instance;
}

using Names = std::vector<std::string>;

QString details(const data::DbError& error) {
    return QString::fromStdString(error.details());
}

} // namespace

ADM& ADM::instance() {
    return instance(Setup{});
}

ADM& ADM::instance(const Setup& setup) {
    auto& slot = theInstance();
    if (!slot)
        slot.reset(new ADM(setup));
    return *slot;
}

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
    if (working) {
        const QString shipped =
            setup.shippedFile.value_or(FileSystem::packagePath(QString::fromLatin1(SHIPPED_DB)));
        FileSystem::copyNoOverwrite(shipped, *working);
    }

    // 2. Without a working location the data manager falls back to the documents folder.
    data::SQLManager::setStorageFolders(
        QDir::toNativeSeparators(FileSystem::documentsFolder()).toStdString(),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString());
    std::optional<std::string> dataPath;
    if (working)
        dataPath = working->toStdString();
    _dm = data::DataManager::instance(DB_PATH, dataPath, true, catalogueClasses());
    _databasePath = QString::fromStdString(_dm->SQLMan().path());

    // 3. A new, empty file gets the tables.
    data::SQLManager& sql = _dm->SQLMan();
    if (sql.wasNew()) {
        try {
            for (const auto* cls : tableCreationOrder())
                sql.createTable(*cls);
        } catch (const data::DbError& e) {
            qCWarning(lcAdm) << "creating the tables failed:" << e.what();
        }
    }
    checkDatabase();
}

void ADM::checkDatabase() {
    const QString where = QDir::toNativeSeparators(_databasePath);
    auto result = _dm->executeSQL("SELECT name FROM sqlite_master WHERE type = 'table'");
    if (result.hadError) {
        _startupError =
            QStringLiteral("The database could not be opened:\r%1\r\r%2\r\rNothing can be listed, played "
                           "or saved until it is repaired or removed.")
                .arg(where, details(*result.sqlError));
    } else {
        QStringList missing;
        for (const auto* cls : tableCreationOrder()) {
            bool present = false;
            for (const auto& row : result.sqlResult->rows)
                present = present || row->get("name").toString() == cls->TABLE_NAME;
            if (!present)
                missing << QString::fromStdString(cls->TABLE_NAME);
        }
        if (!missing.isEmpty())
            _startupError =
                QStringLiteral("The database\r%1\ris not a catalogue of this program: it lacks the "
                               "table(s) %2.\r\rNothing can be listed, played or saved until it is "
                               "removed.")
                    .arg(where, missing.join(QStringLiteral(", ")));
    }
    if (!_startupError.isEmpty())
        qCWarning(lcAdm).noquote() << QString(_startupError).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

void ADM::getList(const data::EntityClass& cls, const std::string& sort, const data::Responder& responder,
                  const std::vector<data::EntityPtr>& parents) {
    data::CriteriaQuery query = _dm->getCriteriaQuery(cls);
    if (!sort.empty()) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = sort.find(',', start);
            query.addSortField({.name = sort.substr(start, comma - start), .caseInsensitive = true});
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
                if (parent && &parent->getClass() == &referenced) {
                    restrictions->add(
                        std::make_shared<data::EqConstraint>(field.property, data::Value(parent)));
                    break;
                }
            }
        }
    }
    if (restrictions->length() > 0)
        query.setConstraint(restrictions);
    query.execute(&responder);
}

void ADM::executeSQL(const std::string& sql, const data::Responder& responder) {
    data::SQLQuery(sql).execute(&responder);
}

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

std::shared_ptr<EmpDetail> ADM::getEmpDetail(const std::string& empThreeUid) {
    return lookup<EmpDetail>("et_id", empThreeUid);
}

template <class T> std::shared_ptr<T> ADM::lookup(const char* column, const std::string& value) {
    // The table and column are ours; the looked-up value is bound, never part of the text.
    const data::EntityClass& cls = T::entityClass();
    const auto result = _dm->executeSQL("SELECT * FROM " + cls.TABLE_NAME + " WHERE " + column + " = :value",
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

data::EntityPtr ADM::populateEntity(const data::EntityPtr& entity,
                                    const std::vector<data::FieldInfo>& fieldInfo, const data::Record& row) {
    entity->setUid(row.get("uid").toString());
    for (const auto& field : fieldInfo)
        entity->set(field.property, row.get(field.property));
    return _dm->EntMan().attach(entity);
}

bool ADM::swapSequences(const PlayItem& first, const PlayItem& second) {
    if (_dm->executeSQL("BEGIN IMMEDIATE").hadError)
        return false;
    const std::string setSeq = "UPDATE playItem SET seq = :seq WHERE uid = :uid";
    const bool done = !_dm->executeSQL(setSeq, Names{":seq", ":uid"}, {-1, second.uid()}).hadError &&
                      !_dm->executeSQL(setSeq, Names{":seq", ":uid"}, {second.seq(), first.uid()}).hadError &&
                      !_dm->executeSQL(setSeq, Names{":seq", ":uid"}, {first.seq(), second.uid()}).hadError;
    if (done && !_dm->executeSQL("COMMIT").hadError)
        return true;
    _dm->executeSQL("ROLLBACK");
    return false;
}

bool ADM::resetEmpThree(const EmpThree& item) {
    return !_dm->executeSQL("UPDATE empThree SET hasFile = 0 WHERE uid = :uid", Names{":uid"}, {item.uid()})
                .hadError;
}

QString ADM::downloadHost() {
    const QString given = LaunchOptions::downloadHost();
    if (!given.isEmpty())
        return given;
    if (const auto stored = getParamValue(DOWNLOAD_HOST)) {
        QString host = QString::fromStdString(*stored).trimmed();
        if (!host.contains(QStringLiteral("://")))
            host.prepend(QStringLiteral("https://"));
        while (host.endsWith(QLatin1Char('/')))
            host.chop(1);
        const QString problem = LaunchOptions::checkHost(host);
        if (problem.isEmpty())
            return host;
        qCWarning(lcAdm) << "the stored download host is unusable:" << problem;
    }
    return QString::fromLatin1(DEFAULT_DOWNLOAD_HOST);
}

QString ADM::downloadUrl(const std::string& downloadId) {
    return downloadHost() + QLatin1String(DOWNLOAD_PATH) +
           QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(downloadId)));
}

QString ADM::probeAddress() {
    if (const auto stored = getParamValue(PROBE_ADDRESS)) {
        const QString text = QString::fromStdString(*stored).trimmed();
        const QUrl url(text, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
            return text;
        if (!text.isEmpty())
            qCWarning(lcAdm) << "the stored probe address is unusable:" << text;
    }
    return downloadHost();
}

} // namespace varelta
