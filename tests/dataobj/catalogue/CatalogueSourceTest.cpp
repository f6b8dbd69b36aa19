#include "CatalogueSource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace varelta::catalogue;

namespace {

// The name passed here is the prefix of the fault messages, which is why the expected texts below
// begin with "cat.csv:".
std::vector<CatalogueItem> read(const std::string& text) {
    std::istringstream in(text);
    return readCatalogue(in, "cat.csv");
}

// Gives the fault's message, or a fixed text when nothing is thrown, so that a fault that went
// unnoticed shows up as a readable mismatch. An exception of another type passes through and fails
// the test.
std::string errorOf(const std::string& text) {
    try {
        read(text);
    } catch (const SourceError& e) {
        return e.what();
    }
    return "(no error)";
}

const char* HEADER = "type,seq,part,name,title,download\n";
const char* SOURCES_HEADER = "type,seq,part,name,title,download,length,sha256\n";
const std::string SHA = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

} // namespace

TEST(CatalogueSource, ReadsQuotedFieldsCommentsAndWindowsLineEnds) {
    // The text starts with a UTF-8 byte order mark and mixes both kinds of line end. Comments and
    // the blank line yield no item but still count as lines: comment 1, header 2, blank 3, first
    // item 4, comment 5, second item 6.
    auto items = read(std::string("\xEF\xBB\xBF# comment line\n") + "type,seq,part,name,title,download\r\n" +
                      "\r\n" + "S,7,2,Sermon 7 \xE2\x80\x94 part 2,\"Reading 7, part 2\",\r\n" +
                      "# another, with a comma\n" + "Y,40,1,\"Saying \"\"40\"\"\",\"two\nlines\",aB-12_x\n");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].type, "S");
    EXPECT_EQ(items[0].seq, 7);
    EXPECT_EQ(items[0].part, 2);
    EXPECT_EQ(items[0].name, "Sermon 7 \xE2\x80\x94 part 2");
    EXPECT_EQ(items[0].title, "Reading 7, part 2");
    EXPECT_EQ(items[0].download, "");
    EXPECT_EQ(items[0].line, 4);
    EXPECT_EQ(items[0].key(), "S-7-2");
    EXPECT_EQ(items[1].name, "Saying \"40\"");
    EXPECT_EQ(items[1].title, "two\nlines");
    EXPECT_EQ(items[1].download, "aB-12_x");
    EXPECT_EQ(items[1].line, 6);
}

TEST(CatalogueSource, ColumnsMayComeInAnyOrder) {
    auto items = read("name,download,title,part,seq,type\nLetter 3,id9,t,1,3,L\n");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].type, "L");
    EXPECT_EQ(items[0].seq, 3);
    EXPECT_EQ(items[0].name, "Letter 3");
    EXPECT_EQ(items[0].download, "id9");
}

TEST(CatalogueSource, FaultsNameTheLineAndTheProblem) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"empty file", "", "cat.csv:1: no header line"},
        {"unknown column", "type,seq,part,name,title,download,extra\n",
         "cat.csv:1: unknown column \"extra\""},
        {"missing column", "type,seq,part,name,title\n",
         "cat.csv:1: the header lacks the column \"download\""},
        {"twice a column", "type,seq,seq,part,name,title,download\n", "column \"seq\" appears twice"},
        {"too few fields", std::string(HEADER) + "S,1,1,Sermon 1,t\n",
         "cat.csv:2: expected 6 fields, found 5"},
        {"unknown type", std::string(HEADER) + "X,1,1,n,t,\n",
         "cat.csv:2: type must be S, L or Y, not \"X\""},
        {"zero seq", std::string(HEADER) + "S,0,1,n,t,\n", "cat.csv:2: seq must be a whole number from 1 up"},
        {"text part", std::string(HEADER) + "S,1,x,n,t,\n",
         "part must be a whole number from 1 up, not \"x\""},
        {"number with junk", std::string(HEADER) + "S,1a,1,n,t,\n", "seq must be"},
        {"empty name", std::string(HEADER) + "S,1,1,,t,\n", "cat.csv:2: the name is empty"},
        {"duplicate key", std::string(HEADER) + "S,1,1,a,t,\n# c\nS,1,2,b,t,\nS,1,1,c,t,\n",
         "cat.csv:5: type S, seq 1, part 1 is listed twice"},
        {"open quote", std::string(HEADER) + "S,1,1,\"open,t,\n", "cat.csv:2: a quoted field is not closed"},
        {"stray quote", std::string(HEADER) + "S,1,1,a\"b,t,\n",
         "cat.csv:2: a quote inside an unquoted field"},
        {"text after quote", std::string(HEADER) + "S,1,1,\"a\"b,t,\n", "text after the closing quote"},
        {"id adds a query value", std::string(HEADER) + "S,1,1,n,t,\nS,2,1,n,t,a&export=x\n",
         "cat.csv:3: the download id \"a&export=x\" may hold only letters, digits"},
        {"id with a space", std::string(HEADER) + "S,1,1,n,t,a b\n", "cat.csv:2: the download id \"a b\""},
        {"id with a slash", std::string(HEADER) + "S,1,1,n,t,../x\n", "the download id \"../x\""},
        {"id with an escape", std::string(HEADER) + "S,1,1,n,t,a%20\n", "the download id \"a%20\""},
        {"id not ASCII", std::string(HEADER) + "S,1,1,n,t,\xC3\xA9t\xC3\xA9\n", "the download id"},
        {"id with a hash", std::string(HEADER) + "S,1,1,n,t,a#b\n", "the download id \"a#b\""},
        {"header only", HEADER, "cat.csv:1: no items after the header"},
        {"header and comments only", std::string(HEADER) + "# none yet\n\n", "no items after the header"},
        {"Latin-1 text", std::string(HEADER) + "S,1,1,Serm\xF3n,t,\n", "cat.csv:2: is not UTF-8 text"},
        {"cut-off sequence", std::string(HEADER) + "S,1,1,n,t\xE2\x80,\n", "cat.csv:2: is not UTF-8"},
        {"overlong form", std::string(HEADER) + "S,1,1,\xC0\xAF,t,\n", "cat.csv:2: is not UTF-8"},
        {"surrogate", std::string(HEADER) + "S,1,1,\xED\xA0\x80,t,\n", "cat.csv:2: is not UTF-8"},
        {"embedded NUL", std::string(HEADER) + "S,1,1,n,t,\n" + std::string("S,2,1,a\0b,t,\n", 13),
         "cat.csv:3: holds a NUL byte"},
        {"download id twice", std::string(HEADER) + "S,1,1,a,t,id1\nS,2,1,b,t,id2\nL,1,1,c,t,id1\n",
         "cat.csv:4: the download id \"id1\" is already used on line 2"},
        {"length without sha256", std::string(SOURCES_HEADER) + "S,1,1,n,t,a,12,\n",
         "cat.csv:2: length and sha256 are given together or not at all"},
        {"sha256 without length", std::string(SOURCES_HEADER) + "S,1,1,n,t,a,," + SHA + "\n",
         "cat.csv:2: length and sha256 are given together"},
        {"zero length", std::string(SOURCES_HEADER) + "S,1,1,n,t,a,0," + SHA + "\n",
         "cat.csv:2: length must be a whole number of bytes from 1 up, not \"0\""},
        {"negative length", std::string(SOURCES_HEADER) + "S,1,1,n,t,a,-5," + SHA + "\n", "not \"-5\""},
        {"length past 64 bits",
         std::string(SOURCES_HEADER) + "S,1,1,n,t,a,99999999999999999999," + SHA + "\n",
         "length must be a whole number of bytes"},
        {"sha256 too short", std::string(SOURCES_HEADER) + "S,1,1,n,t,a,12," + SHA.substr(1) + "\n",
         "cat.csv:2: sha256 must be 64 lower-case hex digits"},
        {"sha256 in capitals", std::string(SOURCES_HEADER) + "S,1,1,n,t,a,12,ABCDEF" + SHA.substr(6) + "\n",
         "sha256 must be 64 lower-case hex digits"},
        {"sha256 not hex", std::string(SOURCES_HEADER) + "S,1,1,n,t,a,12,g" + SHA.substr(1) + "\n",
         "sha256 must be 64 lower-case hex digits"},
    };
    for (const auto& c : cases) {
        const std::string message = errorOf(c.text);
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.name << ": got \"" << message << "\"";
    }
}

TEST(CatalogueSource, LengthAndSha256AreReadInAnyPlaceAndMayBeEmpty) {
    auto items =
        read("sha256,type,seq,part,name,title,download,length\n" + SHA + ",S,1,1,n,t,a,12\n,S,2,1,n,t,b,\n");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].length, 12);
    EXPECT_EQ(items[0].sha256, SHA);
    EXPECT_EQ(items[1].length, 0) << "not known";
    EXPECT_EQ(items[1].sha256, "");
    EXPECT_EQ(read(std::string(HEADER) + "S,1,1,n,t,a\n").front().length, 0)
        << "a source without the columns";
}

TEST(CatalogueSource, TheTextWrittenBackReadsAsTheSameItemsAndKeepsTheOpeningComments) {
    const std::string original = std::string("# first\n# second, with a comma\n") + HEADER +
                                 "S,7,2,Sermon 7 \xE2\x80\x94 part 2,\"Reading 7, part 2\",\n# inside\n"
                                 "Y,40,1,\"Saying \"\"40\"\"\",\"two\nlines\",aB-12_x\n";
    auto items = read(original);
    items[1].length = 987654321012;
    items[1].sha256 = SHA;
    const std::string text = catalogueText(original, items);
    EXPECT_EQ(
        text.rfind("# first\n# second, with a comma\ntype,seq,part,name,title,download,length,sha256\n", 0),
        0u)
        << text;
    const auto again = read(text);
    ASSERT_EQ(again.size(), 2u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(again[i].key(), items[i].key());
        EXPECT_EQ(again[i].name, items[i].name);
        EXPECT_EQ(again[i].title, items[i].title);
        EXPECT_EQ(again[i].download, items[i].download);
        EXPECT_EQ(again[i].length, items[i].length);
        EXPECT_EQ(again[i].sha256, items[i].sha256);
    }
}

TEST(CatalogueSource, SamplesAreMatchedToItemsByFileName) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / "varelta-samples";
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto write = [&](const std::string& name, const std::string& bytes) {
        // Binary mode keeps the bytes as given on every platform. The stream is a temporary, so
        // the file is closed, and its content written out, before the next statement reads the
        // folder.
        std::ofstream(dir / name, std::ios::binary) << bytes;
    };
    const auto items = read(std::string(HEADER) + "S,1,1,a,t,\nL,3,2,b,t,\n");
    write("S-1-1.mp3", std::string("ID3\0\x01", 5));
    write("L-3-2.mp3", "xyz");
    // A file of another kind is passed over, whereas an .mp3 file that matches no item is a fault,
    // as S-2-1.mp3 shows below.
    write("notes.txt", "ignored");
    auto samples = readSamples(dir, items);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples.at("S-1-1"), std::string("ID3\0\x01", 5));
    EXPECT_EQ(samples.at("L-3-2"), "xyz");

    write("S-2-1.mp3", "abc");
    EXPECT_THROW(readSamples(dir, items), SourceError) << "a sample of an item that is not listed";
    // The stray file has to go first, or the next call could throw because of it and not because
    // of the empty sample.
    fs::remove(dir / "S-2-1.mp3");
    // Opening the file for writing cuts it to nothing, so the sample stored above now has zero
    // bytes.
    write("L-3-2.mp3", "");
    EXPECT_THROW(readSamples(dir, items), SourceError) << "an empty sample";

    // A folder that does not exist means no samples, not a fault.
    EXPECT_TRUE(readSamples(dir / "missing", items).empty());
    fs::remove_all(dir);
}

TEST(CatalogueSource, TheShippedSourceReadsWithoutFault) {
    const auto items = readCatalogueFile(VARELTA_CATALOGUE_CSV);
    // The bounds in this test are minimums, so the catalogue can grow without a change here.
    EXPECT_GE(items.size(), 700u);
    int kinds[3] = {0, 0, 0};
    bool severalParts = false;
    for (const auto& item : items) {
        // The last slot takes whatever is neither S nor L. That can only be Y, as the reader
        // refuses other types.
        kinds[item.type == "S" ? 0 : item.type == "L" ? 1 : 2]++;
        severalParts = severalParts || item.part > 1;
    }
    EXPECT_GT(kinds[0], 0);
    EXPECT_GT(kinds[1], 0);
    EXPECT_GT(kinds[2], 0);
    EXPECT_TRUE(severalParts);
    EXPECT_GE(readSamples(VARELTA_SAMPLES_DIR, items).size(), 3u);
}
