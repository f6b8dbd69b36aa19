#pragma once

#include <QPointer>
#include <QWidget>

namespace varelta {

class BookmarkActions;
class BookmarkKeeper;
class BookmarkNotice;
class ButtonEx;
class ItemList;
class ListeningSession;

// The play screen's bookmarks: the button that marks the place being heard (the sound goes on; the
// screen puts it in its title bar, where it takes no height from the controls), the short
// confirmation with "Add note", and the item's bookmarks (time, the note's first line); a tap
// plays from a bookmark's place, press-and-hold edits or deletes it.
class BookmarkPanel : public QWidget {
    Q_OBJECT
public:
    // Rows of the list on show before it scrolls.
    static constexpr int VISIBLE_ROWS = 2;

    explicit BookmarkPanel(QWidget* parent = nullptr);

    void setSession(ListeningSession* session);
    // Marks the place heard now (the button and the B key); false when nothing could be marked.
    bool addHere();
    // Reads the loaded item's bookmarks again.
    void refresh();

    ButtonEx* butBookmark() const { return _butBookmark; }
    BookmarkNotice* notice() const { return _notice; }
    ItemList* list() const { return _list; }
    BookmarkActions* actions() const { return _actions; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onRowTapped();
    int rowHeight() const;

    QPointer<ListeningSession> _session;
    ButtonEx* _butBookmark;
    BookmarkNotice* _notice;
    ItemList* _list;
    BookmarkActions* _actions;
};

} // namespace varelta
