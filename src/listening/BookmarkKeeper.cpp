#include "listening/BookmarkKeeper.h"

#include "dataobj/ADM.h"
#include "listening/Playback.h"

#include <QDateTime>

namespace varelta {

BookmarkKeeper::BookmarkKeeper(Playback* playback, QObject* parent) : QObject(parent), _playback(playback) {
    _undoTimer.setSingleShot(true);
    _undoTimer.setInterval(UNDO_MS);
    connect(&_undoTimer, &QTimer::timeout, this, [this] {
        _removed.reset();
        emit undoExpired();
    });
    // After the load's own placing (the resume position), never inside it.
    if (_playback)
        connect(_playback, &Playback::soundLoaded, this, [this] {
            if (_pending)
                QTimer::singleShot(0, this, &BookmarkKeeper::placePending);
        });
}

void BookmarkKeeper::playFrom(const Bookmark& bookmark) {
    _pending = bookmark;
    placePending();
}

void BookmarkKeeper::placePending() {
    if (!_pending || !_playback || !_playback->empThree() || _playback->empThree()->uid() != _pending->uid ||
        !_playback->isReady())
        return;
    const Bookmark bookmark = *_pending;
    _pending.reset();
    // In milliseconds as a double, the sample comes back whole where the channel starts.
    _playback->seekTo(static_cast<double>(bookmark.sample) * 1000.0 / _playback->sampleRate());
    emit playRequested();
}

std::optional<std::int64_t> BookmarkKeeper::addHere(const QString& note) {
    if (!_playback || !_playback->empThree() || !_playback->hasSound() || _playback->sampleRate() <= 0)
        return std::nullopt;
    Bookmark bookmark;
    bookmark.uid = _playback->empThree()->uid();
    bookmark.sample = _playback->positionSample();
    bookmark.rate = _playback->sampleRate();
    bookmark.note = note.toStdString();
    bookmark.created = QDateTime::currentMSecsSinceEpoch();
    const auto id = ADM::instance().addBookmark(bookmark);
    if (!id)
        return std::nullopt;
    emit added(*id);
    emit changed();
    return id;
}

bool BookmarkKeeper::setNote(std::int64_t id, const QString& note) {
    if (!ADM::instance().setBookmarkNote(id, note.toStdString()))
        return false;
    emit changed();
    return true;
}

bool BookmarkKeeper::remove(std::int64_t id) {
    const auto bookmark = ADM::instance().bookmark(id);
    if (!bookmark || !ADM::instance().deleteBookmark(id))
        return false;
    _removed = bookmark;
    _undoTimer.start();
    emit changed();
    return true;
}

bool BookmarkKeeper::undo() {
    if (!_removed)
        return false;
    if (!ADM::instance().reinsertBookmark(*_removed))
        return false;
    _removed.reset();
    _undoTimer.stop();
    emit changed();
    return true;
}

std::vector<BookmarkKeeper::Bookmark> BookmarkKeeper::ofLoadedItem() const {
    if (!_playback || !_playback->empThree())
        return {};
    return ADM::instance().bookmarksOf(_playback->empThree()->uid());
}

QString BookmarkKeeper::formatTime(std::int64_t ms) {
    const std::int64_t seconds = std::max<std::int64_t>(ms, 0) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString BookmarkKeeper::firstLine(const std::string& note) {
    const QString text = QString::fromStdString(note);
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return (end < 0 ? text : text.left(end)).trimmed();
}

} // namespace varelta
