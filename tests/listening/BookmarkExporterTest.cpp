#include "listening/BookmarkExporter.h"

#include "dataobj/ADM.h"
#include "support/TempCatalogue.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace varelta;
using namespace varelta::testing;
using Bookmark = BookmarkStore::Bookmark;

namespace {

// A fixed library: item names with a comma, quotes and a line break; notes of several lines,
// accents, an empty one; places from the start to ten hours in.
class BookmarkExporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto a = TempCatalogue::item("S", 1, "Sermon, the first", "On \"patience\"");
        auto b = TempCatalogue::item("S", 2, "Line\nbreak");
        // Half a second past 1:02:03 still reads 1:02:03.
        add(a->uid(), 3723LL * 44100 + 22049, 44100, "Line one\nline two", 2);
        add(a->uid(), 0, 44100, "", 1);
        add(b->uid(), 36000LL * 22050, 22050, "Été, \"quoted\"", 3);
        bookmarks = ADM::instance().bookmarks(BookmarkStore::Order::ByItem);
        ASSERT_EQ(bookmarks.size(), 3u);
    }
    static void add(const std::string& uid, std::int64_t sample, int rate, const std::string& note,
                    std::int64_t created) {
        Bookmark bookmark;
        bookmark.uid = uid;
        bookmark.sample = sample;
        bookmark.rate = rate;
        bookmark.note = note;
        bookmark.created = created;
        ASSERT_TRUE(ADM::instance().addBookmark(bookmark));
    }

    TempCatalogue catalogue;
    std::vector<Bookmark> bookmarks;
};

} // namespace

TEST_F(BookmarkExporterTest, MarkdownHasAHeadingPerItemAndALinePerBookmark) {
    const QByteArray expected = "# Bookmarks\n"
                                "\n"
                                "## Line break\n"
                                "\n"
                                "- **10:00:00** \xC3\x89t\xC3\xA9, \"quoted\"\n"
                                "\n"
                                "## Sermon, the first \xE2\x80\x93 On \"patience\"\n"
                                "\n"
                                "- **0:00:00**\n"
                                "- **1:02:03** Line one\n"
                                "  line two\n";
    EXPECT_EQ(BookmarkExporter::markdown(bookmarks), expected);
}

TEST_F(BookmarkExporterTest, CsvQuotesCommasQuotesAndLineBreaksAsRfc4180Says) {
    const QByteArray expected =
        "Item,Time,Note\r\n"
        "\"Line\nbreak\",10:00:00,\"\xC3\x89t\xC3\xA9, \"\"quoted\"\"\"\r\n"
        "\"Sermon, the first \xE2\x80\x93 On \"\"patience\"\"\",0:00:00,\r\n"
        "\"Sermon, the first \xE2\x80\x93 On \"\"patience\"\"\",1:02:03,\"Line one\nline two\"\r\n";
    EXPECT_EQ(BookmarkExporter::csv(bookmarks), expected);
}

TEST_F(BookmarkExporterTest, TheFileHoldsExactlyTheRenderedBytesInTheFormatItsNameAsks) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        BookmarkExporter::Format format;
    } cases[] = {{"notes.md", BookmarkExporter::Format::Markdown},
                 {"notes.CSV", BookmarkExporter::Format::Csv},
                 {"notes.txt", BookmarkExporter::Format::Markdown}};
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        EXPECT_EQ(BookmarkExporter::formatOf(path), c.format) << c.name;
        ASSERT_EQ(BookmarkExporter::write(path, BookmarkExporter::formatOf(path), bookmarks), QString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), BookmarkExporter::render(c.format, bookmarks)) << c.name;
    }
    // A failed write leaves the file that was there as it was.
    const QString kept = dir.filePath("notes.md");
    const QString error = BookmarkExporter::write(dir.filePath("missing/notes.md"),
                                                  BookmarkExporter::Format::Markdown, bookmarks);
    EXPECT_TRUE(error.contains("could not be written")) << error.toStdString();
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), BookmarkExporter::markdown(bookmarks));
}

TEST_F(BookmarkExporterTest, OneItemsBookmarksAloneAndNoneAtAll) {
    const auto ofOne = ADM::instance().bookmarksOf(bookmarks.front().uid);
    EXPECT_EQ(BookmarkExporter::markdown(ofOne),
              QByteArray("# Bookmarks\n\n## Line break\n\n- **10:00:00** \xC3\x89t\xC3\xA9, \"quoted\"\n"));
    EXPECT_EQ(BookmarkExporter::csv({}), QByteArray("Item,Time,Note\r\n"));
    EXPECT_EQ(BookmarkExporter::markdown({}), QByteArray("# Bookmarks\n"));
}
