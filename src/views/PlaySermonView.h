#pragma once

#include "data/Value.h"
#include "platform/View.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>

class QBoxLayout;
class QGridLayout;
class QLabel;
class QScrollArea;

namespace varelta {

class AlertBox;
class BookmarkPanel;
class BusyBox;
class ButtonEx;
class SpeechOptions;
class CalloutMenuButton;
class DownloadQueue;
class Downloader;
class EmpDetail;
class EmpThree;
class FillBox;
class ListeningSession;
class MediaButton;
class PlayBar;
class PlayItem;
class ProgressBar;
class SleepTimer;
class VolumeControlVert;

// The screen on which one catalogue item is downloaded and listened to: the view and the controls
// of a ListeningSession, plus the download panel. It is pushed with an EmpThree (from the catalogue)
// or a PlayItem (from a playlist); which one decides what continuous play takes next and which
// resume setting is written when the screen is left.
class PlaySermonView : public View {
    Q_OBJECT
public:
    static inline const QString BACK_FROM_PLAYING = QStringLiteral("BACK-FROM-PLAYING");
    static inline const QString MENU_HOME = QStringLiteral("M_HOME");
    static inline const QString MENU_RESET = QStringLiteral("M_RESET");
    static inline const QString MENU_REMOVE = QStringLiteral("M_REMOVE");
    static inline const QString MENU_ADD_TO_PLAYLIST = QStringLiteral("M_ADD_TO_PLAYLIST");
    static constexpr const char* DOWNLOAD_LABEL = QT_TR_NOOP("Download Sermon");
    static constexpr const char* CANCEL_LABEL = QT_TR_NOOP("Cancel Download");
    static constexpr const char* PLAY_ARRIVING_LABEL = QT_TR_NOOP("Play");
    static constexpr int LEAVE_DELAY_MS = 1000;
    static constexpr int DOWNLOAD_DELAY_MS = 3000;
    // Free megabytes of the documents folder below which a download is refused, or asked about.
    static constexpr double MIN_FREE_MB = 50;
    static constexpr double LOW_FREE_MB = 200;
    // The skip buttons and the Left/Right keys, the checkpoint and the stored speed: the session's.
    static constexpr double SKIP_BACK_MS = 10000;
    static constexpr double SKIP_FORWARD_MS = 30000;
    static constexpr int CHECKPOINT_MS = 5000;
    static constexpr const char* PLAYBACK_SPEED = "PLAYBACK_SPEED";
    // The speeds one tap away, besides the fine steps.
    static constexpr std::array<double, 5> SPEED_PRESETS = {0.8, 1.0, 1.2, 1.5, 2.0};

    explicit PlaySermonView(QWidget* parent = nullptr);
    ~PlaySermonView() override;

    // The session shown and driven, handed by the shell before the screen is created; without one
    // the screen makes its own, which goes with it.
    ListeningSession* session() const;
    void setSession(ListeningSession* session);
    // The download queue the button puts the item into, handed by the shell like the session;
    // without one the screen makes its own, which goes with it.
    DownloadQueue* queue() const;
    void setQueue(DownloadQueue* queue);

    // The item on show and its detail row (null when the catalogue lacks it).
    const std::shared_ptr<EmpThree>& empThree() const { return _empThree; }
    const std::shared_ptr<EmpDetail>& empDetail() const { return _empDetail; }
    // The item's download: the queue's while it runs, else the one the button hands to the queue.
    // Null while the item has its recording, after completion and once the screen was left.
    Downloader* downloader() const;
    bool continuousPlayMode() const;
    bool wasAutoPlayed() const;
    bool played() const;
    bool delayDownloadBut() const { return _delayDownloadBut; }
    bool isLeaving() const { return _leaving; }

    // The controls, for the shell and for tests.
    ButtonEx* butBack() const { return _butBack; }
    CalloutMenuButton* cMenu() const { return _cMenu; }
    QLabel* labBanner() const { return _labBanner; }
    QLabel* trackDetail() const { return _trackDetail; }
    QScrollArea* scroller() const { return _scroller; }
    QWidget* downloadGroup() const { return _downloadGroup; }
    ButtonEx* butDownload() const { return _butDownload; }
    // Play while it downloads, beside the download button.
    ButtonEx* butPlayArriving() const { return _butPlayArriving; }
    ProgressBar* progBar() const { return _progBar; }
    QLabel* progLabel() const { return _progLabel; }
    QWidget* playGroup() const { return _playGroup; }
    MediaButton* butPlay() const { return _butPlay; }
    MediaButton* butPause() const { return _butPause; }
    MediaButton* butStop() const { return _butStop; }
    MediaButton* butReset() const { return _butReset; }
    PlayBar* playBar() const { return _playBar; }
    QLabel* trackTimeLabel() const { return _trackTime; }
    QLabel* totTrackTimeLabel() const { return _totTrackTime; }
    VolumeControlVert* volumeCon() const { return _volumeCon; }
    ButtonEx* butSkipBack() const { return _butSkipBack; }
    ButtonEx* butSkipForward() const { return _butSkipForward; }
    // What continuous play would take before and after the item that sounds here.
    ButtonEx* butPrevious() const { return _butPrevious; }
    ButtonEx* butNext() const { return _butNext; }
    ButtonEx* butSlower() const { return _butSlower; }
    ButtonEx* butFaster() const { return _butFaster; }
    QLabel* speedLabel() const { return _speedLabel; }
    QLabel* speedCaption() const { return _speedCaption; }
    // One button for each of SPEED_PRESETS, in that order.
    const QList<ButtonEx*>& speedPresets() const { return _speedPresets; }
    SpeechOptions* speechOptions() const { return _speechOptions; }
    QLabel* sleepCaption() const { return _sleepCaption; }
    ButtonEx* butSleep() const { return _butSleep; }
    // The item's bookmarks and the button that adds one (the B key too).
    BookmarkPanel* bookmarkPanel() const { return _bookmarkPanel; }
    SleepTimer* sleepTimer() const;
    BusyBox* busyBox() const { return _busyBox; }
    const QTimer* delay() const { return &_delay; }
    const QTimer* leaveTimer() const { return &_leaveTimer; }
    const QTimer* checkpointTimer() const;
    // Writes the place heard now as the resume checkpoint, once something was played here.
    void saveCheckpoint();
    // The message box or question the screen opened last, while it exists.
    AlertBox* alert() const;

    // The free megabytes of the user's documents folder, as the download button judges them; none
    // when the system cannot tell.
    static std::optional<double> freeMegabytes();

    // The actions behind the controls.
    void downloadClicked();
    void playArrivingClicked();
    void playClicked();
    void pauseClicked();
    void stopClicked();
    void resetClicked();
    void skipBackClicked();
    void skipForwardClicked();
    // Play when paused, pause when playing (the Space key and the desktop's PlayPause).
    void togglePlay();
    // One step slower or faster; the choice is stored.
    void changeSpeed(double steps);
    void setSpeed(double speed);
    // The item continuous play takes after (+1) or before (-1) this one; playing goes on there.
    void goTo(int direction);
    // The sleep timer's next choice.
    void sleepClicked();
    // Leaves the screen after the leave delay: one screen back, or to the first one.
    enum class LeaveTo { Previous, First };
    void leave(LeaveTo to);

protected:
    void onCreationComplete() override;
    void onDeactivated() override;
    void onBackKey(BackKeyEvent& event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Side by side: the track and the volume below the detail text; narrow: the volume beside the
    // detail text and the track below both.
    void arrangeControls(bool narrow);
    // Previous and Next into the media row, the position bar's line or the skips' line.
    void placeSteps(QBoxLayout* in);
    // The detail text's height for the window and the text.
    void fitDetail();
    void buildTitleBar();
    void buildBody();
    void showItem();
    void showRecordingState();
    // The detail text, or what the screen can say about the item without one.
    void showDetail();
    // The download button as Download or as Cancel, and the detail text to match.
    void showDownloading(bool running);
    void createDownloader();
    void dropDownloader();
    void askBeforeDownload(const QString& text, const QString& title, void (PlaySermonView::*onYes)());
    void checkDownloadId();
    void checkConnection();
    void startDownload();
    void startArrivingPlay();
    // The download button's questions, then `start`.
    void askForDownload(void (PlaySermonView::*start)());
    // The item's recording plays here while it arrives.
    bool playsArriving() const;
    void showArriving();
    void cancelDownload();
    void onDownloadProgress();
    void onDownloadComplete();
    void onDownloadInterrupted();
    void onDownloadFailed(const QString& text);
    // The queue's signals, for the item on show.
    void bindQueue();
    void showEntry();
    // Queued or running in the queue.
    bool inQueue() const;
    void confirmRemove();
    // The session's signals, shown.
    void bindSettings();
    void bindSession();
    void showWaitingItem();
    void showWaitingPlace();
    void showNavigation();
    void loadRecording();
    void showState();
    void showSpeed();
    void onMenuClosed();
    void confirmReset();
    void finishLeaving();
    void setMediaButtons(bool play, bool pause, bool stop, bool reset);
    // Marks the preset of the speed heard, if it is one.
    void markSpeedPreset(double speed);
    // Enables and disables; a keyboard focus on a button that goes disabled moves to `heir`.
    static void setEnabledKeepingFocus(const QList<std::pair<QWidget*, bool>>& states, QWidget* heir);
    bool handleKey(int key);
    AlertBox* show(AlertBox* box);

    std::shared_ptr<EmpThree> _empThree;
    std::shared_ptr<EmpDetail> _empDetail;
    QPointer<Downloader> _downloader;
    QPointer<ListeningSession> _session;
    QPointer<DownloadQueue> _queue;
    // The queue said its address cannot be requested: the alert is shown already.
    bool _loadErrorShown = false;
    bool _delayDownloadBut = false;
    // The download button had the focus when Cancel locked it.
    bool _refocusDownload = false;
    bool _leaving = false;
    // The session sounds on after the screen is left (the setting, with the shell's session).
    bool _keepPlaying = false;
    // Another item sounds in the session: this one is shown and waits for Play to take over.
    bool _waiting = false;
    LeaveTo _leaveTo = LeaveTo::Previous;
    QTimer _delay;
    QTimer _leaveTimer;
    QPointer<AlertBox> _alert;

    ButtonEx* _butBack;
    CalloutMenuButton* _cMenu;
    QLabel* _labBanner;
    QScrollArea* _scroller;
    QLabel* _trackDetail;
    QLabel* _detailReserve;
    FillBox* _fcTrack;
    FillBox* _fcVolume;
    QGridLayout* _controls;
    bool _narrow = false;
    QWidget* _downloadGroup;
    ButtonEx* _butDownload;
    ButtonEx* _butPlayArriving;
    void (PlaySermonView::*_afterQuestions)() = nullptr;
    ProgressBar* _progBar;
    QLabel* _progLabel;
    QWidget* _barRow;
    QWidget* _playGroup;
    MediaButton* _butPlay;
    MediaButton* _butPause;
    MediaButton* _butStop;
    MediaButton* _butReset;
    PlayBar* _playBar;
    QLabel* _trackTime;
    QLabel* _totTrackTime;
    VolumeControlVert* _volumeCon;
    QWidget* _comfortRow;
    BookmarkPanel* _bookmarkPanel = nullptr;
    QBoxLayout* _comfortLines;
    QBoxLayout* _comfortUpper;
    QBoxLayout* _skipLine;
    QBoxLayout* _mediaRow;
    QBoxLayout* _barLine;
    QBoxLayout* _sleepColumn;
    QLabel* _speedCaption;
    QList<ButtonEx*> _speedPresets;
    SpeechOptions* _speechOptions = nullptr;
    QLabel* _sleepCaption;
    ButtonEx* _butSkipBack;
    ButtonEx* _butSkipForward;
    ButtonEx* _butPrevious;
    ButtonEx* _butNext;
    ButtonEx* _butSlower;
    ButtonEx* _butFaster;
    QLabel* _speedLabel;
    ButtonEx* _butSleep;
    BusyBox* _busyBox;
};

} // namespace varelta
