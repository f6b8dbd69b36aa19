#pragma once

#include "data/Value.h"
#include "listening/PlayOrder.h"

#include <QObject>
#include <QTimer>

#include <memory>

namespace varelta {

class ArrivingPlay;
class BookmarkKeeper;
class DownloadQueue;
class EmpDetail;
class EmpThree;
class PlayItem;
class Playback;
class SleepTimer;
class SpeechShaper;

// What the listener hears and where it goes next, below the screens: the item loaded (a catalogue
// item, or a playlist entry and its item), its Playback, the resume checkpoint, the speed, the sleep
// timer, continuous play and the desktop's media controls. The shell makes one and hands it to the
// screens; they show what its signals say and call it. A play screen made without one makes its own.
class ListeningSession : public QObject {
    Q_OBJECT
public:
    // The media buttons follow these: Stopped (after loading, Stop, the end), Playing, Paused.
    enum class State { Stopped, Playing, Paused };
    // The skip buttons and the Left/Right keys.
    static constexpr double SKIP_BACK_MS = 10000;
    static constexpr double SKIP_FORWARD_MS = 30000;
    // How often the resume checkpoint is written while a recording sounds.
    static constexpr int CHECKPOINT_MS = 5000;
    // The remembered playback speed.
    static constexpr const char* PLAYBACK_SPEED = "PLAYBACK_SPEED";
    // The setting that keeps the session sounding after its play screen is left.
    static constexpr const char* KEEP_PLAYING = "KEEP_PLAYING";

    explicit ListeningSession(QObject* parent = nullptr);
    ~ListeningSession() override;

    Playback* playback() const { return _playback; }
    SleepTimer* sleepTimer() const { return _sleep; }
    BookmarkKeeper* bookmarks() const { return _bookmarks; }
    // Skip silence and even loudness for what plays.
    SpeechShaper* speechShaper() const { return _shaper; }
    ArrivingPlay* arriving() const { return _arriving; }
    const QTimer* checkpointTimer() const { return &_checkpointTimer; }

    // What was opened (an EmpThree or a PlayItem; continuous play replaces it), the item on show and
    // its detail row. None before open() and after close() or unload().
    const data::Value& dataObject() const { return _dataObject; }
    const std::shared_ptr<EmpThree>& empThree() const { return _empThree; }
    const std::shared_ptr<EmpDetail>& empDetail() const { return _empDetail; }
    std::shared_ptr<PlayItem> entry() const;
    // An item with its detail row is taken.
    bool hasItem() const;
    // That item's recording is loaded and answers the controls.
    bool isReady() const;
    // The same item (and playlist entry) as `dataObject`.
    bool holds(const data::Value& dataObject) const;
    State state() const { return _state; }
    bool continuousPlayMode() const { return _continuousPlayMode; }
    bool wasAutoPlayed() const { return _wasAutoPlayed; }
    bool played() const { return _played; }

    // Takes what a play screen was opened with: its item, detail row, continuous play and the stored
    // speed; loads the recording when stored. What was loaded before is closed first.
    void open(const data::Value& dataObject);
    // The item's recording arrived, or is to be loaded again.
    void loadRecording();
    // Plays the item while its recording is not stored: its download goes first in `queue` (or is
    // joined), and the sound starts once enough of it is stored.
    void playArriving(DownloadQueue* queue);
    // The item's recording was removed (its place kept by Playback::exit() first): nothing sounds.
    void recordingRemoved();
    // Writes what must survive (the position, the last-played setting once played, the checkpoint
    // cleared) and forgets the item.
    void close();
    // Forgets the item without writing anything.
    void unload();
    // With nothing loaded, the desktop's Play may start the last item played (as the home menu's
    // "Resume" would) without a play screen: it is offered to the desktop as the track and loaded only
    // on that Play, so the start stays light. open() and uncue() forget it.
    void cueLastPlayed();
    void uncue();
    bool isCued() const { return static_cast<bool>(_cued); }
    // While set (a play screen is being left), the desktop's controls are not taken.
    void setLocked(bool locked) { _locked = locked; }

    void play();
    void pause();
    void stop();
    void reset();
    // Play when paused, pause when playing.
    void togglePlay();
    void skipBack();
    void skipForward();
    // One step slower or faster; the choice is stored.
    void changeSpeed(double steps);
    void setSpeed(double speed);
    // The item continuous play takes after (+1) or before (-1) this one; playing goes on there.
    void goTo(int direction);
    // Is there one to go to.
    bool canGo(int direction) const;
    // The sleep timer's next choice.
    void cycleSleep();
    // Writes the place heard now as the resume checkpoint, once something was played.
    void saveCheckpoint();

signals:
    void stateChanged(varelta::ListeningSession::State state);
    // Another item (open, continuous play, Next, Previous) or none.
    void itemChanged();
    void speedChanged(double speed);

private:
    using Neighbour = PlayOrder::Neighbour;
    // Where continuous play goes from this item (see PlayOrder).
    Neighbour neighbour(int direction) const;
    // Loads the neighbour; with none, the current recording stays.
    void moveTo(Neighbour target);
    void setState(State state);
    // The item's recording is stored, or plays from here as it arrives.
    bool recordingHere() const;
    void onArrivingFailed();
    void onSoundLoaded();
    void onPlayedToEnd();
    void onSleepExpired();
    void followEndOfRecording();
    void playCued();
    void bindMediaSession();
    void releaseMediaSession();
    void publishTrack();
    void publishState();

    Playback* _playback;
    BookmarkKeeper* _bookmarks;
    SleepTimer* _sleep;
    SpeechShaper* _shaper;
    ArrivingPlay* _arriving;
    QTimer _checkpointTimer;
    data::Value _dataObject;
    std::shared_ptr<EmpThree> _empThree;
    std::shared_ptr<EmpDetail> _empDetail;
    std::shared_ptr<EmpThree> _cued;
    State _state = State::Stopped;
    bool _continuousPlayMode = false;
    bool _wasAutoPlayed = false;
    bool _played = false;
    bool _playWhenLoaded = false;
    bool _locked = false;
    bool _bound = false;
};

} // namespace varelta
