#include "listening/Sha256.h"

#include <QStringList>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <utility>

using namespace varelta;

namespace {

// Collects the warnings of the "varelta.sha256" category while it lives.
class Sha256Warnings {
public:
    Sha256Warnings() {
        lines().clear();
        _previous = qInstallMessageHandler(&Sha256Warnings::handle);
    }
    ~Sha256Warnings() { qInstallMessageHandler(_previous); }
    const QStringList& all() const { return lines(); }

private:
    static QStringList& lines() {
        static QStringList collected;
        return collected;
    }
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (context.category && QString::fromLatin1(context.category) == QLatin1String("varelta.sha256"))
            lines() << message;
    }
    QtMessageHandler _previous = nullptr;
};

const QByteArray ABC = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

} // namespace

// A hash that was never started, was finished or was moved away takes no bytes and gives no result,
// and says so; started again it hashes afresh.
TEST(Sha256, OnlyAStartedHashTakesBytesAndEachMisuseIsReported) {
    Sha256Warnings warnings;
    Sha256 hash;
    EXPECT_FALSE(hash.add("abc", 3)) << "never started";
    EXPECT_TRUE(hash.finish().isEmpty()) << "never started";
    EXPECT_EQ(warnings.all().size(), 2) << warnings.all().join('\n').toStdString();

    ASSERT_TRUE(hash.start());
    ASSERT_TRUE(hash.add("ab", 2));
    ASSERT_TRUE(hash.add("c", 1));
    EXPECT_EQ(hash.finish().toStdString(), ABC.toStdString());
    EXPECT_FALSE(hash.add("abc", 3)) << "finished";
    EXPECT_TRUE(hash.finish().isEmpty()) << "finished";
    EXPECT_EQ(warnings.all().size(), 4);

    ASSERT_TRUE(hash.start());
    ASSERT_TRUE(hash.add("xyz", 3));
    ASSERT_TRUE(hash.start()) << "started again before its end: what it took is dropped";
    ASSERT_TRUE(hash.add("abc", 3));
    Sha256 moved = std::move(hash);
    EXPECT_EQ(moved.finish().toStdString(), ABC.toStdString()) << "the move takes the hash along";
    EXPECT_FALSE(hash.start()) << "moved from"; // NOLINT(bugprone-use-after-move)
    EXPECT_FALSE(hash.add("abc", 3)) << "moved from";
    EXPECT_TRUE(hash.finish().isEmpty()) << "moved from";
    EXPECT_EQ(warnings.all().size(), 7) << warnings.all().join('\n').toStdString();
}
