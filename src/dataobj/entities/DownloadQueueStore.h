#pragma once

#include <string>
#include <vector>

namespace varelta::data {
class SQLManager;
}

namespace varelta {

// The download queue as it is kept in the database (table downloadQueue), so a quit or a kill
// loses none of it: the items in their order, each waiting (no failure) or failed with the text
// that says why. Every function throws DbError when the engine fails.
class DownloadQueueStore {
public:
    struct Item {
        std::string uid;
        std::string failure; // empty while it waits or runs
        bool operator==(const Item&) const = default;
    };

    explicit DownloadQueueStore(data::SQLManager& sql) : _sql(sql) {}

    // The table, when missing: the step from schema 3.
    static void createTable(data::SQLManager& sql);

    std::vector<Item> items() const;
    // Replaces the stored queue with `items`, in their order; run inside a transaction so a kill
    // leaves the old queue or the new one.
    void replace(const std::vector<Item>& items);

private:
    data::SQLManager& _sql;
};

} // namespace varelta
