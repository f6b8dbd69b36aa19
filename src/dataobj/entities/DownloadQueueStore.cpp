/*
 * Keeps an ordered list of uids and their failure texts in one table, which is read whole and
 * rewritten whole. The order lives in the seq column, which items() sorts by but does not hand
 * back.
 */
#include "dataobj/entities/DownloadQueueStore.h"

#include "data/SQLManager.h"
#include "data/SQLStatement.h"

namespace varelta {

void DownloadQueueStore::createTable(data::SQLManager& sql) {
    sql.createStatement("CREATE TABLE IF NOT EXISTS downloadQueue (et_id TEXT PRIMARY KEY NOT NULL, "
                        "seq INTEGER NOT NULL, failure TEXT NOT NULL DEFAULT '')")
        .execute();
}

std::vector<DownloadQueueStore::Item> DownloadQueueStore::items() const {
    const auto rows = _sql.createStatement("SELECT et_id, failure FROM downloadQueue ORDER BY seq").execute();
    std::vector<Item> items;
    items.reserve(rows.rows.size());
    for (const auto& row : rows.rows)
        items.push_back({row->get("et_id").toString(), row->get("failure").toString()});
    return items;
}

void DownloadQueueStore::replace(const std::vector<Item>& items) {
    _sql.createStatement("DELETE FROM downloadQueue").execute();
    // A uid that occurs twice keeps its first place, since the primary key makes the second insert
    // do nothing: A, B, A stores A at 0 and B at 1, and 2 is used up.
    data::SQLStatement insert =
        _sql.createStatement("INSERT OR IGNORE INTO downloadQueue (et_id, seq, failure) VALUES (:uid, :seq, :failure)");
    std::int64_t seq = 0;
    for (const Item& item : items) {
        insert.setParameter(":uid", data::Value(item.uid));
        insert.setParameter(":seq", data::Value(seq++));
        insert.setParameter(":failure", data::Value(item.failure));
        insert.execute();
    }
}

} // namespace varelta
