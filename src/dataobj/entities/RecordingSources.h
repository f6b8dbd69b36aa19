#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varelta::data {
class SQLManager;
}

namespace varelta {

// What the catalogue knows of each item's recording at the download host: its length in bytes and
// its SHA-256, so a download can tell the host's recording from any other body of the same length.
// A table of its own (recordingSource), one row per item that has the two; an item without a row
// is one whose recording the catalogue does not know, and its downloads are not compared.
//
// Every function throws DbError when the engine fails.
class RecordingSources {
public:
    struct Source {
        std::int64_t length = 0;
        std::string sha256; // 64 lower-case hex digits
        bool operator==(const Source&) const = default;
    };
    // One item of the shipped catalogue source, by its natural key (made from catalogue.csv by the
    // build, see known()).
    struct Known {
        const char* type;
        int seq;
        int part;
        std::int64_t length;
        const char* sha256;
    };

    // The table, when missing.
    static void createTable(data::SQLManager& sql);
    // The step from schema 4, inside the migration's transaction: the table, and a row for each of
    // the file's items that the shipped catalogue knows (by type, seq and part); the rest have none.
    static void addToSchemaFour(data::SQLManager& sql);
    // The recordings of the shipped catalogue source whose bytes it knows.
    static const std::vector<Known>& known();

    // Null when the catalogue does not know the item's recording.
    static std::optional<Source> of(data::SQLManager& sql, const std::string& uid);
    static void set(data::SQLManager& sql, const std::string& uid, const Source& source);
};

} // namespace varelta
