#include "views/BookmarksView.h"

#include "components/ListUI.h"
#include "dataobj/ADM.h"
#include "listening/BookmarkExporter.h"
#include "listening/BookmarkKeeper.h"
#include "listening/ListeningSession.h"
#include "platform/FileSystem.h"
#include "platform/ViewNavigator.h"
#include "ui/alert/AlertBox.h"
#include "ui/callout/CalloutMenuButton.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/ItemList.h"
#include "ui/components/MenuItem.h"
#include "ui/components/MenuList.h"
#include "ui/file/FileChooser.h"
#include "ui/lookup/TextInputEx.h"
#include "ui/utils/UIManager.h"
#include "views/BookmarkActions.h"
#include "views/BookmarkNotice.h"
#include "views/PlaySermonView.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace varelta {

BookmarksView::BookmarksView(QWidget* parent) : View(parent) {
    setObjectName(QStringLiteral("bookmarksView"));
    setTitle(tr(TITLE));
    _butBack = new ButtonEx(UIManager::icon(UIManager::BACK_ICON), QString());
    _butBack->setObjectName(QStringLiteral("butBack"));
    _butBack->setToolTip(tr("Back"));
    _butBack->setAccessibleName(tr("Back"));
    connect(_butBack, &ButtonEx::clicked, this, [this] {
        if (navigator())
            navigator()->pop();
    });
    setNavigationContent({_butBack});
    _cMenu = new CalloutMenuButton;
    _cMenu->setObjectName(QStringLiteral("cMenu"));
    _cMenu->setToolTip(tr("Options"));
    _cMenu->setAccessibleName(tr("Options"));
    _cMenu->setMenuItems({{{MenuItem::ID, MENU_EXPORT},
                           {MenuItem::NAME, tr("Export bookmarks…")},
                           {MenuItem::DESCRIPTION, tr("Markdown or CSV, for notes elsewhere")}}});
    connect(_cMenu, &CalloutMenuButton::closed, this, &BookmarksView::onMenuClosed);
    setActionContent({_cMenu});

    _search = new TextInputEx(this);
    _search->setObjectName(QStringLiteral("search"));
    _search->setPlaceholderText(tr("Search the notes"));
    _search->setAccessibleName(tr("Search the notes"));
    _search->setClearButtonEnabled(true);
    _searchDelay.setSingleShot(true);
    _searchDelay.setInterval(ListUI::SEARCH_DELAY_MS);
    connect(&_searchDelay, &QTimer::timeout, this, &BookmarksView::reload);
    connect(_search, &QLineEdit::textChanged, this, [this] { _searchDelay.start(); });
    auto orderButton = [this](const QString& text, const char* name, const QString& spoken) {
        auto* b = new ButtonEx(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAccessibleName(spoken);
        b->setCheckable(true);
        b->setMinimumHeight(UIManager::dp(UIManager::TOUCH_SIZE));
        return b;
    };
    _butNewest = orderButton(tr("Newest"), "butNewest", tr("Newest first"));
    _butByItem = orderButton(tr("By item"), "butByItem", tr("By item"));
    connect(_butNewest, &ButtonEx::clicked, this, [this] { setOrder(BookmarkStore::Order::Newest); });
    connect(_butByItem, &ButtonEx::clicked, this, [this] { setOrder(BookmarkStore::Order::ByItem); });

    _list = new ItemList(this);
    _list->setObjectName(QStringLiteral("list"));
    _list->setAccessibleName(tr("Bookmarks"));
    _list->setNameField(QStringLiteral("place"));
    _list->setDescField(QStringLiteral("note"));
    _list->setHasMenu(true);
    _list->setMenuItems(BookmarkActions::menuItems());
    connect(_list, &ItemList::clicked, this, &BookmarksView::onRowTapped);
    _notice = new BookmarkNotice(this);
    _actions = new BookmarkActions(this, _notice, this);
    connect(_actions, &BookmarkActions::changed, this, &BookmarksView::reload);
    connect(_list, &ItemList::longPressMenuItemSelected, _actions, &BookmarkActions::handle);
    _empty = ListUI::makeNoticeLabel(this);
    _empty->setObjectName(QStringLiteral("emptyText"));

    auto* top = new QHBoxLayout;
    const int pad = UIManager::dp(8);
    top->setContentsMargins(pad, pad, pad, pad);
    top->addWidget(_search, 1);
    top->addWidget(_butNewest);
    top->addWidget(_butByItem);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(top);
    column->addWidget(_notice);
    column->addWidget(_list, 1);
    column->addWidget(_empty, 1);
    _butNewest->setChecked(true);
}

void BookmarksView::onCreationComplete() {
    reload();
}

void BookmarksView::setSession(ListeningSession* session) {
    _session = session;
    _actions->setKeeper(session ? session->bookmarks() : nullptr);
}

void BookmarksView::setOrder(BookmarkStore::Order order) {
    _order = order;
    _butNewest->setChecked(order == BookmarkStore::Order::Newest);
    _butByItem->setChecked(order == BookmarkStore::Order::ByItem);
    reload();
}

void BookmarksView::reload() {
    _searchDelay.stop();
    _shown = ADM::instance().bookmarks(_order, _search->text().toStdString());
    _list->setItems(BookmarkActions::rows(_shown));
    const bool none = _shown.empty();
    _list->setVisible(!none);
    _empty->setVisible(none);
    if (none)
        _empty->setText(_search->text().isEmpty() ? tr("No bookmarks yet.\r\rOn a play screen, Bookmark (or "
                                                       "the B key) marks the place being heard.")
                                                  : tr("No note holds \u201c%1\u201d.").arg(_search->text()));
}

void BookmarksView::onRowTapped() {
    const std::int64_t id = BookmarkActions::idOf(_list->selectedItem());
    _list->clearItemSelection();
    const auto bookmark = id > 0 ? ADM::instance().bookmark(id) : std::nullopt;
    if (!bookmark || !navigator())
        return;
    auto item = ADM::instance().getEmpThree(bookmark->uid);
    if (!item) {
        AlertBox::Show(this, tr("The item of this bookmark is no longer in the catalogue."), tr(TITLE));
        return;
    }
    if (_session)
        _session->bookmarks()->playFrom(*bookmark);
    navigator()->push<PlaySermonView>(data::Value(data::EntityPtr(item)));
}

void BookmarksView::onMenuClosed() {
    const MenuItemPtr item = _cMenu->selectedItem();
    if (item && item->id() == MENU_EXPORT)
        chooseExport();
}

FileChooser* BookmarksView::chooseExport() {
    FileChooser* chooser = FileChooser::open(this, FileChooser::Purpose::Save, tr("Export bookmarks"),
                                             FileSystem::documentsFolder(), tr("Varelta bookmarks.md"));
    chooser->dialog()->setNameFilters({tr("Markdown (*.md)"), tr("CSV (*.csv)")});
    chooser->dialog()->setDefaultSuffix(QStringLiteral("md"));
    connect(chooser, &FileChooser::chosen, this, [this](const QString& path) { exportTo(path); });
    return chooser;
}

QString BookmarksView::exportTo(const QString& path) {
    // What is on show is what goes out, in the export's own order: by item, then by place.
    auto bookmarks = ADM::instance().bookmarks(BookmarkStore::Order::ByItem, _search->text().toStdString());
    const QString error = BookmarkExporter::write(path, BookmarkExporter::formatOf(path), bookmarks);
    if (!error.isEmpty())
        AlertBox::Show(this, error, tr("Export bookmarks"));
    else
        _notice->showNotice(tr("Bookmarks exported: %1").arg(bookmarks.size()), tr("OK"), nullptr);
    return error;
}

} // namespace varelta
