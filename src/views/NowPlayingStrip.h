#pragma once

#include <QTimer>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace varelta {

class BookmarkActions;
class BookmarkNotice;
class ButtonEx;
class CalloutMenu;
class ListeningSession;
class StripOpenArea;

// A small player at the bottom of every screen but the play screen while the listening session
// holds an item: its name, the time heard and the whole, Previous, play/pause and Next. A tap
// elsewhere on it asks for the item's play screen. The time is brought up to date at most four times
// a second, and only while it sounds and the strip is on show. Press-and-hold (or the menu key, or
// the secondary button) opens its menu: bookmark the place being heard, or open the play screen.
class NowPlayingStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int REFRESH_MS = 250;
    static constexpr int HOLD_MS = 600;
    static inline const QString MENU_BOOKMARK = QStringLiteral("M_BOOKMARK");
    static inline const QString MENU_OPEN = QStringLiteral("M_OPEN");

    explicit NowPlayingStrip(ListeningSession* session, QWidget* parent = nullptr);

    QLabel* nameLabel() const { return _name; }
    QLabel* timeLabel() const { return _time; }
    // The name and time as one control that opens the play screen.
    QAbstractButton* openButton() const;
    ButtonEx* butPlayPause() const { return _butPlayPause; }
    ButtonEx* butPrevious() const { return _butPrevious; }
    ButtonEx* butNext() const { return _butNext; }
    const QTimer* refreshTimer() const { return &_refresh; }
    const QTimer* holdTimer() const { return &_hold; }
    // The press-and-hold menu, while it exists.
    CalloutMenu* menu() const { return _menu; }
    BookmarkNotice* notice() const { return _notice; }
    BookmarkActions* bookmarkActions() const { return _actions; }
    void openMenu();
    // Marks the place heard now and says so with "Add note"; false when nothing could be marked.
    bool addBookmark();

public slots:
    void refresh();

signals:
    void openRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // While the recording arrives: the place heard and the stored share, along the strip's foot.
    void paintEvent(QPaintEvent* event) override;

private:
    void followState();
    bool arriving() const;

    ListeningSession* _session;
    StripOpenArea* _open;
    QLabel* _name;
    QLabel* _time;
    ButtonEx* _butPlayPause;
    ButtonEx* _butPrevious;
    ButtonEx* _butNext;
    BookmarkNotice* _notice;
    BookmarkActions* _actions;
    CalloutMenu* _menu = nullptr;
    QTimer _refresh;
    QTimer _hold;
    // The menu opened during the current press: its release opens nothing.
    bool _heldOpen = false;
};

} // namespace varelta
