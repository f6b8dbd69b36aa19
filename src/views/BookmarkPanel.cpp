#include "views/BookmarkPanel.h"

#include "dataobj/ADM.h"
#include "listening/BookmarkKeeper.h"
#include "listening/ListeningSession.h"
#include "listening/Playback.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/ItemList.h"
#include "ui/utils/UIManager.h"
#include "views/BookmarkActions.h"
#include "views/BookmarkNotice.h"

#include <QVBoxLayout>

namespace varelta {

BookmarkPanel::BookmarkPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("bookmarkPanel"));
    // Laid out by the screen (in its title bar), which owns it from then on.
    _butBookmark = new ButtonEx(tr("Bookmark"));
    _butBookmark->setObjectName(QStringLiteral("butBookmark"));
    _butBookmark->setToolTip(tr("Bookmark this place (B)"));
    _butBookmark->setAccessibleName(tr("Bookmark this place"));
    _butBookmark->setMinimumSize(UIManager::dp(UIManager::TOUCH_SIZE), UIManager::dp(UIManager::TOUCH_SIZE));
    connect(_butBookmark, &ButtonEx::clicked, this, &BookmarkPanel::addHere);
    _notice = new BookmarkNotice(this);
    _list = new ItemList(this);
    _list->setObjectName(QStringLiteral("bookmarkList"));
    _list->setAccessibleName(tr("Bookmarks of this recording"));
    _list->setNameField(QStringLiteral("time"));
    _list->setDescField(QStringLiteral("note"));
    _list->setHasMenu(true);
    _list->setMenuItems(BookmarkActions::menuItems(/*exportItem=*/true));
    _list->hide();
    _actions = new BookmarkActions(this, _notice, this);
    connect(_actions, &BookmarkActions::changed, this, &BookmarkPanel::refresh);
    connect(_list, &ItemList::longPressMenuItemSelected, _actions, &BookmarkActions::handle);
    connect(_list, &ItemList::clicked, this, &BookmarkPanel::onRowTapped);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(UIManager::dp(4));
    column->addWidget(_notice);
    column->addWidget(_list);
}

void BookmarkPanel::setSession(ListeningSession* session) {
    if (_session)
        _session->disconnect(this);
    _session = session;
    _actions->setKeeper(session ? session->bookmarks() : nullptr);
    if (session) {
        connect(session, &ListeningSession::itemChanged, this, &BookmarkPanel::refresh);
        connect(session->playback(), &Playback::soundLoaded, this, &BookmarkPanel::refresh);
        connect(session->bookmarks(), &BookmarkKeeper::changed, this, &BookmarkPanel::refresh);
        connect(session->playback(), &Playback::readyChanged, _butBookmark, &QWidget::setEnabled);
    }
    _butBookmark->setEnabled(session && session->playback()->isReady());
    refresh();
}

bool BookmarkPanel::addHere() {
    if (!_session)
        return false;
    BookmarkKeeper* keeper = _session->bookmarks();
    const auto id = keeper->addHere();
    if (!id) {
        _notice->showNotice(tr("No place to bookmark: nothing is loaded."), tr("OK"), nullptr);
        return false;
    }
    const auto bookmark = ADM::instance().bookmark(*id);
    const QString time = bookmark ? BookmarkKeeper::formatTime(bookmark->positionMs()) : QString();
    const std::int64_t added = *id;
    _notice->showNotice(tr("Bookmark added at %1").arg(time), tr("Add note"),
                        [this, added] { _actions->editNote(added); });
    return true;
}

void BookmarkPanel::refresh() {
    const auto bookmarks =
        _session ? _session->bookmarks()->ofLoadedItem() : std::vector<BookmarkStore::Bookmark>{};
    _list->setItems(BookmarkActions::rows(bookmarks));
    _list->setVisible(!bookmarks.empty());
    const int rowHeight =
        _list->sizeHintForRow(0) > 0 ? _list->sizeHintForRow(0) : UIManager::dp(UIManager::TOUCH_SIZE);
    _list->setFixedHeight(rowHeight * std::min<int>(VISIBLE_ROWS, static_cast<int>(bookmarks.size())) +
                          2 * _list->frameWidth());
}

void BookmarkPanel::onRowTapped() {
    const std::int64_t id = BookmarkActions::idOf(_list->selectedItem());
    _list->clearItemSelection();
    if (!_session || id <= 0)
        return;
    if (const auto bookmark = ADM::instance().bookmark(id))
        _session->bookmarks()->playFrom(*bookmark);
}

} // namespace varelta
