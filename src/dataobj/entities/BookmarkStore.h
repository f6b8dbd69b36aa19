#pragma once

#include "data/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varelta::data {
class SQLManager;
}

namespace varelta {

// The listener's bookmarks as they are kept in the database (table bookmark): rows of their own
// keyed by the item, never part of the recording's rows, so removing a recording keeps them and
// backup and restore carry them. A place is a sample of the recording, so a bookmark means an
// exact place. Every function throws DbError when the engine fails.
class BookmarkStore {
public:
    struct Bookmark {
        std::int64_t id = 0;
        std::string uid;         // the catalogue item's
        std::int64_t sample = 0; // the place, in samples of the recording from its start
        int rate = 0;            // the recording's samples per second
        std::string note;
        std::int64_t created = 0; // milliseconds since the epoch
        std::string itemName;     // the item's name and title, read with the bookmark
        std::string itemTitle;

        // The place in milliseconds (0 for a rate of 0).
        std::int64_t positionMs() const { return rate > 0 ? sample * 1000 / rate : 0; }
        bool operator==(const Bookmark&) const = default;
    };
    enum class Order { Newest, ByItem };

    explicit BookmarkStore(data::SQLManager& sql) : _sql(sql) {}

    // The table and its index, when missing: the step that brings bookmarks to a library.
    static void createTable(data::SQLManager& sql);

    // Stores a new bookmark (its id is ignored) and gives its id.
    std::int64_t add(const Bookmark& bookmark);
    // Stores `bookmark` again under its own id (the undo of a deletion).
    void reinsert(const Bookmark& bookmark);
    // False when no bookmark has this id.
    bool setNote(std::int64_t id, const std::string& note);
    bool remove(std::int64_t id);

    std::optional<Bookmark> find(std::int64_t id) const;
    // The item's bookmarks, by their place.
    std::vector<Bookmark> ofItem(const std::string& uid) const;
    // All bookmarks (newest first, or by the item's name and then the place), only those whose
    // note holds `search` as it stands (its "%" and "_" are letters; case folded as the lists' LIKE
    // folds it) when it is not empty.
    std::vector<Bookmark> all(Order order, const std::string& search = {}) const;
    std::int64_t count() const;

private:
    std::vector<Bookmark> select(const std::string& where, const std::string& orderBy,
                                 const std::vector<std::pair<std::string, data::Value>>& params) const;

    data::SQLManager& _sql;
};

} // namespace varelta
