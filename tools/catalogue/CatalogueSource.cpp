#include "CatalogueSource.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace varelta::catalogue {

namespace {

const std::vector<std::string> COLUMNS = {"type",  "seq",      "part",   "name",
                                          "title", "download", "length", "sha256"};
// The columns every source has; a source without the rest knows no recording's bytes.
constexpr std::size_t REQUIRED_COLUMNS = 6;

// One record of the CSV text and the line it starts on.
struct CsvRow {
    std::vector<std::string> fields;
    int line = 0;
};

// Splits text into records in one forward pass. _pos is the next unread byte and _line the line it
// is on, so each line feed consumed must also advance _line or the reported positions drift.
class CsvReader {
public:
    CsvReader(std::string text, std::string sourceName)
        : _text(std::move(text)), _source(std::move(sourceName)) {
        // A byte-order mark from an editor is not part of the first column name.
        if (_text.rfind("\xEF\xBB\xBF", 0) == 0)
            _pos = 3;
    }

    // The next record, skipping blank and comment lines; false at the end of the text.
    bool next(CsvRow& row) {
        while (_pos < _text.size()) {
            // Looked at only where a record starts, so a '#' or an empty line inside a quoted
            // field stays data. A line holding only spaces is not blank here and is read as a
            // record with one field.
            if (_text[_pos] == '#' || _text[_pos] == '\n' || _text.compare(_pos, 2, "\r\n") == 0) {
                skipLine();
                continue;
            }
            // Kept before reading, since quoted fields may carry the record over several lines.
            row.line = _line;
            row.fields.clear();
            readRecord(row.fields);
            return true;
        }
        return false;
    }

    [[noreturn]] void fail(int line, const std::string& what) const {
        throw SourceError(_source + ":" + std::to_string(line) + ": " + what);
    }

private:
    void skipLine() {
        while (_pos < _text.size() && _text[_pos] != '\n')
            ++_pos;
        if (_pos < _text.size()) {
            ++_pos;
            ++_line;
        }
    }

    // Reads one record and consumes its line end. Quoted fields may contain commas, line feeds and
    // doubled quotes: the source "a ""b"", c" in quotes gives the single field a "b", c.
    void readRecord(std::vector<std::string>& fields) {
        const int startLine = _line;
        std::string field;
        bool quoted = false;
        // Remembers that the current field had quotes after they have closed, so that only a comma
        // or a line end may follow. It also tells an empty quoted field from one that has not
        // begun.
        bool wasQuoted = false;
        while (_pos < _text.size()) {
            char c = _text[_pos++];
            if (quoted) {
                if (c == '"') {
                    // Two quotes in a row stand for one; a single quote closes the field.
                    if (_pos < _text.size() && _text[_pos] == '"') {
                        field += '"';
                        ++_pos;
                    } else {
                        quoted = false;
                    }
                } else {
                    if (c == '\n')
                        ++_line;
                    field += c;
                }
                continue;
            }
            if (c == '"') {
                if (!field.empty() || wasQuoted)
                    fail(_line,
                         "a quote inside an unquoted field (quote the whole field and double the quote)");
                quoted = wasQuoted = true;
            } else if (c == ',') {
                fields.push_back(std::move(field));
                // A moved-from string has an unspecified value, so it is cleared before the next
                // field is collected.
                field.clear();
                wasQuoted = false;
            } else if (c == '\n') {
                ++_line;
                fields.push_back(std::move(field));
                return;
            } else if (c == '\r' && (_pos >= _text.size() || _text[_pos] == '\n')) {
                // Windows line end: the '\n' that follows ends the record.
            } else {
                if (wasQuoted)
                    fail(_line, "text after the closing quote of a field");
                field += c;
            }
        }
        // Reports the line where the record started, as the current line is by now the end of the
        // file.
        if (quoted)
            fail(startLine, "a quoted field is not closed before the end of the file");
        // Reached when the last line has no line end; its final field must still be added.
        fields.push_back(std::move(field));
    }

    std::string _text;
    std::string _source;
    std::size_t _pos = 0;
    int _line = 1;
};

// The length of the UTF-8 sequence at `p` (1 to 4), or 0 when it is not well-formed: a stray
// continuation byte, a cut-off sequence, an overlong form, a surrogate or a code point past U+10FFFF.
std::size_t utf8Length(const std::string& text, std::size_t p) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(p);
    if (b0 < 0x80)
        return 1;
    std::size_t n = 0;
    // The allowed range of the second byte, narrowed below for four lead bytes. For example E0
    // needs at least A0, as lower values would encode a code point that fits in two bytes, and ED
    // allows at most 9F, which keeps surrogates out.
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 fall through to the refusal at the end, because they could only start overlong
    // forms.
    if (b0 >= 0xC2 && b0 <= 0xDF)
        n = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        if (b0 == 0xE0)
            lo = 0xA0;
        else if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F;
    } else
        return 0;
    // Checked before the following bytes are read, so a sequence cut off by the end of the text is
    // never read past it.
    if (p + n > text.size())
        return 0;
    for (std::size_t i = 1; i < n; ++i) {
        const unsigned char b = byte(p + i);
        if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF))
            return 0;
    }
    return n;
}

// Refuses bytes that no catalogue text may hold: the names end up in the database as UTF-8 text.
void checkBytes(const std::string& text, const std::string& source) {
    int line = 1;
    // Moves on by whole sequences, so each step starts at a lead byte. A leading byte-order mark
    // passes as an ordinary sequence of three bytes.
    for (std::size_t p = 0; p < text.size();) {
        if (text[p] == '\0')
            throw SourceError(source + ":" + std::to_string(line) + ": holds a NUL byte");
        const std::size_t n = utf8Length(text, p);
        if (n == 0)
            throw SourceError(source + ":" + std::to_string(line) + ": is not UTF-8 text");
        if (text[p] == '\n')
            ++line;
        p += n;
    }
}

// Converts a field to a number from 1 up or fails with the column's name.
int positiveNumber(const CsvReader& reader, int line, const std::string& column, const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "12x" is caught by the end check.
    // It skips no spaces and takes no plus sign, a number too large for int sets the error code,
    // and "0" or "-3" fail the range test. "07" is accepted as 7.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value < 1)
        reader.fail(line, column + " must be a whole number from 1 up, not \"" + text + "\"");
    return value;
}

} // namespace

// Identifies an item and names its sample file: type S, seq 12, part 3 gives "S-12-3". It is built
// from the numbers, so "07" and "7" in the source lead to the same key.
std::string CatalogueItem::key() const {
    return type + "-" + std::to_string(seq) + "-" + std::to_string(part);
}

std::vector<CatalogueItem> readCatalogue(std::istream& in, const std::string& sourceName) {
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    checkBytes(text, sourceName);
    CsvReader reader(std::move(text), sourceName);

    CsvRow row;
    if (!reader.next(row))
        reader.fail(1, "no header line (type,seq,part,name,title,download)");
    // Position of each known column in the records.
    std::vector<int> columnAt(COLUMNS.size(), -1);
    for (std::size_t i = 0; i < row.fields.size(); ++i) {
        std::size_t c = 0;
        while (c < COLUMNS.size() && COLUMNS[c] != row.fields[i])
            ++c;
        if (c == COLUMNS.size())
            reader.fail(row.line, "unknown column \"" + row.fields[i] + "\" in the header");
        if (columnAt[c] >= 0)
            reader.fail(row.line, "column \"" + COLUMNS[c] + "\" appears twice in the header");
        columnAt[c] = static_cast<int>(i);
    }
    for (std::size_t c = 0; c < REQUIRED_COLUMNS; ++c)
        if (columnAt[c] < 0)
            reader.fail(row.line, "the header lacks the column \"" + COLUMNS[c] + "\"");
    const std::size_t width = row.fields.size();

    std::vector<CatalogueItem> items;
    std::set<std::string> keys;
    std::map<std::string, int> downloads; // id -> line of its first use
    const int headerLine = row.line;
    while (reader.next(row)) {
        if (row.fields.size() != width)
            reader.fail(row.line, "expected " + std::to_string(width) + " fields, found " +
                                      std::to_string(row.fields.size()));
        static const std::string none;
        auto field = [&](int c) -> const std::string& {
            return columnAt[c] < 0 ? none : row.fields[columnAt[c]];
        };
        CatalogueItem item;
        item.line = row.line;
        item.type = field(0);
        if (item.type != "S" && item.type != "L" && item.type != "Y")
            reader.fail(row.line, "type must be S, L or Y, not \"" + item.type + "\"");
        item.seq = positiveNumber(reader, row.line, "seq", field(1));
        item.part = positiveNumber(reader, row.line, "part", field(2));
        item.name = field(3);
        if (item.name.empty())
            reader.fail(row.line, "the name is empty");
        item.title = field(4);
        item.download = field(5);
        // The id goes into the download address as a query value: keep it to characters that need
        // no escaping anywhere.
        for (const char c : item.download)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
                reader.fail(row.line, "the download id \"" + item.download +
                                          "\" may hold only letters, digits, \"-\" and \"_\"");
        // Two items with one id would both play the same recording.
        if (!item.download.empty()) {
            const auto [first, fresh] = downloads.emplace(item.download, row.line);
            if (!fresh)
                reader.fail(row.line, "the download id \"" + item.download + "\" is already used on line " +
                                          std::to_string(first->second));
        }
        const std::string& length = field(6);
        item.sha256 = field(7);
        if (length.empty() != item.sha256.empty())
            reader.fail(row.line, "length and sha256 are given together or not at all");
        if (!length.empty()) {
            auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), item.length);
            if (ec != std::errc() || end != length.data() + length.size() || item.length < 1)
                reader.fail(row.line,
                            "length must be a whole number of bytes from 1 up, not \"" + length + "\"");
            if (item.sha256.size() != 64 ||
                item.sha256.find_first_not_of("0123456789abcdef") != std::string::npos)
                reader.fail(row.line, "sha256 must be 64 lower-case hex digits, not \"" + item.sha256 + "\"");
        }
        if (!keys.insert(item.key()).second)
            reader.fail(row.line, "type " + item.type + ", seq " + std::to_string(item.seq) + ", part " +
                                      std::to_string(item.part) + " is listed twice");
        items.push_back(std::move(item));
    }
    if (items.empty())
        reader.fail(headerLine, "no items after the header: the catalogue would be empty");
    return items;
}

namespace {

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

std::string catalogueText(const std::string& original, const std::vector<CatalogueItem>& items) {
    std::string text;
    // The comment block that introduces the source, up to its first record.
    for (std::size_t at = 0; at < original.size() && original[at] == '#';) {
        const std::size_t end = original.find('\n', at);
        text += original.substr(at, end == std::string::npos ? std::string::npos : end - at) + "\n";
        at = end == std::string::npos ? original.size() : end + 1;
    }
    text += "type,seq,part,name,title,download,length,sha256\n";
    for (const auto& item : items) {
        text += item.type + "," + std::to_string(item.seq) + "," + std::to_string(item.part) + "," +
                csvField(item.name) + "," + csvField(item.title) + "," + csvField(item.download) + "," +
                (item.length > 0 ? std::to_string(item.length) : std::string()) + "," + item.sha256 + "\n";
    }
    return text;
}

std::vector<CatalogueItem> readCatalogueFile(const std::filesystem::path& file) {
    // Opened in binary mode so that no line ends are translated and the byte checks see the file
    // as it is.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw SourceError(file.string() + ": cannot be read");
    return readCatalogue(in, file.string());
}

// Loads the sample recordings into memory, keyed as CatalogueItem::key. Items without a sample are
// fine, but a sample without an item is an error, so a mistyped file name does not go unnoticed.
std::map<std::string, std::string> readSamples(const std::filesystem::path& folder,
                                               const std::vector<CatalogueItem>& items) {
    std::map<std::string, std::string> samples;
    std::error_code ec;
    // A folder that does not exist simply means no samples.
    if (!std::filesystem::is_directory(folder, ec))
        return samples;
    std::set<std::string> keys;
    for (const auto& item : items)
        keys.insert(item.key());
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const auto& path = entry.path();
        // The extension is compared with its case, so other files, including "x.MP3", are passed
        // over without a message.
        if (!entry.is_regular_file() || path.extension() != ".mp3")
            continue;
        const std::string key = path.stem().string();
        if (!keys.contains(key))
            throw SourceError(
                path.string() +
                ": names no catalogue item (expected <type>-<seq>-<part>.mp3 of a listed item)");
        std::ifstream in(path, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // The iterators read the stream buffer and leave the stream's state alone, so this catches
        // a file that failed to open. It comes before the empty check, which would otherwise
        // report the wrong cause.
        if (!in.good() && !in.eof())
            throw SourceError(path.string() + ": cannot be read");
        if (bytes.empty())
            throw SourceError(path.string() + ": is empty");
        samples.emplace(key, std::move(bytes));
    }
    return samples;
}

} // namespace varelta::catalogue
