#include "listening/ClipCutter.h"

#include "data/Blob.h"
#include "dataobj/ADM.h"
#include "platform/audio/AudioFixtures.h"
#include "support/StoredRecordings.h"
#include "support/TempCatalogue.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace varelta;
using namespace varelta::testing;

namespace {

struct Case {
    const char* name;
    QByteArray bytes;
    double atSeconds;
    std::int64_t beforeMs;
    std::int64_t afterMs;
};

std::vector<Case> cases() {
    const QByteArray minute = repeatedFrames(cbrSample("S-1-1"), 2489);
    return {
        {"VBR 44.1 kHz stereo with a LAME tag", vbrFixture(), 2.0, 1000, 1500},
        {"from the very start", vbrFixture(), 0.3, 1000, 1000},
        {"to the very end", vbrFixture(), 3.5, 500, 5000},
        {"MPEG 2 at 16 kHz, mono", readFile(repoPath("tests/fixtures/quiet-onsets-16k.mp3")), 2.4, 900, 1200},
        {"MPEG 2 at 22.05 kHz, mono", readFile(repoPath("tests/fixtures/quiet-onsets-22k.mp3")), 3.1, 700,
         1300},
        {"the default span of a minute's recording", minute, 30.0, ClipCutter::BEFORE_MS,
         ClipCutter::AFTER_MS},
    };
}

int samplesPerFrame(int rate) {
    return rate >= 32000 ? 1152 : 576;
}

} // namespace

// The clip decodes (with libmpg123, as the program does) to the recording's own samples over its
// span, within one unit of rounding, from the first frame after the one that warms the decoder up;
// the frames before that, lent only for their data, are silent.
TEST(ClipCutterTest, AClipDecodesToTheOriginalsSamplesOverItsSpan) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const Pcm original = decodeAll(blobOf(c.bytes));
        ASSERT_GT(original.frames(), 0);
        const std::int64_t at = static_cast<std::int64_t>(c.atSeconds * original.rate);
        const auto reader = data::blobSource(blobOf(c.bytes))();
        QString error;
        const auto clip =
            ClipCutter::cut(*reader, at, c.beforeMs, c.afterMs, QStringLiteral("Été, 0:00:02"), &error);
        ASSERT_TRUE(clip) << error.toStdString();
        EXPECT_EQ(clip->sampleRate, original.rate);

        // The span asked, whole (as far as the recording goes).
        EXPECT_LE(clip->fromSample, std::max<std::int64_t>(0, at - c.beforeMs * original.rate / 1000));
        EXPECT_GE(clip->toSample, std::min(original.frames(), at + c.afterMs * original.rate / 1000));

        const Pcm cut = decodeAll(blobOf(clip->bytes));
        ASSERT_EQ(cut.rate, original.rate);
        ASSERT_EQ(cut.channels, original.channels);
        EXPECT_EQ(cut.frames(), std::int64_t{clip->frames} * samplesPerFrame(cut.rate))
            << "every frame decoded";
        const std::int64_t silentEnd = std::int64_t{clip->silenced} * samplesPerFrame(cut.rate);
        for (std::int64_t i = 0; i < silentEnd * cut.channels; ++i)
            ASSERT_EQ(cut.samples[std::size_t(i)], 0) << "a lending frame sounds at " << i;

        std::int64_t compared = 0, worst = 0;
        for (std::int64_t i = clip->exactFrom; i < cut.frames(); ++i) {
            const std::int64_t j = clip->firstSample + i;
            if (j < 0 || j >= original.frames())
                continue;
            for (int ch = 0; ch < cut.channels; ++ch) {
                const int a = cut.samples[std::size_t(i * cut.channels + ch)];
                const int b = original.samples[std::size_t(j * cut.channels + ch)];
                worst = std::max<std::int64_t>(worst, std::abs(a - b));
            }
            ++compared;
        }
        EXPECT_LE(worst, 1) << "over " << compared << " samples";
        EXPECT_GE(compared, std::min(original.frames(), clip->toSample) - clip->fromSample)
            << "the whole span";
    }
}

TEST(ClipCutterTest, ItsTitleTagNamesTheItemAndTheTime) {
    const QByteArray tag = ClipCutter::titleTag(QStringLiteral("Été – On patience at 0:12:34"));
    const QByteArray text = QStringLiteral("Été – On patience at 0:12:34").toUtf8();
    ASSERT_TRUE(tag.startsWith(QByteArray("ID3\x04\x00\x00", 6)));
    const int size = (tag[6] << 21) | (tag[7] << 14) | (tag[8] << 7) | tag[9];
    EXPECT_EQ(size, tag.size() - 10);
    EXPECT_EQ(tag.mid(10, 4), QByteArray("TIT2"));
    EXPECT_EQ(tag.mid(20), QByteArray("\x03") + text);

    BookmarkStore::Bookmark b;
    b.itemName = "Sermon A";
    b.itemTitle = "On patience";
    b.rate = 22050;
    b.sample = 22050LL * 754;
    EXPECT_EQ(ClipCutter::titleOf(b), QStringLiteral("Sermon A – On patience at 0:12:34"));
    b.itemName = "A/B: \"c\"?";
    EXPECT_EQ(ClipCutter::fileNameOf(b), QStringLiteral("A_B_ _c__ – On patience 0-12-34.mp3"));
}

TEST(ClipCutterTest, BytesThatAreNoMp3AreRefusedWithAReason) {
    for (const QByteArray& bytes :
         {QByteArray("\xFF\xFB\x90\x64", 4), QByteArray("ID3 but nothing else, nothing at all"),
          QByteArray(5000, '\xFF')}) {
        const auto reader = data::blobSource(blobOf(bytes))();
        QString error;
        EXPECT_FALSE(ClipCutter::cut(*reader, 0, 1000, 1000, QStringLiteral("x"), &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// ffmpeg, when the machine has it, decodes the clip without a complaint, to as many samples as
// frames, and reads its title.
TEST(ClipCutterTest, FfmpegDecodesTheClipWithoutAnErrorAndReadsItsTitle) {
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffmpeg.isEmpty() || ffprobe.isEmpty())
        GTEST_SKIP() << "no ffmpeg here";
    QTemporaryDir dir;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const auto reader = data::blobSource(blobOf(c.bytes))();
        const Pcm original = decodeAll(blobOf(c.bytes));
        const std::int64_t at = static_cast<std::int64_t>(c.atSeconds * original.rate);
        const auto clip =
            ClipCutter::cut(*reader, at, c.beforeMs, c.afterMs, QStringLiteral("Été, at 0:00:02"));
        ASSERT_TRUE(clip);
        const QString path = dir.filePath("clip.mp3");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(clip->bytes);
        file.close();

        QProcess decode;
        decode.start(ffmpeg,
                     {"-nostdin", "-v", "error", "-i", path, "-f", "s16le", "-acodec", "pcm_s16le", "-"});
        ASSERT_TRUE(decode.waitForFinished(30000));
        EXPECT_EQ(decode.exitCode(), 0);
        EXPECT_EQ(decode.readAllStandardError(), QByteArray()) << "no error, no warning";
        const qint64 frames = decode.readAllStandardOutput().size() / 2 / original.channels;
        EXPECT_NEAR(frames, std::int64_t{clip->frames} * samplesPerFrame(original.rate),
                    samplesPerFrame(original.rate))
            << "about every frame's samples";

        QProcess probe;
        probe.start(ffprobe,
                    {"-v", "error", "-show_entries", "format_tags=title", "-of", "default=nw=1:nk=1", path});
        ASSERT_TRUE(probe.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(),
                  QStringLiteral("Été, at 0:00:02"));
    }
}

// Saved from a stored recording; one whose bytes are gone says so and writes nothing.
TEST(ClipCutterTest, SavingReadsTheStoredRecordingAndRefusesOneThatIsNotStored) {
    TempCatalogue catalogue;
    auto a = TempCatalogue::item("S", 1, "Sermon A");
    auto b = TempCatalogue::item("S", 2, "Sermon B");
    storeRecording(a, repeatedFrames(cbrSample("S-1-1"), 2489));
    BookmarkStore::Bookmark mark;
    mark.uid = a->uid();
    mark.rate = 22050;
    mark.sample = 22050LL * 40;
    mark.itemName = "Sermon A";
    QTemporaryDir dir;
    const QString path = dir.filePath(ClipCutter::fileNameOf(mark));
    ASSERT_EQ(ClipCutter::save(mark, path), QString());
    const Pcm clip = decodeAll(blobOf(readFile(path)));
    // 10 s before and 20 s after, in whole frames, and the frames before them.
    EXPECT_GE(clip.frames(), 30 * 22050);
    EXPECT_LT(clip.frames(), 31 * 22050);

    mark.uid = b->uid();
    const QString none = dir.filePath("none.mp3");
    EXPECT_TRUE(ClipCutter::save(mark, none).contains("not on the device"));
    EXPECT_FALSE(QFile::exists(none));
}
