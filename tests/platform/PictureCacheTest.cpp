#include "platform/PictureCache.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using varelta::PictureCache;
using varelta::PictureFit;

namespace {

const QString SPLASH = QStringLiteral(":/com/orbekin/vr/platform/splash.svg");

// A folder of its own for each test, and none after it.
class PictureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        PictureCache::setFolder(dir.path() + "/pictures");
    }
    void TearDown() override { PictureCache::setFolder({}); }
    QStringList kept() const { return QDir(dir.path() + "/pictures").entryList(QDir::Files); }
    // Until the picture drawn last has been written.
    bool waitKept(int files) const {
        return QTest::qWaitFor([&] { return kept().size() == files; }, 3000);
    }
    QTemporaryDir dir;
};

// What is read back is what was drawn, for either fit; it was drawn once and kept in one file.
TEST_F(PictureCacheTest, APictureDrawnOnceIsReadBackTheSame) {
    for (PictureFit fit : {PictureFit::Whole, PictureFit::Cover}) {
        SCOPED_TRACE(fit == PictureFit::Whole ? "whole" : "cover");
        const QSize size(240, 300);
        const QImage drawn = PictureCache::picture(SPLASH, size, fit, Qt::black);
        ASSERT_EQ(drawn.size(), size);
        EXPECT_EQ(drawn, PictureCache::draw(SPLASH, size, fit, Qt::black));
        ASSERT_TRUE(waitKept(fit == PictureFit::Whole ? 1 : 2));
        const QString file = dir.path() + "/pictures/" + kept().first();
        const QDateTime written = QFileInfo(file).lastModified();
        const QImage read = PictureCache::picture(SPLASH, size, fit, Qt::black);
        EXPECT_EQ(read, drawn);
        QTest::qWait(400);
        EXPECT_EQ(QFileInfo(file).lastModified(), written) << "read, not drawn and written again";
    }
}

// A kept picture answers only for its own size, fit and background; any other draws anew and
// replaces it, and a damaged file is drawn again rather than shown.
TEST_F(PictureCacheTest, OnlyTheSameAskIsAnsweredFromTheFile) {
    const QSize size(120, 200);
    PictureCache::picture(SPLASH, size, PictureFit::Whole, Qt::black);
    ASSERT_TRUE(waitKept(1));
    struct Case {
        const char* name;
        QSize size;
        QColor background;
        QColor overlay;
    };
    const Case cases[] = {
        {"another size", QSize(200, 120), Qt::black, Qt::transparent},
        {"another background", size, Qt::darkBlue, Qt::transparent},
        {"an overlay", size, Qt::black, QColor(0, 0, 0, 150)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PictureCache::picture(SPLASH, c.size, PictureFit::Whole, c.background, c.overlay),
                  PictureCache::draw(SPLASH, c.size, PictureFit::Whole, c.background, c.overlay));
    }
    ASSERT_TRUE(waitKept(1)) << "one file per picture and fit";

    const QString file = dir.path() + "/pictures/" + kept().first();
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    damaged.resize(damaged.size() / 2);
    damaged.close();
    EXPECT_EQ(PictureCache::picture(SPLASH, size, PictureFit::Whole, Qt::black),
              PictureCache::draw(SPLASH, size, PictureFit::Whole, Qt::black));
}

// The background shows where the picture does not reach, and alone when there is no picture.
TEST_F(PictureCacheTest, WholeLeavesTheBackgroundBesideThePictureAndAMissingOneIsBackgroundOnly) {
    const QImage wide = PictureCache::draw(SPLASH, QSize(600, 200), PictureFit::Whole, Qt::blue);
    EXPECT_EQ(wide.pixelColor(5, 100), QColor(Qt::blue)) << "left of the centred picture";
    EXPECT_NE(wide.pixelColor(300, 100), QColor(Qt::blue));
    const QImage cover = PictureCache::draw(SPLASH, QSize(600, 200), PictureFit::Cover, Qt::blue);
    EXPECT_NE(cover.pixelColor(5, 100), QColor(Qt::blue)) << "a cover reaches every edge";
    // An overlay is laid over the whole picture, as a translucent ground painted over it would be.
    const QImage dimmed =
        PictureCache::draw(SPLASH, QSize(600, 200), PictureFit::Cover, Qt::blue, QColor(0, 0, 0, 150));
    QImage expected = cover;
    QPainter(&expected).fillRect(expected.rect(), QColor(0, 0, 0, 150));
    EXPECT_EQ(dimmed, expected);
    EXPECT_NE(dimmed, cover);
    const QImage none = PictureCache::picture(":/no/such.svg", QSize(10, 10), PictureFit::Whole, Qt::red);
    EXPECT_EQ(none.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_TRUE(PictureCache::picture(SPLASH, QSize(), PictureFit::Whole, Qt::red).isNull());
}

} // namespace
