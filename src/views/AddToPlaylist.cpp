#include "views/AddToPlaylist.h"

#include "dataobj/ADM.h"
#include "dataobj/entities/EmpThree.h"
#include "dataobj/entities/PlayHead.h"
#include "dataobj/entities/PlayItem.h"
#include "ui/alert/AlertBox.h"
#include "ui/lookup/BrowseLookup.h"

#include <QCoreApplication>
#include <QWidget>

namespace varelta {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

AddToPlaylist* AddToPlaylist::start(QWidget* owner, const std::shared_ptr<EmpThree>& item) {
    if (!owner || !item)
        return nullptr;
    auto* run = new AddToPlaylist(owner, item);
    run->open();
    return run;
}

AddToPlaylist::AddToPlaylist(QWidget* owner, std::shared_ptr<EmpThree> item)
    : QObject(owner), _owner(owner), _item(std::move(item)) {}

void AddToPlaylist::open() {
    const data::DataResult result =
        ADM::DMan().executeSQL(PLAYLISTS_SQL, std::vector<std::string>{":e"}, {data::Value(_item->uid())});
    if (result.hadError) {
        say(tr("The playlists could not be read: %1").arg(qs(result.sqlError->details())));
        return;
    }
    for (const auto& row : result.sqlResult->rows)
        _playlists.emplace_back(row);
    if (_playlists.empty()) {
        const bool any = ADM::DMan().executeSQL("SELECT COUNT(*) FROM playHead").count() > 0;
        say(any ? tr("%1 is in every playlist already.").arg(qs(_item->name()))
                : tr("There is no playlist yet. Make one under Playlists on the first screen."));
        return;
    }
    // Over the whole window, as the playlist's own lookup.
    QWidget* area = _owner->window();
    _lookup = BrowseLookup::Show(area, _playlists, QStringLiteral("name,description"), {},
                                 tr("Choose a playlist for %1").arg(qs(_item->name())));
    connect(_lookup, &BrowseLookup::closed, this, &AddToPlaylist::onLookupClosed);
}

void AddToPlaylist::onLookupClosed() {
    const data::Value chosen = _lookup ? _lookup->selectedItem() : data::Value();
    _lookup = nullptr;
    if (chosen.is(data::Value::Kind::Record) && addTo(chosen))
        return;
    if (!_box) {
        emit finished(false);
        deleteLater();
    }
}

bool AddToPlaylist::addTo(const data::Value& playlistRow) {
    if (!playlistRow.is(data::Value::Kind::Record))
        return false;
    const data::Record& row = *playlistRow.asRecord();
    auto list = std::dynamic_pointer_cast<PlayHead>(ADM::instance().populateEntity(
        std::make_shared<PlayHead>(), PlayHead::entityClass().FIELD_INFO, row));
    if (!list)
        return false;
    const data::DataResult next =
        ADM::DMan().executeSQL(NEXT_SEQ_SQL, std::vector<std::string>{":p"}, {data::Value(list->uid())});
    auto entry = std::make_shared<PlayItem>();
    entry->setEmpThree(_item);
    entry->setPlayHead(list);
    entry->setSeq(next.found() ? static_cast<int>(next.resultObject()->get("next").toInteger().value_or(1))
                               : 1);
    bool added = false;
    QString fault;
    data::Responder r;
    r.result = [&added](const data::Value& written, const data::Value&) { added = !written.isNone(); };
    r.fault = [&fault](const data::Fault& f, const data::Value&) { fault = qs(f.details()); };
    // The manager reports to the responder before insert() returns.
    ADM::DMan().insert(entry, &r);
    if (added)
        say(tr("%1 was added to the playlist %2.").arg(qs(_item->name()), qs(list->name())));
    else
        say(tr("%1 could not be added to the playlist %2. %3")
                .arg(qs(_item->name()), qs(list->name()), fault));
    _added = added;
    return added;
}

void AddToPlaylist::say(const QString& text) {
    if (!_owner) {
        deleteLater();
        return;
    }
    _box = AlertBox::Show(_owner, text.trimmed(), tr(TITLE));
    connect(_box, &AlertBox::closed, this, [this] {
        emit finished(_added);
        deleteLater();
    });
}

} // namespace varelta
