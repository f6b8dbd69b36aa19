#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

namespace varelta {

class ButtonEx;
class ListeningSession;

// A small player at the bottom of the home menu and the list screens while the listening session
// holds an item: its name, the time heard and the whole, and play/pause. A tap elsewhere on it asks
// for the item's play screen. The time is brought up to date at most four times a second, and only
// while it sounds and the strip is on show.
class NowPlayingStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int REFRESH_MS = 250;

    explicit NowPlayingStrip(ListeningSession* session, QWidget* parent = nullptr);

    QLabel* nameLabel() const { return _name; }
    QLabel* timeLabel() const { return _time; }
    ButtonEx* butPlayPause() const { return _butPlayPause; }
    const QTimer* refreshTimer() const { return &_refresh; }

public slots:
    void refresh();

signals:
    void openRequested();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // While the recording arrives: the place heard and the stored share, along the strip's foot.
    void paintEvent(QPaintEvent* event) override;

private:
    void followState();
    bool arriving() const;

    ListeningSession* _session;
    QLabel* _name;
    QLabel* _time;
    ButtonEx* _butPlayPause;
    QTimer _refresh;
};

} // namespace varelta
