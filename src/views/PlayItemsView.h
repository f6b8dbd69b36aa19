#pragma once

#include "components/ListUI.h"
#include "dataobj/entities/PlayHead.h"
#include "dataobj/entities/PlayItem.h"

#include <QIcon>
#include <QPointer>
#include <QString>

#include <memory>
#include <string>

class QTimer;

namespace varelta {

class AlertBox;
class BrowseLookup;
class CalloutMenuButton;
class DownloadAll;
class DownloadQueue;

// The entries of one playlist in playing order. A tap plays an entry; the add button offers, in the
// browse lookup, every catalogue item not yet in the playlist; the press-and-hold menu removes an
// entry or moves it one place up or down. Pushed with the playlist as data object and "VIEW", or with
// one of its entries as context value (the resume entry), which it then plays at once.
class PlayItemsView : public ListUI {
    Q_OBJECT
public:
    static inline const QString BACK_FROM_PLAYLIST = QStringLiteral("BACK-FROM-PLAYLIST");
    static constexpr const char* TITLE = QT_TR_NOOP("Playlist");
    // The lookup lists recordings of every kind; %1 is the playlist.
    static constexpr const char* LOOKUP_TITLE = QT_TR_NOOP("Add a recording to %1");
    static inline const QString UP = QStringLiteral("UP");
    static inline const QString DOWN = QStringLiteral("DOWN");
    // A row's press-and-hold menu, with Up and Down where they can move the row.
    static QList<QVariantMap> rowMenu(bool up, bool down);
    static inline const QString TOKEN_AVAILABLE = QStringLiteral("getSermonsToAdd");
    static inline const QString TOKEN_ADD = QStringLiteral("addPlayItem");
    // The pause between the add button and the query, so the busy box shows first.
    static constexpr int ADD_DELAY_MS = 300;
    // Every catalogue item the playlist (bound as :p) does not hold yet, of every type.
    static constexpr const char* AVAILABLE_SQL =
        "SELECT * FROM empThree WHERE NOT EXISTS (SELECT 1 FROM playItem "
        "WHERE playItem.playHead_uid = :p AND playItem.empThree_uid = empThree.uid)";

    explicit PlayItemsView(QWidget* parent = nullptr);
    ~PlayItemsView() override;

    // The playlist shown: the data object.
    std::shared_ptr<PlayHead> playlist() const;
    // The rows of the last available-items query, while the lookup is open.
    const data::List& availableItems() const { return _available; }
    // The open lookup; null while none is open.
    BrowseLookup* lookup() const;
    AlertBox* alert() const;
    const QTimer* addTimer() const { return _addTimer; }

    // The place of a new entry after the listed ones (listed by ascending seq): 1 for none.
    static int nextSeq(const data::List& entries);
    // The row icons: the recording is stored / must be downloaded first.
    static QIcon playIcon();
    static QIcon downloadIcon();

    // The add button: the lookup of available items, after the short delay.
    void add() override;
    void longPressMenuItemSelected(const varelta::LongPressMenuEvent& event) override;
    // Runs the available-items query and opens the lookup on its rows.
    void queryAvailable();

    // The shell's download queue: the rows' icons follow it, and "Download all" fills it.
    DownloadQueue* queue() const;
    void setQueue(DownloadQueue* queue);
    CalloutMenuButton* cMenu() const { return _cMenu; }
    // Every entry's item into the queue, after the questions.
    DownloadAll* downloadAll();

    // The play screen this screen opens; tests may stand in for it. An empty factory restores it.
    static void setPlayScreenFactory(ViewNavigator::ViewFactory factory);

protected:
    void onCreationComplete() override;
    void onAddedToDisplay() override;
    void onActivated() override;

private:
    void play(const data::EntityPtr& entry, Transition transition);
    void onLookupClosed();
    void addEntry(const data::Value& row);
    void move(int index, int delta);
    void showFault(const QString& text, const QString& title);

    QPointer<DownloadQueue> _queue;
    CalloutMenuButton* _cMenu;
    QTimer* _addTimer;
    data::List _available;
    QPointer<BrowseLookup> _lookup;
    QPointer<AlertBox> _alert;
};

} // namespace varelta
