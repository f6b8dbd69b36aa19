#include "views/BookmarkActions.h"

#include "data/Record.h"
#include "dataobj/ADM.h"
#include "listening/BookmarkExporter.h"
#include "listening/BookmarkKeeper.h"
#include "listening/ClipCutter.h"
#include "platform/FileSystem.h"
#include "ui/alert/AlertBox.h"
#include "ui/components/ItemList.h"
#include "ui/file/FileChooser.h"
#include "views/BookmarkNoteEditor.h"
#include "views/BookmarkNotice.h"
#include "views/ClipSpanEditor.h"

#include <QDir>
#include <QFileDialog>

namespace varelta {

BookmarkActions::BookmarkActions(QWidget* host, BookmarkNotice* notice, QObject* parent)
    : QObject(parent), _host(host), _notice(notice) {}

data::Value BookmarkActions::row(const BookmarkStore::Bookmark& bookmark) {
    const QString time = BookmarkKeeper::formatTime(bookmark.positionMs());
    const QString note = BookmarkKeeper::firstLine(bookmark.note);
    const QString item = BookmarkExporter::itemLabel(bookmark);
    return data::Value(
        data::Record::make({{"id", data::Value(bookmark.id)},
                            {"uid", data::Value(bookmark.uid)},
                            {"time", data::Value(time.toStdString())},
                            {"note", data::Value(note.toStdString())},
                            {"item", data::Value(item.toStdString())},
                            {"place", data::Value((time + QStringLiteral(" · ") + item).toStdString())}}));
}

data::List BookmarkActions::rows(const std::vector<BookmarkStore::Bookmark>& bookmarks) {
    data::List list;
    list.reserve(bookmarks.size());
    for (const auto& b : bookmarks)
        list.push_back(row(b));
    return list;
}

std::int64_t BookmarkActions::idOf(const data::Value& row) {
    if (!row.is(data::Value::Kind::Record) || !row.asRecord())
        return 0;
    return row.asRecord()->get("id").toInteger().value_or(0);
}

QList<QVariantMap> BookmarkActions::menuItems(bool exportItem) {
    QList<QVariantMap> items{{{"id", EDIT_NOTE}, {"name", tr("Edit note")}},
                             {{"id", DELETE}, {"name", tr("Delete")}},
                             {{"id", SAVE_CLIP}, {"name", tr("Save clip")}}};
    if (exportItem)
        items.append({{"id", EXPORT_ITEM}, {"name", tr("Export bookmarks…")}});
    items.append({{"id", ItemList::CANCEL}, {"name", tr("Cancel")}});
    return items;
}

void BookmarkActions::handle(const LongPressMenuEvent& event) {
    const std::int64_t id = idOf(event.selectedItem);
    if (id <= 0)
        return;
    if (event.id == EDIT_NOTE)
        editNote(id);
    else if (event.id == DELETE)
        remove(id);
    else if (event.id == SAVE_CLIP)
        chooseClip(id);
    else if (event.id == EXPORT_ITEM && event.selectedItem.asRecord())
        chooseExport(event.selectedItem.asRecord()->get("uid").toString());
}

FileChooser* BookmarkActions::chooseExport(const std::string& uid) {
    const auto bookmarks = ADM::instance().bookmarksOf(uid);
    const QString name = bookmarks.empty()
                             ? tr("Bookmarks.md")
                             : tr("Bookmarks of %1.md").arg(BookmarkExporter::itemLabel(bookmarks.front()));
    FileChooser* chooser = FileChooser::open(_host, FileChooser::Purpose::Save, tr("Export bookmarks"),
                                             FileSystem::documentsFolder(),
                                             QString(name).replace(QLatin1Char('/'), QLatin1Char('_')));
    chooser->dialog()->setNameFilters({tr("Markdown (*.md)"), tr("CSV (*.csv)")});
    chooser->dialog()->setDefaultSuffix(QStringLiteral("md"));
    connect(chooser, &FileChooser::chosen, this, [this, uid](const QString& path) { exportItem(uid, path); });
    return chooser;
}

QString BookmarkActions::exportItem(const std::string& uid, const QString& path) {
    const auto bookmarks = ADM::instance().bookmarksOf(uid);
    const QString error = BookmarkExporter::write(path, BookmarkExporter::formatOf(path), bookmarks);
    if (!error.isEmpty())
        AlertBox::Show(_host, error, tr("Export bookmarks"));
    else if (_notice)
        _notice->showNotice(tr("Bookmarks exported: %1").arg(bookmarks.size()), tr("OK"), nullptr);
    return error;
}

namespace {

int clipSeconds(const char* key, std::int64_t fallbackMs) {
    const auto value = ADM::instance().getParamValue(key);
    bool ok = false;
    const int n = value ? QString::fromStdString(*value).toInt(&ok) : 0;
    return ok && n >= 0 && n <= ClipSpanEditor::MAX_SECONDS ? n : static_cast<int>(fallbackMs / 1000);
}

} // namespace

ClipSpanEditor* BookmarkActions::chooseClip(std::int64_t id) {
    auto* editor = new ClipSpanEditor(_host, clipSeconds(CLIP_SECONDS_BEFORE, ClipCutter::BEFORE_MS),
                                      clipSeconds(CLIP_SECONDS_AFTER, ClipCutter::AFTER_MS));
    connect(editor, &PopUp::closed, editor, &QObject::deleteLater);
    connect(editor, &ClipSpanEditor::chosen, this, [this, id](int before, int after) {
        ADM::instance().setParamValue(CLIP_SECONDS_BEFORE, std::to_string(before));
        ADM::instance().setParamValue(CLIP_SECONDS_AFTER, std::to_string(after));
        chooseClipFile(id);
    });
    editor->open();
    return editor;
}

FileChooser* BookmarkActions::chooseClipFile(std::int64_t id) {
    const auto bookmark = ADM::instance().bookmark(id);
    if (!bookmark)
        return nullptr;
    FileChooser* chooser =
        FileChooser::open(_host, FileChooser::Purpose::Save, tr("Save clip"), FileSystem::documentsFolder(),
                          ClipCutter::fileNameOf(*bookmark));
    chooser->dialog()->setDefaultSuffix(QStringLiteral("mp3"));
    connect(chooser, &FileChooser::chosen, this, [this, id](const QString& path) { saveClip(id, path); });
    return chooser;
}

QString BookmarkActions::saveClip(std::int64_t id, const QString& path) {
    const auto bookmark = ADM::instance().bookmark(id);
    if (!bookmark)
        return {};
    const QString error =
        ClipCutter::save(*bookmark, path, 1000LL * clipSeconds(CLIP_SECONDS_BEFORE, ClipCutter::BEFORE_MS),
                         1000LL * clipSeconds(CLIP_SECONDS_AFTER, ClipCutter::AFTER_MS));
    if (!error.isEmpty())
        AlertBox::Show(_host, error, tr("Save clip"));
    else if (_notice)
        _notice->showNotice(tr("Clip saved to %1").arg(QDir::toNativeSeparators(path)), tr("OK"), nullptr);
    return error;
}

BookmarkNoteEditor* BookmarkActions::editNote(std::int64_t id) {
    const auto bookmark = ADM::instance().bookmark(id);
    if (!bookmark || !_keeper)
        return nullptr;
    if (_editor)
        _editor->deleteLater();
    _editor = new BookmarkNoteEditor(_host, BookmarkKeeper::formatTime(bookmark->positionMs()),
                                     QString::fromStdString(bookmark->note));
    connect(_editor, &BookmarkNoteEditor::saved, this, [this, id](const QString& note) {
        if (_keeper && _keeper->setNote(id, note))
            emit changed();
    });
    connect(_editor, &PopUp::closed, _editor, &QObject::deleteLater);
    _editor->open();
    return _editor;
}

bool BookmarkActions::remove(std::int64_t id) {
    if (!_keeper || !_keeper->remove(id))
        return false;
    emit changed();
    if (_notice)
        _notice->showNotice(tr("Bookmark deleted"), tr("Undo"), [this] {
            if (_keeper && _keeper->undo())
                emit changed();
        });
    return true;
}

} // namespace varelta
