#pragma once

#include "dataobj/entities/BookmarkStore.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>
#include <vector>

namespace varelta {

class Playback;

// The listener's bookmarks as the screens use them: marking the place being heard (read from the
// playback's clock, so the sound goes on untouched), notes, and a deletion that can be taken back
// for a few seconds. Rows are kept by ADM; the screens show what the signals say.
class BookmarkKeeper : public QObject {
    Q_OBJECT
public:
    using Bookmark = BookmarkStore::Bookmark;
    // How long a deleted bookmark can be put back.
    static constexpr int UNDO_MS = 5000;

    explicit BookmarkKeeper(Playback* playback, QObject* parent = nullptr);

    // Marks the place heard now (or where play would start) in the loaded recording; none when no
    // recording is loaded or the row could not be written. Only reads the playback.
    std::optional<std::int64_t> addHere(const QString& note = {});
    bool setNote(std::int64_t id, const QString& note);
    // Deletes it and keeps it for undo() until UNDO_MS have passed or another is deleted.
    bool remove(std::int64_t id);
    bool undo();
    bool canUndo() const { return _removed.has_value(); }
    const QTimer& undoTimer() const { return _undoTimer; }

    // Plays from the bookmark's place: at once when its item is loaded, else as soon as it is
    // (the screen that opens the item loads it).
    void playFrom(const Bookmark& bookmark);

    // The loaded item's bookmarks by their place; empty with none loaded.
    std::vector<Bookmark> ofLoadedItem() const;

    // "h:mm:ss" of a position in milliseconds.
    static QString formatTime(std::int64_t ms);
    // The note's first line, for a list row.
    static QString firstLine(const std::string& note);

signals:
    void added(std::int64_t id);
    // A bookmark was added, edited, deleted or put back.
    void changed();
    // The deleted one can no longer be put back.
    void undoExpired();
    // playFrom() has placed the playback: sounding is the session's to start.
    void playRequested();

private:
    void placePending();

    Playback* _playback;
    std::optional<Bookmark> _pending;
    std::optional<Bookmark> _removed;
    QTimer _undoTimer;
};

} // namespace varelta
