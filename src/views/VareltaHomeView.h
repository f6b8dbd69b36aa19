#pragma once

#include "data/Value.h"
#include "platform/View.h"
#include "platform/ViewNavigator.h"

#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <memory>

namespace varelta {

class BusyBox;
class EmpThree;
class ListeningSession;
class MenuItem;
class MenuList;
class PlayItem;

// The first screen: a background picture and the menu of the introduction, the three kinds of
// catalogue item and the playlists, plus resume entries for the last recording played from the
// catalogue and from a playlist. It is rebuilt on every return, so the resume entries stay current;
// with the listening session handed in, they follow what it plays while the menu is on show too.
class VareltaHomeView : public View {
    Q_OBJECT
public:
    static constexpr const char* TITLE = QT_TR_NOOP("Varelta Audio Player");

    static inline const QString INTRODUCTION = QStringLiteral("INTRODUCTION");
    static inline const QString SERMONS = QStringLiteral("SERMONS");
    static inline const QString LETTERS = QStringLiteral("LETTERS");
    static inline const QString SAYINGS = QStringLiteral("SAYINGS");
    static inline const QString PLAYLISTS = QStringLiteral("PLAYLISTS");
    static inline const QString DOWNLOADS = QStringLiteral("DOWNLOADS");
    static inline const QString BOOKMARKS = QStringLiteral("BOOKMARKS");
    static inline const QString LAST_PLAYED_EMPTHREE = QStringLiteral("LAST-PLAYED-EMPTHREE");
    static inline const QString LAST_PLAYED_PLAYITEM = QStringLiteral("LAST-PLAYED-PLAYITEM");

    // The screens the entries open, stored as the entries' action.
    static inline const QString WELCOME_SCREEN = QStringLiteral("WelcomeView");
    static inline const QString CATALOGUE_SCREEN = QStringLiteral("SermonsView");
    static inline const QString PLAYLISTS_SCREEN = QStringLiteral("PlayHeadView");
    static inline const QString DOWNLOADS_SCREEN = QStringLiteral("DownloadsView");
    static inline const QString BOOKMARKS_SCREEN = QStringLiteral("BookmarksView");

    explicit VareltaHomeView(QWidget* parent = nullptr);
    ~VareltaHomeView() override;

    // The shell's listening session, handed before the screen is created.
    void setSession(ListeningSession* session);

    MenuList* menu() const { return _menu; }
    BusyBox* busyBox() const { return _busyBox; }
    const std::shared_ptr<EmpThree>& lastEmpThree() const { return _lastEmpThree; }
    const std::shared_ptr<PlayItem>& lastPlayItem() const { return _lastPlayItem; }

    // The icon of a menu entry, chosen by its id.
    static QIcon menuIcon(const MenuItem& item);
    // How to build the screen named by an entry's action; empty for a screen the program lacks, whose
    // entry then does nothing.
    static ViewNavigator::ViewFactory screenFactory(const QString& screen);
    // Lets tests stand in for a screen; an empty factory removes the stand-in.
    static void setScreenFactory(const QString& screen, ViewNavigator::ViewFactory factory);
    static void resetScreenFactories();

protected:
    void onCreationComplete() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fillMenu();
    void buildMenu();
    // What the session plays (played once at least), as a playlist entry or a catalogue item.
    std::shared_ptr<PlayItem> sessionEntry() const;
    std::shared_ptr<EmpThree> sessionItem() const;
    void followSession();
    // False when the query failed.
    bool queryLastPlayItem();
    void queryLastEmpThree();
    void onMenuChange();
    void open(const QString& screen, const data::Value& dataObject, const data::Value& context,
              Transition transition);

    MenuList* _menu;
    BusyBox* _busyBox;
    QPointer<ListeningSession> _session;
    std::shared_ptr<EmpThree> _lastEmpThree;
    std::shared_ptr<PlayItem> _lastPlayItem;
    QPixmap _background;
};

} // namespace varelta
