#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace varelta::catalogue {

// One line of the catalogue source: a sermon, letter or saying (or one part of a longer one).
struct CatalogueItem {
    std::string type; // "S", "L" or "Y"
    int seq = 0;
    int part = 0;
    std::string name;
    std::string title;
    std::string download;
    // The recording at the download host, as its bytes must arrive: its length and SHA-256 (64
    // lower-case hex digits). 0 and empty where the source does not know them.
    std::int64_t length = 0;
    std::string sha256;
    int line = 0; // where it stands in the source, for messages

    // The natural key (type, seq, part) as the sample file names spell it: "S-12-1".
    std::string key() const;
};

// A fault in the source or the samples; the message names the file and, where it has one, the line.
class SourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the catalogue source: CSV with a header naming the columns type, seq, part, name, title and
// download, and optionally length and sha256 (in any order), fields quoted with '"' when they hold a
// comma, a quote or a line break, and '#' lines as comments. Every item is checked: a known type,
// positive seq and part, a name, a natural key that no earlier line used, and a length and SHA-256
// that are both given (a whole number from 1 up, 64 lower-case hex digits) or both empty. Throws
// SourceError on the first fault.
std::vector<CatalogueItem> readCatalogue(std::istream& in, const std::string& sourceName);
std::vector<CatalogueItem> readCatalogueFile(const std::filesystem::path& file);

// The source text again with `items` in place of its items, in the columns type, seq, part, name,
// title, download, length and sha256: the comment lines before the header of `original` stay as
// they are; fields are quoted where they must be. readCatalogue() of the result gives `items`.
std::string catalogueText(const std::string& original, const std::vector<CatalogueItem>& items);

// The sample recordings of a folder: every "<type>-<seq>-<part>.mp3" keyed by that natural key, with its
// bytes. A file of another name ending in ".mp3", an empty file or a sample whose item is not in
// `items` throws SourceError; files of other extensions are ignored. A missing folder gives none.
std::map<std::string, std::string> readSamples(const std::filesystem::path& folder,
                                               const std::vector<CatalogueItem>& items);

} // namespace varelta::catalogue
