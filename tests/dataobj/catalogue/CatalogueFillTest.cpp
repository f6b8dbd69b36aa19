// varelta_catalogue_fill: the lengths and SHA-256 it writes into a catalogue source are those of the
// bodies the recording server serves from it.
#include "CatalogueSource.h"
#include "RecordingLibrary.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace varelta;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the tool on `source`; its exit code.
int fill(const QString& source) {
    QProcess tool;
    tool.start(QStringLiteral(VARELTA_CATALOGUE_FILL), {source, QStringLiteral(VARELTA_SAMPLES_DIR)});
    if (!tool.waitForFinished(120000))
        return -1;
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

} // namespace

TEST(CatalogueFill, WritesTheLengthAndSha256OfEachServedRecordingAndKeepsTheRest) {
    QTemporaryDir dir;
    const QString source = dir.filePath("catalogue.csv");
    const QByteArray original = "# the items\n# of a test\ntype,seq,part,name,title,download\n"
                                "S,7,2,Sermon 7,\"Reading 7, part 2\",S-7-2\n"
                                "L,1,1,Letter 1,,own-id\n"
                                "Y,3,1,Saying 3,not yet,\n";
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(original);
    }
    ASSERT_EQ(fill(source), 0);
    const QByteArray filled = readAll(source);
    EXPECT_TRUE(
        filled.startsWith("# the items\n# of a test\ntype,seq,part,name,title,download,length,sha256\n"))
        << filled.toStdString();

    const auto library =
        recordings::RecordingLibrary::fromCatalogue(source, QStringLiteral(VARELTA_SAMPLES_DIR));
    const auto items = catalogue::readCatalogueFile(source.toStdString());
    ASSERT_EQ(items.size(), 3u);
    for (const auto& item : items) {
        SCOPED_TRACE(item.key());
        const auto* served = library.find(QString::fromStdString(item.download));
        if (!served) {
            EXPECT_EQ(item.length, 0) << "no recording served, none known";
            EXPECT_EQ(item.sha256, "");
            continue;
        }
        EXPECT_EQ(item.length, served->length);
        EXPECT_EQ(
            item.sha256,
            QCryptographicHash::hash(served->bytes(), QCryptographicHash::Sha256).toHex().toStdString());
    }
    EXPECT_EQ(items[0].title, "Reading 7, part 2");
    EXPECT_EQ(items[2].title, "not yet");

    ASSERT_EQ(fill(source), 0);
    EXPECT_EQ(readAll(source), filled) << "filling again changes nothing";
}

TEST(CatalogueFill, ASourceWithAFaultIsLeftAsItIs) {
    QTemporaryDir dir;
    const QString source = dir.filePath("catalogue.csv");
    const QByteArray broken = "type,seq,part,name,title,download\nS,0,1,Sermon 0,,S-1-1\n";
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(broken);
    }
    EXPECT_EQ(fill(source), 1);
    EXPECT_EQ(readAll(source), broken);
    EXPECT_FALSE(QFile::exists(source + ".part"));
}
