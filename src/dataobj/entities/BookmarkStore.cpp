#include "dataobj/entities/BookmarkStore.h"

#include "data/SQLManager.h"
#include "data/SQLStatement.h"

namespace varelta {

namespace {

constexpr const char* COLUMNS =
    "SELECT b.id AS id, b.et_id AS et_id, b.sample AS sample, b.rate AS rate, "
    "b.note AS note, b.created AS created, coalesce(t.name, '') AS name, "
    "coalesce(t.title, '') AS title FROM bookmark b LEFT JOIN empThree t ON t.uid = b.et_id";

// The text to find as a LIKE pattern that matches it literally anywhere.
std::string anywhere(const std::string& text) {
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

} // namespace

void BookmarkStore::createTable(data::SQLManager& sql) {
    sql.createStatement("CREATE TABLE IF NOT EXISTS bookmark (id INTEGER PRIMARY KEY, et_id TEXT NOT NULL, "
                        "sample INTEGER NOT NULL, rate INTEGER NOT NULL, note TEXT NOT NULL DEFAULT '', "
                        "created INTEGER NOT NULL)")
        .execute();
    sql.createStatement("CREATE INDEX IF NOT EXISTS bookmark_item ON bookmark (et_id, sample)").execute();
}

std::int64_t BookmarkStore::add(const Bookmark& bookmark) {
    data::SQLStatement insert =
        _sql.createStatement("INSERT INTO bookmark (et_id, sample, rate, note, created) VALUES (:uid, "
                             ":sample, :rate, :note, :created) "
                             "RETURNING id");
    insert.setParameter(":uid", data::Value(bookmark.uid));
    insert.setParameter(":sample", data::Value(bookmark.sample));
    insert.setParameter(":rate", data::Value(bookmark.rate));
    insert.setParameter(":note", data::Value(bookmark.note));
    insert.setParameter(":created", data::Value(bookmark.created));
    const auto result = insert.execute();
    return result.rows.empty() ? 0 : result.rows.front()->get("id").toInteger().value_or(0);
}

void BookmarkStore::reinsert(const Bookmark& bookmark) {
    data::SQLStatement insert =
        _sql.createStatement("INSERT OR REPLACE INTO bookmark (id, et_id, sample, rate, note, created) "
                             "VALUES (:id, :uid, :sample, :rate, :note, :created)");
    insert.setParameter(":id", data::Value(bookmark.id));
    insert.setParameter(":uid", data::Value(bookmark.uid));
    insert.setParameter(":sample", data::Value(bookmark.sample));
    insert.setParameter(":rate", data::Value(bookmark.rate));
    insert.setParameter(":note", data::Value(bookmark.note));
    insert.setParameter(":created", data::Value(bookmark.created));
    insert.execute();
}

bool BookmarkStore::setNote(std::int64_t id, const std::string& note) {
    data::SQLStatement update = _sql.createStatement("UPDATE bookmark SET note = :note WHERE id = :id");
    update.setParameter(":note", data::Value(note));
    update.setParameter(":id", data::Value(id));
    return update.execute().rowsAffected > 0;
}

bool BookmarkStore::remove(std::int64_t id) {
    data::SQLStatement del = _sql.createStatement("DELETE FROM bookmark WHERE id = :id");
    del.setParameter(":id", data::Value(id));
    return del.execute().rowsAffected > 0;
}

std::optional<BookmarkStore::Bookmark> BookmarkStore::find(std::int64_t id) const {
    auto found = select("b.id = :id", "b.id", {{":id", data::Value(id)}});
    if (found.empty())
        return std::nullopt;
    return found.front();
}

std::vector<BookmarkStore::Bookmark> BookmarkStore::ofItem(const std::string& uid) const {
    return select("b.et_id = :uid", "b.sample, b.id", {{":uid", data::Value(uid)}});
}

std::vector<BookmarkStore::Bookmark> BookmarkStore::all(Order order, const std::string& search) const {
    const std::string orderBy =
        order == Order::Newest ? "b.created DESC, b.id DESC" : "name, title, b.et_id, b.sample, b.id";
    if (search.empty())
        return select({}, orderBy, {});
    return select("b.note LIKE :pattern ESCAPE '\\'", orderBy, {{":pattern", data::Value(anywhere(search))}});
}

std::int64_t BookmarkStore::count() const {
    const auto result = _sql.createStatement("SELECT COUNT(*) AS n FROM bookmark").execute();
    return result.rows.empty() ? 0 : result.rows.front()->get("n").toInteger().value_or(0);
}

std::vector<BookmarkStore::Bookmark>
BookmarkStore::select(const std::string& where, const std::string& orderBy,
                      const std::vector<std::pair<std::string, data::Value>>& params) const {
    std::string sql = COLUMNS;
    if (!where.empty())
        sql += " WHERE " + where;
    sql += " ORDER BY " + orderBy;
    data::SQLStatement statement = _sql.createStatement(sql);
    for (const auto& [name, value] : params)
        statement.setParameter(name, value);
    const auto result = statement.execute();
    std::vector<Bookmark> bookmarks;
    bookmarks.reserve(result.rows.size());
    for (const auto& row : result.rows) {
        Bookmark b;
        b.id = row->get("id").toInteger().value_or(0);
        b.uid = row->get("et_id").toString();
        b.sample = row->get("sample").toInteger().value_or(0);
        b.rate = static_cast<int>(row->get("rate").toInteger().value_or(0));
        b.note = row->get("note").toString();
        b.created = row->get("created").toInteger().value_or(0);
        b.itemName = row->get("name").toString();
        b.itemTitle = row->get("title").toString();
        bookmarks.push_back(std::move(b));
    }
    return bookmarks;
}

} // namespace varelta
