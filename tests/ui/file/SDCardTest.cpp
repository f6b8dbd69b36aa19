/*
 * Tests how storage cards are found under a mount folder, which one has the most space, and where
 * the application's data goes. The fixture redirects the mount root, the documents folder and the
 * free-space probe to values it controls, so no real card is touched. Tests create folders, set
 * free bytes by folder name, and where the device kind matters set the runtime identity before
 * asking for a path. These overrides outlast a single object, so they are undone after each test.
 */
#include "ui/file/SDCard.h"
#include "platform/FileSystem.h"
#include "platform/Runtime.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using varelta::FileSystem;
using varelta::Runtime;
using varelta::SDCard;

namespace {

// A fake "/mnt" in a temporary folder, with the free space of each card chosen by the test.
struct SDCardTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(mnt.isValid());
        SDCard::setMountRoot(mnt.path());
        FileSystem::setDocumentsFolder(docs.path());
        // The probe captures the fixture, so it must not stay installed once the test object is
        // gone; TearDown replaces it with an empty one.
        FileSystem::setSpaceProbe([this](const QString& path) -> std::optional<FileSystem::Space> {
            const QString name = QDir(path).dirName();
            // Looks before indexing, because operator[] on a non-const QMap would insert a zero
            // entry for an unknown card instead of reporting that its space is not known.
            if (!freeBytes.contains(name))
                return std::nullopt;
            // The total comes first and is always four times the free space, which lets a test
            // check size and free space against each other.
            return FileSystem::Space{freeBytes[name] * 4, freeBytes[name]};
        });
    }
    void TearDown() override {
        SDCard::setMountRoot({});
        FileSystem::setDocumentsFolder({});
        FileSystem::setSpaceProbe({});
        Runtime::resetIdentity();
    }
    void makeEntries(const QStringList& names) {
        for (const QString& n : names)
            ASSERT_TRUE(QDir(mnt.path()).mkdir(n));
    }
    // The qualifying entries in the order the file system lists them.
    QStringList listed(const QStringList& among) {
        // Directory order depends on the file system, so tests take their expected order from the
        // same listing call instead of assuming one.
        QStringList out;
        const QStringList all = FileSystem::listFolder(mnt.path()).value_or(QStringList());
        for (const QString& n : all)
            if (among.contains(n))
                out.append(n);
        return out;
    }
    static void onAndroid() { Runtime::setIdentity("AND 6.4.2", "Linux 5.10.101"); }

    QTemporaryDir mnt, docs;
    // Free bytes by folder name. The probe reads the map at the time of each call, so a test can
    // change it between two calls.
    QMap<QString, qint64> freeBytes;
};

TEST_F(SDCardTest, NameRuleTakesSixCharactersIgnoringCase) {
    // The first six characters decide: "sdcard2" passes on its beginning, "extSdCard" fails
    // although it contains the word, and "sdcar" is one character short.
    const std::pair<const char*, bool> cases[] = {
        {"sdcard", true},     {"sdcard2", true}, {"SDCARD-ext", true}, {"SdCard_1", true},
        {"extSdCard", false}, {"sdcar", false},  {"", false},          {"usb", false},
    };
    for (const auto& [name, ok] : cases)
        EXPECT_EQ(SDCard::qualifies(name), ok) << name;
}

TEST_F(SDCardTest, CardsAreTheQualifyingEntriesInListingOrder) {
    makeEntries({"sdcard", "sdcard2", "SDCARD-ext", "extSdCard", "sdcar", "usb"});
    // The LL suffix matters: 2 << 30 does not fit a 32-bit int.
    freeBytes = {{"sdcard", 2LL << 30}, {"sdcard2", 1LL << 30}, {"SDCARD-ext", 3LL << 30}};
    const QList<SDCard> cards = SDCard::getCards();
    QStringList names;
    for (const SDCard& c : cards)
        names.append(QDir(c.file).dirName());
    EXPECT_EQ(names, listed({"sdcard", "sdcard2", "SDCARD-ext"}));
    for (const SDCard& c : cards) {
        const QString entry = QDir(c.file).dirName();
        EXPECT_EQ(c.name, mnt.path() + "/" + entry);
        EXPECT_DOUBLE_EQ(c.spaceAvailGb, double(freeBytes[entry]) / SDCard::GB_DIVIDER);
        EXPECT_DOUBLE_EQ(c.sizeGb, 4 * c.spaceAvailGb);
    }
}

TEST_F(SDCardTest, NoCardsWithoutQualifyingEntryOrMountFolder) {
    makeEntries({"extSdCard", "sdcar"});
    EXPECT_TRUE(SDCard::getCards().isEmpty());
    EXPECT_FALSE(SDCard::getCardWithMostSpace().has_value());
    // A mount folder that does not exist gives an empty list, the same as one with no qualifying
    // entry.
    SDCard::setMountRoot(mnt.path() + "/missing");
    EXPECT_TRUE(SDCard::getCards().isEmpty());
}

TEST_F(SDCardTest, MostSpaceWinsAndTheFirstListedKeepsATie) {
    makeEntries({"sdcard", "sdcard2", "SDCARD-ext"});
    const QStringList order = listed({"sdcard", "sdcard2", "SDCARD-ext"});
    // All three tie at 5 bytes, so the first listed wins. Next the second and third tie at 9 and
    // the second wins, as a later card must have strictly more; at 10 the third does.
    for (const QString& n : order)
        freeBytes[n] = 5;
    EXPECT_EQ(QDir(SDCard::getCardWithMostSpace()->file).dirName(), order[0]);

    freeBytes[order[1]] = 9;
    freeBytes[order[2]] = 9;
    EXPECT_EQ(QDir(SDCard::getCardWithMostSpace()->file).dirName(), order[1]);

    // The space is asked for again at each call.
    freeBytes[order[2]] = 10;
    EXPECT_EQ(QDir(SDCard::getCardWithMostSpace()->file).dirName(), order[2]);
}

TEST_F(SDCardTest, DataPathByDeviceKind) {
    makeEntries({"sdcard", "sdcard2"});
    freeBytes = {{"sdcard", 1}, {"sdcard2", 2}};
    struct Case {
        const char* name;
        const char* version;
        const char* os;
        QString expected;
    };
    const QString docsPath = docs.path() + "/com.orbekin.vr/com.orbekin.vr.db";
    // A card is used only when both the version and the system name point to Android. There
    // sdcard2 wins with 2 bytes against 1; the other rows get the documents folder although the
    // same cards are present.
    const Case cases[] = {
        {"android with cards", "AND 6.4", "Linux 5.10",
         mnt.path() + "/sdcard2/com.orbekin.vr/com.orbekin.vr.db"},
        {"windows with a /mnt", "WIN 6.4", "Windows 10", docsPath},
        {"linux desktop", "LNX 6.4", "Linux 6.1", docsPath},
        {"android version on another os", "AND 6.4", "Darwin", docsPath},
    };
    for (const auto& c : cases) {
        Runtime::setIdentity(c.version, c.os);
        EXPECT_EQ(SDCard::getDataPath("com.orbekin.vr/com.orbekin.vr.db"), c.expected) << c.name;
    }
}

TEST_F(SDCardTest, AndroidWithoutCardUsesDocuments) {
    onAndroid();
    makeEntries({"extSdCard", "usb"});
    EXPECT_EQ(SDCard::getDataPath("com.orbekin.vr"), docs.path() + "/com.orbekin.vr");
}

TEST_F(SDCardTest, ACardThatHoldsTheDataKeepsItWhenAnotherHasMoreRoom) {
    onAndroid();
    makeEntries({"sdcard", "sdcard2", "sdcard3"});
    // The card with the most room, sdcard with 9, holds no data, so the existing file on sdcard2
    // outweighs it.
    freeBytes = {{"sdcard", 9}, {"sdcard2", 3}, {"sdcard3", 1}};
    const QString db = "com.orbekin.vr/com.orbekin.vr.db";
    ASSERT_TRUE(QDir(mnt.path()).mkpath("sdcard2/com.orbekin.vr"));
    QFile file(mnt.path() + "/sdcard2/" + db);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(SDCard::getDataPath(db), mnt.path() + "/sdcard2/" + db);
    EXPECT_EQ(SDCard::getDataPath("com.orbekin.vr"), mnt.path() + "/sdcard2/com.orbekin.vr")
        << "the data folder shown to the user is the same card";
    // Of two cards that hold it, the one with more room.
    ASSERT_TRUE(QDir(mnt.path()).mkpath("sdcard3/com.orbekin.vr"));
    QFile other(mnt.path() + "/sdcard3/" + db);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    // Raises sdcard3 from 1 to 5, above the 3 of sdcard2 but still below the 9 of the card without
    // data.
    freeBytes["sdcard3"] = 5;
    EXPECT_EQ(SDCard::getDataPath(db), mnt.path() + "/sdcard3/" + db);
}

TEST_F(SDCardTest, ChoiceFollowsTheCardsFromCallToCall) {
    onAndroid();
    makeEntries({"sdcard", "sdcard2"});
    // Neither card holds any data, so room alone decides: 7 against 3 picks sdcard, then 8 against
    // 7 picks sdcard2. The first answer must not be remembered.
    freeBytes = {{"sdcard", 7}, {"sdcard2", 3}};
    EXPECT_EQ(SDCard::getDataPath("com.orbekin.vr"), mnt.path() + "/sdcard/com.orbekin.vr");
    freeBytes["sdcard2"] = 8;
    EXPECT_EQ(SDCard::getDataPath("com.orbekin.vr"), mnt.path() + "/sdcard2/com.orbekin.vr");
}

} // namespace
