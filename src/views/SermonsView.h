#pragma once

#include "components/ListUI.h"
#include "platform/ViewNavigator.h"

#include <QIcon>
#include <QPointer>

#include <memory>

namespace varelta {

class CalloutMenuButton;
class DownloadAll;
class DownloadQueue;
class EmpThree;

// The catalogue items of one type (sermons, letters or sayings) in catalogue order, searchable by
// number, name and title; a tap opens the play screen. Pushed with a type as context value, or with
// the last-played item as data object (then the play screen opens at once when its recording is
// stored). The screen stays alive under the play screen, so rows, search and scroll position are
// as the user left them.
class SermonsView : public ListUI {
    Q_OBJECT
public:
    explicit SermonsView(QWidget* parent = nullptr);

    // The play icon for an item whose recording is stored, else the download icon.
    static QIcon sermonIcon(const data::Value& item);

    // The shell's download queue, handed in before the screen is created: the rows' icons show
    // which items wait, download (with their share) or failed, and "Download all" fills it.
    DownloadQueue* queue() const;
    void setQueue(DownloadQueue* queue);
    // The title-bar menu with "Download all".
    CalloutMenuButton* cMenu() const { return _cMenu; }
    // Every item the list shows now, its search applied, into the queue after the questions.
    DownloadAll* downloadAll();

    // The screen a tap opens; empty while the program has none.
    static ViewNavigator::ViewFactory playScreen();
    // Lets tests stand in for the play screen; an empty factory removes the stand-in.
    static void setPlayScreen(ViewNavigator::ViewFactory factory);

    // Shows the busy box and pushes the play screen with the item.
    void openItem(const std::shared_ptr<EmpThree>& item, Transition transition = Transition::Default);
    // The row last tapped, -1 before the first tap.
    int tappedRow() const { return _tappedRow; }

    static inline const QString MENU_REMOVE = QStringLiteral("M_REMOVE");
    static inline const QString MENU_DOWNLOAD = QStringLiteral("M_DOWNLOAD");
    static inline const QString MENU_ADD_TO_PLAYLIST = QStringLiteral("M_ADD_TO_PLAYLIST");
    // The press-and-hold menu's one entry: "Remove download" asks, then frees the recording's room.
    void longPressMenuItemSelected(const varelta::LongPressMenuEvent& event) override;

protected:
    void onCreationComplete() override;
    void onAddedToDisplay() override;
    void onActivated() override;

private:
    void onRowSelected(const data::Value& item);
    // The press-and-hold menu offers what fits the row's item.
    void fitRowMenu(int row);
    void confirmRemove(const std::shared_ptr<EmpThree>& item);
    bool queuedOrRunning(const std::string& uid) const;

    void onStored(const QString& uid);

    QPointer<DownloadQueue> _queue;
    CalloutMenuButton* _cMenu;
    bool _arrived = false;
    int _tappedRow = -1;
};

} // namespace varelta
