#include "dataobj/ADM.h"

#include <QLoggingCategory>

// The bookmarks: each call is one statement of the store, and none throws.

Q_DECLARE_LOGGING_CATEGORY(lcAdm)

namespace varelta {

namespace {

template <class F, class R> R guarded(const char* what, R fallback, F&& work) {
    try {
        return work();
    } catch (const std::exception& e) {
        qCWarning(lcAdm) << what << "failed:" << e.what();
        return fallback;
    }
}

} // namespace

std::optional<std::int64_t> ADM::addBookmark(const BookmarkStore::Bookmark& bookmark) {
    return guarded("adding a bookmark", std::optional<std::int64_t>(), [&]() -> std::optional<std::int64_t> {
        const std::int64_t id = BookmarkStore(_dm->SQLMan()).add(bookmark);
        if (id <= 0)
            return std::nullopt;
        return id;
    });
}

bool ADM::setBookmarkNote(std::int64_t id, const std::string& note) {
    return guarded("changing a bookmark's note", false,
                   [&] { return BookmarkStore(_dm->SQLMan()).setNote(id, note); });
}

bool ADM::deleteBookmark(std::int64_t id) {
    return guarded("deleting a bookmark", false, [&] { return BookmarkStore(_dm->SQLMan()).remove(id); });
}

bool ADM::reinsertBookmark(const BookmarkStore::Bookmark& bookmark) {
    return guarded("restoring a bookmark", false, [&] {
        BookmarkStore(_dm->SQLMan()).reinsert(bookmark);
        return true;
    });
}

std::optional<BookmarkStore::Bookmark> ADM::bookmark(std::int64_t id) {
    return guarded("reading a bookmark", std::optional<BookmarkStore::Bookmark>(),
                   [&] { return BookmarkStore(_dm->SQLMan()).find(id); });
}

std::vector<BookmarkStore::Bookmark> ADM::bookmarksOf(const std::string& uid) {
    return guarded("reading an item's bookmarks", std::vector<BookmarkStore::Bookmark>(),
                   [&] { return BookmarkStore(_dm->SQLMan()).ofItem(uid); });
}

std::vector<BookmarkStore::Bookmark> ADM::bookmarks(BookmarkStore::Order order, const std::string& search) {
    return guarded("reading the bookmarks", std::vector<BookmarkStore::Bookmark>(),
                   [&] { return BookmarkStore(_dm->SQLMan()).all(order, search); });
}

} // namespace varelta
