#include "ADMTestSupport.h"
#include "support/StoredRecordings.h"

#include "CatalogueSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace varelta;
using varelta::testing::ADMTest;

namespace {

// Callers pass a SELECT COUNT(*), whose single number is the result. The query runs on the
// database of the current ADM instance.
std::int64_t count(const std::string& sql) {
    return ADM::DMan().executeSQL(sql).count();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // QFile creates a missing file but not its missing folders, so the path is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A fatal assertion is allowed here because the function returns void. It leaves only this
    // helper; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST_F(ADMTest, FirstStartWorksOnACopyOfTheShippedCatalogue) {
    varelta::testing::AdmWarnings warnings;
    ADM& adm = startShipped();
    // Creating tables in a file that has them would fail; a clean start has nothing to report.
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join("\n").toStdString();
    EXPECT_TRUE(QFileInfo(workingFile()).isFile());
    EXPECT_EQ(QFileInfo(adm.databasePath()).canonicalFilePath(),
              QFileInfo(workingFile()).canonicalFilePath());
    EXPECT_FALSE(ADM::SMan().wasNew());
    EXPECT_TRUE(adm.startupError().isEmpty()) << adm.startupError().toStdString();

    const auto items = catalogue::readCatalogueFile(VARELTA_CATALOGUE_CSV);
    EXPECT_EQ(count("SELECT COUNT(*) FROM empThree"), static_cast<std::int64_t>(items.size()));
    EXPECT_EQ(count("SELECT COUNT(*) FROM empDetail"), static_cast<std::int64_t>(items.size()));
    EXPECT_GE(count("SELECT COUNT(*) FROM empThree WHERE hasFile = 'TRUE'"), 3);
    // The tables are the shipped ones, not new ones: nothing else was created.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 11);
    EXPECT_EQ(count("SELECT COUNT(*) FROM resumePoint"), 0);
}

TEST_F(ADMTest, SecondStartKeepsSettingsPlaylistsPositionsAndRecordings) {
    startShipped();
    // The uid is looked up by type and number, which keeps the test free of a fixed uid.
    auto sermon =
        ADM::instance().getEmpThree(ADM::DMan()
                                        .executeSQL("SELECT uid FROM empThree WHERE type = 'S' AND seq = 12")
                                        .resultObject()
                                        ->get("uid")
                                        .toString());
    ASSERT_TRUE(sermon);
    ADM::instance().setParamValue(ADM::CONTINUOUS_PLAY, "TRUE");
    ADM::instance().setParamValue(ADM::LAST_PLAYED_EMPTHREE_UID, sermon->uid());

    auto list = std::make_shared<PlayHead>();
    list->setName("Evening");
    ADM::DMan().insert(list);
    // The entry's row holds the uids of its playlist and item, so both are stored before it.
    auto entry = std::make_shared<PlayItem>();
    entry->setPlayHead(list);
    entry->setEmpThree(sermon);
    entry->setSeq(1);
    ADM::DMan().insert(entry);

    auto detail = ADM::instance().getEmpDetail(sermon->uid());
    ASSERT_TRUE(detail);
    const std::string recording("ID3 downloaded recording bytes");
    // Positions are kept as whole milliseconds and the fraction is cut: 61234.8 is read back as
    // 61234, not 61235.
    detail->setPosition(61234.8);
    ADM::DMan().update(detail);
    varelta::testing::storeRecording(sermon, data::Blob(recording));

    varelta::testing::AdmWarnings warnings;
    // From here on the objects made before the restart serve only for their uids and the expected
    // bytes; the values under test are read anew.
    ADM& again = restart();
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join("\n").toStdString();
    EXPECT_TRUE(again.startupError().isEmpty());
    EXPECT_FALSE(ADM::SMan().wasNew());
    EXPECT_EQ(again.getParamValue(ADM::CONTINUOUS_PLAY), "TRUE");
    EXPECT_EQ(again.getParamValue(ADM::LAST_PLAYED_EMPTHREE_UID), sermon->uid());
    auto storedEntry = again.getPlayItem(entry->uid());
    ASSERT_TRUE(storedEntry);
    EXPECT_EQ(storedEntry->seq(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM playHead WHERE name = 'Evening'"), 1);
    auto storedSermon = again.getEmpThree(sermon->uid());
    ASSERT_TRUE(storedSermon);
    EXPECT_TRUE(storedSermon->hasFile());
    auto storedDetail = again.getEmpDetail(sermon->uid());
    ASSERT_TRUE(storedDetail);
    EXPECT_EQ(storedDetail->position(), 61234);
    EXPECT_EQ(varelta::testing::storedRecording(sermon->uid()).toStdString(), recording);
}

TEST_F(ADMTest, WithoutShippedFileANewDatabaseGetsTheFiveEmptyTables) {
    ADM& adm = startEmpty();
    EXPECT_TRUE(ADM::SMan().wasNew());
    EXPECT_TRUE(adm.startupError().isEmpty()) << adm.startupError().toStdString();
    EXPECT_TRUE(QFileInfo(workingFile()).isFile());
    for (const data::EntityClass* cls :
         {&EmpThree::entityClass(), &EmpDetail::entityClass(), &SysParam::entityClass(),
          &PlayHead::entityClass(), &PlayItem::entityClass()}) {
        auto r = ADM::DMan().executeSQL("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = :n",
                                        std::vector<std::string>{":n"}, {cls->TABLE_NAME});
        ASSERT_TRUE(r.found()) << cls->TABLE_NAME;
        EXPECT_EQ(r.resultObject()->get("sql").toString(), data::SQLManager::createTableSQL(*cls));
        EXPECT_EQ(count("SELECT COUNT(*) FROM " + cls->TABLE_NAME), 0) << cls->TABLE_NAME;
    }
    // The five and the resume checkpoint's.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 11);
    EXPECT_EQ(count("SELECT COUNT(*) FROM resumePoint"), 0);
}

TEST_F(ADMTest, AnExistingFileIsUsedUnchangedAndGetsNoTables) {
    // A database of an earlier run, left as it is: its own content, no copy over it.
    startEmpty();
    // The mark tells the old file from a replacement: a shipped copy put over it would lose the
    // mark and fill empThree.
    ADM::instance().setParamValue("MARK", "earlier run");
    varelta::testing::AdmWarnings warnings;
    restart();
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join("\n").toStdString();
    EXPECT_FALSE(ADM::SMan().wasNew());
    EXPECT_EQ(ADM::instance().getParamValue("MARK"), "earlier run");
    EXPECT_EQ(count("SELECT COUNT(*) FROM empThree"), 0) << "the shipped catalogue must not replace the file";
}

TEST_F(ADMTest, ADatabaseThatCannotBeOpenedIsReportedAndNothingCrashes) {
    // `prepare` puts an obstacle at the working path before the start, and `expected` is a part of
    // the message that the start must then give.
    struct Case {
        const char* name;
        std::function<void(const QString& path)> prepare;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"a folder in the file's place", [](const QString& path) { QDir().mkpath(path); },
         "The database could not be opened"},
        {"a file that is no database", [](const QString& path) { writeFile(path, QByteArray(8192, 'x')); },
         "The database could not be opened"},
        {"a database of something else",
         [](const QString& path) {
             writeFile(path, QByteArray());
             // An empty file is a valid SQLite database, so a table can be created in it. `other`
             // goes out of scope with the lambda, before ADM opens the same path.
             data::SQLManager other("x", path.toStdString());
             auto s = other.createStatement("CREATE TABLE notes (t TEXT)");
             other.executeStatement(s);
         },
         "lacks the table(s) empThree, empDetail, sysParam, playHead, playItem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's instance is released first, as it could still hold a file in the
        // folder that is deleted next.
        ADM::releaseInstance();
        QDir(docs.filePath("com.orbekin.vr")).removeRecursively();
        c.prepare(workingFile());

        ADM& adm = startShipped();
        const std::string message = adm.startupError().toStdString();
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        // The message names the path in the platform's own form, with backslashes on Windows, so
        // the expected text is converted too.
        EXPECT_NE(message.find(QDir::toNativeSeparators(workingFile()).toStdString()), std::string::npos)
            << message;

        // Every operation still returns, with nothing found and failures reported as failures.
        EXPECT_EQ(adm.getParamValue(ADM::CONTINUOUS_PLAY), std::nullopt);
        EXPECT_FALSE(adm.getBoolParamValue(ADM::CONTINUOUS_PLAY));
        adm.setParamValue(ADM::CONTINUOUS_PLAY, "TRUE");
        EXPECT_EQ(adm.getEmpThree("A"), nullptr);
        EXPECT_EQ(adm.getEmpDetail("A"), nullptr);
        EXPECT_EQ(adm.getPlayItem("A"), nullptr);
        EXPECT_FALSE(adm.resetEmpThree(std::make_shared<EmpThree>()));
        PlayItem a, b;
        EXPECT_FALSE(adm.swapSequences(a, b));
        bool faulted = false;
        adm.executeSQL(
            "SELECT * FROM empThree",
            {.result = {}, .fault = [&](const data::Fault&, const data::Value&) { faulted = true; }});
        EXPECT_TRUE(faulted);
        // Reset, so that the fault of executeSQL cannot pass for one from getList.
        faulted = false;
        adm.getList(EmpThree::entityClass(), "seq,name",
                    {.result = {}, .fault = [&](const data::Fault&, const data::Value&) { faulted = true; }});
        EXPECT_TRUE(faulted) << "getList reports the failure";
        EXPECT_EQ(adm.downloadHost(), ADM::DEFAULT_DOWNLOAD_HOST);
    }
}
