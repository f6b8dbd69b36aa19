#pragma once

#include "data/Value.h"
#include "dataobj/entities/BookmarkStore.h"
#include "listening/BookmarkKeeper.h"
#include "views/BookmarkNoteEditor.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <optional>

namespace varelta {

class BookmarkNotice;
class ClipSpanEditor;
class FileChooser;
struct LongPressMenuEvent;

// What the bookmark lists (the play screen's and the Bookmarks screen) do alike: their rows, the
// rows' press-and-hold menu (Edit note, Delete with a moment to undo, Save clip) and the note editor.
class BookmarkActions : public QObject {
    Q_OBJECT
public:
    static inline const QString EDIT_NOTE = QStringLiteral("EDIT_NOTE");
    static inline const QString DELETE = QStringLiteral("DELETE_BOOKMARK");
    static inline const QString SAVE_CLIP = QStringLiteral("SAVE_CLIP");
    static inline const QString EXPORT_ITEM = QStringLiteral("EXPORT_ITEM_BOOKMARKS");
    // The clip's span around the bookmark, in seconds, as settings (sysParam); 10 and 20 when unset.
    static constexpr const char* CLIP_SECONDS_BEFORE = "CLIP_SECONDS_BEFORE";
    static constexpr const char* CLIP_SECONDS_AFTER = "CLIP_SECONDS_AFTER";

    // `host`: the widget the pop-ups open over; `notice`: where deletions offer their undo.
    BookmarkActions(QWidget* host, BookmarkNotice* notice, QObject* parent = nullptr);

    void setKeeper(BookmarkKeeper* keeper) { _keeper = keeper; }
    BookmarkKeeper* keeper() const { return _keeper; }

    // A list row: "id", "uid", "time" (h:mm:ss), "note" (its first line), "item" (the item's name),
    // "place" (the time and the item).
    static data::Value row(const BookmarkStore::Bookmark& bookmark);
    static data::List rows(const std::vector<BookmarkStore::Bookmark>& bookmarks);
    static std::int64_t idOf(const data::Value& row);
    // Edit note, Delete, Save clip; with `exportItem`, also the export of the row's item's bookmarks.
    static QList<QVariantMap> menuItems(bool exportItem = false);

    // The row menu's choice, carried out.
    void handle(const LongPressMenuEvent& event);
    // Opens the note editor for the bookmark; the note is stored when saved.
    BookmarkNoteEditor* editNote(std::int64_t id);
    // Deletes it and offers Undo in the notice.
    bool remove(std::int64_t id);
    // "Save clip": the span (kept in the settings for the next clip), then the file chooser, then
    // the clip cut from the stored recording.
    ClipSpanEditor* chooseClip(std::int64_t id);
    FileChooser* chooseClipFile(std::int64_t id);
    // Writes the bookmark's clip to `path`; empty when written, else the message shown.
    QString saveClip(std::int64_t id, const QString& path);
    // "Export bookmarks…" of one item: the file chooser, then its bookmarks by their place.
    FileChooser* chooseExport(const std::string& uid);
    QString exportItem(const std::string& uid, const QString& path);
    BookmarkNoteEditor* editor() const { return _editor; }

signals:
    // The actions changed a bookmark (the lists read theirs again).
    void changed();

private:
    QWidget* _host;
    BookmarkNotice* _notice;
    QPointer<BookmarkKeeper> _keeper;
    QPointer<BookmarkNoteEditor> _editor;
};

} // namespace varelta
