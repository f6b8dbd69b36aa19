/*
 * Sets up the list screen for playlists and, when it is pushed with a playable entry as data
 * object, goes straight on to that entry's playlist. onAddedToDisplay() makes the jump under the
 * busy box, and onActivated() takes the box away when this list becomes the active screen.
 */
#include "views/PlayHeadView.h"

#include "admin/PlaylistAdmin.h"
#include "components/BusyBox.h"
#include "dataobj/entities/PlayHead.h"
#include "dataobj/entities/PlayItem.h"
#include "ui/components/ItemList.h"
#include "ui/utils/UIManager.h"
#include "views/PlayItemsView.h"

namespace varelta {

PlayHeadView::PlayHeadView(QWidget* parent) : ListUI(parent) {
    setClassObj(PlayHead::entityClass());
    setNameField(QStringLiteral("name"));
    setDescField(QStringLiteral("description"));
    setSortFields(QStringLiteral("name"));
    setSearchFields(QStringLiteral("name"));
    setIconFunc([](const ItemList::Item&) { return UIManager::icon(UIManager::FAVOURITE_ICON24); });
    setNewEntityFunc([] { return data::EntityPtr(std::make_shared<PlayHead>()); });
    setAdminView([] { return new PlaylistAdmin; });
    setDetailView([] { return new PlayItemsView; });
    setCanAdd(true);
    setCanSearch(true);
    itemListUI()->setMenuItems(ItemList::defaultMenuItems());
}

void PlayHeadView::onAddedToDisplay() {
    // The resume jump belongs to the arrival from the home menu only; a return from any screen above
    // (the playlist, or the form after an edit) stays on this list.
    if (!navigator() || !navigator()->poppedViewReturnedValue().isNone())
        return;
    const auto resume = data().is(data::Value::Kind::Entity)
                            ? std::dynamic_pointer_cast<PlayItem>(data().asEntity())
                            : nullptr;
    // Without a playlist, an item or a stored recording there is nothing to resume, and the user
    // stays on this list.
    if (!resume || !resume->playHead() || !resume->empThree() || !resume->empThree()->hasFile())
        return;
    busyBox()->show();
    busyBox()->raise();
    // PlayItemsView takes the playlist from its data object and the entry to play from its context
    // value, so the two must not change places.
    navigator()->pushView([] { return new PlayItemsView; }, data::Value(data::EntityPtr(resume->playHead())),
                          data::Value(data::EntityPtr(resume)), Transition::None);
}

void PlayHeadView::onActivated() {
    ListUI::onActivated();
    busyBox()->hide();
}

} // namespace varelta
