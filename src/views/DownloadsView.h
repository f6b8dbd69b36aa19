#pragma once

#include "data/Value.h"
#include "platform/View.h"

#include <QHash>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QLabel;

namespace varelta {

class AlertBox;
class BusyBox;
class ButtonEx;
class CalloutMenuButton;
class DownloadQueue;
class ItemList;
class ListeningSession;
struct LongPressMenuEvent;

// The recordings on their way and those on the device, on two pages. Downloads: what runs, waits
// and failed, with its share or the reason of the failure; hold a row to cancel it, try it again or
// put it first. Storage: the room the recordings take and each stored item with its size; hold a
// row to remove it, or remove all played or all at once from the title-bar menu. A tap on a row
// opens its play screen; on a failed one it shows the whole reason and offers to try again. The queue is the
// shell's, handed in before the screen is created; without one the Downloads page stays empty.
class DownloadsView : public View {
    Q_OBJECT
public:
    static constexpr const char* TITLE = QT_TR_NOOP("Downloads");
    enum class Page { Queue, Storage };

    // The title-bar menu.
    static inline const QString MENU_CANCEL_ALL = QStringLiteral("M_CANCEL_ALL");
    static inline const QString MENU_RESUME = QStringLiteral("M_RESUME");
    static inline const QString MENU_REMOVE_PLAYED = QStringLiteral("M_REMOVE_PLAYED");
    static inline const QString MENU_REMOVE_ALL = QStringLiteral("M_REMOVE_ALL");
    // The rows' press-and-hold menu.
    static inline const QString ROW_FIRST = QStringLiteral("FIRST");
    static inline const QString ROW_RETRY = QStringLiteral("RETRY");
    static inline const QString ROW_CANCEL = QStringLiteral("CANCEL_DOWNLOAD");
    static inline const QString ROW_REMOVE = QStringLiteral("REMOVE");

    // A stored recording as the Storage page counts it.
    struct Stored {
        std::string uid;
        std::int64_t bytes = 0;
        bool complete = false;
        bool playedThrough = false;
    };

    explicit DownloadsView(QWidget* parent = nullptr);
    ~DownloadsView() override;

    DownloadQueue* queue() const;
    void setQueue(DownloadQueue* queue);
    // The shell's listening session: a recording it holds is let go before it is removed.
    void setSession(ListeningSession* session);
    // Hands the shell's queue (and session) to a screen that shows the queue: this one and the
    // lists of catalogue items; other screens are left alone.
    static void giveQueue(View* view, DownloadQueue* queue, ListeningSession* session = nullptr);

    Page page() const { return _page; }
    void showPage(Page page);

    ButtonEx* butBack() const { return _butBack; }
    CalloutMenuButton* cMenu() const { return _cMenu; }
    ButtonEx* butQueuePage() const { return _butQueue; }
    ButtonEx* butStoragePage() const { return _butStorage; }
    QLabel* labSummary() const { return _labSummary; }
    ItemList* list() const { return _list; }
    QLabel* labInfo() const { return _labInfo; }
    BusyBox* busyBox() const { return _busyBox; }
    // The question or message the screen opened last, while it is open.
    AlertBox* alert() const;

    // The rows of the page shown: records with uid, name, desc (and bytes on the Storage page).
    const data::List& rows() const { return _rows; }
    int rowOf(const std::string& uid) const { return _rowOf.value(uid, -1); }

    // The title-bar menu's actions; each removal asks first, saying how much room it frees.
    void cancelAll();
    void removePlayed();
    void removeAll();
    void removeOne(const std::string& uid);

protected:
    void onCreationComplete() override;
    void onActivated() override;
    void onBackKey(BackKeyEvent& event) override;

private:
    // A row: the item's uid, its name and the line below it.
    static data::Value makeRow(const std::string& uid, const QString& name, const QString& desc);
    void buildTitleBar();
    void readNames();
    // Reads the page again and shows it; the scroll position stays where it can.
    void refresh();
    void showQueueRows();
    void showStorageRows();
    void showRows(data::List rows);
    void refreshSummary();
    void refreshMenu();
    void refreshPageButtons();
    void onEntryChanged(const QString& uid);
    void onMenuClosed();
    void onRowMenu(const LongPressMenuEvent& event);
    void fitRowMenu(int row);
    void onRowTapped();
    // The stored items the Storage page shows: those the queue does not hold.
    std::vector<Stored> storedItems() const;
    void confirmRemoval(const std::vector<Stored>& items, const QString& text);
    QString queueText(const std::string& uid) const;
    QString nameOf(const std::string& uid) const;
    AlertBox* show(AlertBox* box);

    QPointer<DownloadQueue> _queue;
    QPointer<ListeningSession> _session;
    Page _page = Page::Queue;
    QHash<std::string, QString> _names;
    data::List _rows;
    QHash<std::string, int> _rowOf;
    QPointer<AlertBox> _alert;

    ButtonEx* _butBack;
    CalloutMenuButton* _cMenu;
    ButtonEx* _butQueue;
    ButtonEx* _butStorage;
    QLabel* _labSummary;
    ItemList* _list;
    QLabel* _labInfo;
    BusyBox* _busyBox;
};

} // namespace varelta
