#pragma once

#include "data/Value.h"
#include "ui/alert/AlertBox.h"
#include "ui/lookup/BrowseLookup.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QWidget;

namespace varelta {

class EmpThree;

// "Add to playlist…" from an item (its play screen, its row's press-and-hold menu): the playlists
// that do not hold it yet in a lookup, and the one chosen gets it as its last entry. A box says what
// was done, or why nothing was. It goes when its box or its lookup has closed.
class AddToPlaylist : public QObject {
    Q_OBJECT
public:
    static constexpr const char* TITLE = QT_TR_NOOP("Add to playlist");
    static constexpr const char* PLAYLISTS_SQL =
        "SELECT * FROM playHead WHERE NOT EXISTS (SELECT 1 FROM playItem "
        "WHERE playItem.playHead_uid = playHead.uid AND playItem.empThree_uid = :e) ORDER BY name";
    static constexpr const char* NEXT_SEQ_SQL =
        "SELECT COALESCE(MAX(seq), 0) + 1 AS next FROM playItem WHERE playHead_uid = :p";

    // Opens the lookup over `owner`'s window, or the box that says why there is nothing to choose.
    static AddToPlaylist* start(QWidget* owner, const std::shared_ptr<EmpThree>& item);

    BrowseLookup* lookup() const { return _lookup; }
    AlertBox* box() const { return _box; }
    // Adds the item to the playlist of this row (a playHead record); false, with the box saying so,
    // when it could not be written.
    bool addTo(const data::Value& playlistRow);

signals:
    // The lookup was closed, or the box that followed the choice: true when an entry was added.
    void finished(bool added);

private:
    AddToPlaylist(QWidget* owner, std::shared_ptr<EmpThree> item);
    void open();
    void onLookupClosed();
    void say(const QString& text);

    QPointer<QWidget> _owner;
    std::shared_ptr<EmpThree> _item;
    data::List _playlists;
    QPointer<BrowseLookup> _lookup;
    QPointer<AlertBox> _box;
    bool _added = false;
};

} // namespace varelta
