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

#include <QEvent>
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
    // Its rows as long as there is room, down to nothing where the controls need the height (a
    // layout takes a minimum of 0 for "unset", so 1 pixel, drawn as nothing).
    _list->setMinimumHeight(1);
    _list->setFrameShape(QFrame::NoFrame);
    _list->installEventFilter(this);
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

bool BookmarkPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _list && event->type() == QEvent::Resize)
        _list->viewport()->setVisible(_list->height() >= rowHeight() / 2);
    return QWidget::eventFilter(watched, event);
}

int BookmarkPanel::rowHeight() const {
    return _list->sizeHintForRow(0) > 0 ? _list->sizeHintForRow(0) : UIManager::dp(UIManager::TOUCH_SIZE);
}

void BookmarkPanel::refresh() {
    const auto bookmarks =
        _session ? _session->bookmarks()->ofLoadedItem() : std::vector<BookmarkStore::Bookmark>{};
    _list->setItems(BookmarkActions::rows(bookmarks));
    _list->setVisible(!bookmarks.empty());
    // At most a few rows, and only the room the controls leave: on a small phone the list gives way
    // (to nothing at worst; the Bookmarks screen has them all).
    _list->setMaximumHeight(rowHeight() * std::min<int>(VISIBLE_ROWS, static_cast<int>(bookmarks.size())) +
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
