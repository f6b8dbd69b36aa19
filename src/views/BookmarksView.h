#pragma once

#include "dataobj/entities/BookmarkStore.h"
#include "platform/View.h"

#include <QPointer>
#include <QTimer>

class QLabel;

namespace varelta {

class BookmarkActions;
class BookmarkNotice;
class ButtonEx;
class CalloutMenuButton;
class FileChooser;
class ItemList;
class ListeningSession;
class TextInputEx;

// Every bookmark of the library: newest first or by item, searched in their notes as the lists
// search (the text as it stands, any letter case). A tap plays from the bookmark's place on the
// item's play screen; press-and-hold edits, deletes or saves a clip; the menu exports them.
class BookmarksView : public View {
    Q_OBJECT
public:
    static constexpr const char* TITLE = QT_TR_NOOP("Bookmarks");
    static inline const QString MENU_EXPORT = QStringLiteral("M_EXPORT");

    explicit BookmarksView(QWidget* parent = nullptr);

    // The shell's session: a tap plays on it. Without one a tap only opens the play screen.
    void setSession(ListeningSession* session);
    BookmarkStore::Order order() const { return _order; }
    void setOrder(BookmarkStore::Order order);
    // Reads the bookmarks again with the search text as it stands.
    void reload();
    // "Export bookmarks…": the file chooser, then the file (Markdown, or CSV for a .csv name).
    FileChooser* chooseExport();
    // Writes the bookmarks on show; empty when written, else the message shown.
    QString exportTo(const QString& path);

    ItemList* list() const { return _list; }
    TextInputEx* search() const { return _search; }
    ButtonEx* butNewest() const { return _butNewest; }
    ButtonEx* butByItem() const { return _butByItem; }
    ButtonEx* butBack() const { return _butBack; }
    CalloutMenuButton* cMenu() const { return _cMenu; }
    QLabel* emptyLabel() const { return _empty; }
    BookmarkNotice* notice() const { return _notice; }
    BookmarkActions* actions() const { return _actions; }
    const std::vector<BookmarkStore::Bookmark>& shown() const { return _shown; }

protected:
    void onCreationComplete() override;

private:
    void onRowTapped();
    void onMenuClosed();

    QPointer<ListeningSession> _session;
    BookmarkStore::Order _order = BookmarkStore::Order::Newest;
    std::vector<BookmarkStore::Bookmark> _shown;
    ButtonEx* _butBack;
    CalloutMenuButton* _cMenu;
    TextInputEx* _search;
    ButtonEx* _butNewest;
    ButtonEx* _butByItem;
    ItemList* _list;
    QLabel* _empty;
    BookmarkNotice* _notice;
    BookmarkActions* _actions;
    QTimer _searchDelay;
};

} // namespace varelta
