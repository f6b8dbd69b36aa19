#include "listening/ListeningSession.h"

#include "dataobj/ADM.h"
#include "dataobj/ResumePoint.h"
#include "listening/ArrivingPlay.h"
#include "listening/BookmarkKeeper.h"
#include "listening/PlayOrder.h"
#include "listening/Playback.h"
#include "listening/SleepTimer.h"
#include "listening/SpeechShaper.h"
#include "listening/StoredSound.h"
#include "platform/media/MediaSession.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <utility>

namespace varelta {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The entity of a value of the navigator, of the class asked for; null otherwise.
template <class T> std::shared_ptr<T> entityOf(const data::Value& value) {
    if (!value.is(data::Value::Kind::Entity))
        return nullptr;
    return std::dynamic_pointer_cast<T>(value.asEntity());
}

} // namespace

ListeningSession::ListeningSession(QObject* parent)
    : QObject(parent), _playback(new Playback(this)), _bookmarks(new BookmarkKeeper(_playback, this)),
      _sleep(new SleepTimer(this)), _shaper(new SpeechShaper(this)), _arriving(new ArrivingPlay(_playback, this)) {
    connect(_shaper, &SpeechShaper::shapingChanged, this,
            [this] { _playback->setShaping(_shaper->shaping()); });
    connect(_arriving, &ArrivingPlay::failed, this, &ListeningSession::onArrivingFailed);
    // The new version's sound goes on where the old one was let go, if it was playing.
    connect(_arriving, &ArrivingPlay::startedAgain, this, [this](bool wasPlaying) {
        if (wasPlaying)
            _playWhenLoaded = true;
    });
    connect(_arriving, &ArrivingPlay::lengthKnown, this, &ListeningSession::publishTrack);
    connect(_arriving, &ArrivingPlay::stateChanged, this, &ListeningSession::publishTrack);
    _checkpointTimer.setInterval(CHECKPOINT_MS);
    connect(&_checkpointTimer, &QTimer::timeout, this, [this] {
        if (_playback->isPlaying())
            saveCheckpoint();
    });
    // A phone may kill a program in the background without a word; a desktop may end the session.
    if (qApp) {
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden)
                saveCheckpoint();
        });
        connect(qApp, &QCoreApplication::aboutToQuit, this, &ListeningSession::saveCheckpoint);
    }
    connect(_playback, &Playback::soundLoaded, this, &ListeningSession::onSoundLoaded);
    connect(_bookmarks, &BookmarkKeeper::playRequested, this, &ListeningSession::play);
    connect(_playback, &Playback::playedToEnd, this, &ListeningSession::onPlayedToEnd);
    // Headphones pulled out: paused where it was, never on to the loudspeaker.
    connect(_playback, &Playback::outputLost, this, &ListeningSession::pause);
    connect(_sleep, &SleepTimer::fadeChanged, _playback, &Playback::setFade);
    connect(_sleep, &SleepTimer::expired, this, &ListeningSession::onSleepExpired);
    connect(_sleep, &SleepTimer::ticked, this, &ListeningSession::followEndOfRecording);
}

ListeningSession::~ListeningSession() {
    uncue();
    releaseMediaSession();
}

std::shared_ptr<PlayItem> ListeningSession::entry() const {
    return entityOf<PlayItem>(_dataObject);
}

bool ListeningSession::hasItem() const {
    return _empThree && _empDetail;
}

bool ListeningSession::isReady() const {
    return hasItem() && recordingHere() && _playback->isReady();
}

bool ListeningSession::recordingHere() const {
    return _empThree && (_empThree->hasFile() || _arriving->holds(_empThree->uid()));
}

void ListeningSession::playArriving(DownloadQueue* queue) {
    if (!hasItem() || _empThree->hasFile() || _arriving->holds(_empThree->uid()))
        return;
    bindMediaSession();
    _playWhenLoaded = true;
    _arriving->start(queue, _empThree, _empDetail);
}

void ListeningSession::onArrivingFailed() {
    // Nothing more will come: silent, the place heard kept for a later try.
    _playWhenLoaded = false;
    if (_playback->hasSound())
        _playback->exit();
    _playback->unload();
    setState(State::Stopped);
    publishTrack();
}

bool ListeningSession::holds(const data::Value& dataObject) const {
    if (!hasItem())
        return false;
    if (auto other = entityOf<PlayItem>(dataObject)) {
        auto mine = entry();
        return mine && mine->uid() == other->uid();
    }
    auto item = entityOf<EmpThree>(dataObject);
    return item && !entry() && item->uid() == _empThree->uid();
}

// ---- What is loaded ----

void ListeningSession::open(const data::Value& dataObject) {
    uncue();
    const bool fresh = !hasItem();
    close();
    ADM& adm = ADM::instance();
    _dataObject = dataObject;
    _continuousPlayMode = adm.getBoolParamValue(ADM::CONTINUOUS_PLAY);
    _wasAutoPlayed = false;
    _played = false;
    _playWhenLoaded = false;
    if (fresh) {
        // A listening that starts afresh starts as a new play screen did: full volume, no sleep.
        _playback->setVolume(1);
        _playback->setFade(1);
        _sleep->setOff();
    }
    if (const auto stored = adm.getParamValue(PLAYBACK_SPEED)) {
        bool ok = false;
        const double speed = QString::fromStdString(*stored).toDouble(&ok);
        if (ok)
            _playback->setSpeed(speed);
    }
    emit speedChanged(_playback->speed());
    MediaSession::instance().setRate(_playback->speed());
    _shaper->loadSettings();
    if (auto item = entityOf<EmpThree>(dataObject))
        _empThree = item;
    else if (auto playItem = entityOf<PlayItem>(dataObject))
        _empThree = playItem->empThree();
    _empDetail = _empThree ? adm.getEmpDetail(_empThree->uid()) : nullptr;
    setState(State::Stopped);
    emit itemChanged();
    if (!hasItem())
        return;
    bindMediaSession();
    if (_empThree->hasFile())
        _playback->load(_empThree, _empDetail);
}

void ListeningSession::cueLastPlayed() {
    if (hasItem())
        return;
    ADM& adm = ADM::instance();
    std::shared_ptr<EmpThree> item;
    if (const auto uid = adm.getParamValue(ADM::LAST_PLAYED_EMPTHREE_UID); uid && !uid->empty())
        item = adm.getEmpThree(*uid);
    if (!item || !item->hasFile()) {
        uncue();
        return;
    }
    if (_cued && _cued->uid() == item->uid())
        return;
    MediaSession& session = MediaSession::instance();
    if (!_cued) {
        connect(&session, &MediaSession::playRequested, this, &ListeningSession::playCued);
        connect(&session, &MediaSession::playPauseRequested, this, &ListeningSession::playCued);
    }
    _cued = std::move(item);
    // The stored scan knows the length; the recording is decoded only on Play.
    session.setTrack(qs(_cued->name()), storedLength(_cued->uid()));
    session.setNavigation(false, false);
    session.setStatus(MediaSession::Status::Stopped);
}

void ListeningSession::uncue() {
    if (!_cued)
        return;
    _cued.reset();
    MediaSession& session = MediaSession::instance();
    disconnect(&session, &MediaSession::playRequested, this, &ListeningSession::playCued);
    disconnect(&session, &MediaSession::playPauseRequested, this, &ListeningSession::playCued);
    if (!_bound)
        session.clearTrack();
}

void ListeningSession::playCued() {
    if (!_cued || _locked || hasItem())
        return;
    const data::Value item{data::EntityPtr(_cued)};
    open(item);
    // The recording is decoded at once; one that cannot sound has said so already.
    if (isReady())
        play();
}

void ListeningSession::loadRecording() {
    if (hasItem())
        _playback->load(_empThree, _empDetail);
}

void ListeningSession::recordingRemoved() {
    _playWhenLoaded = false;
    setState(State::Stopped);
    publishTrack();
}

void ListeningSession::close() {
    _checkpointTimer.stop();
    if (recordingHere()) {
        _playback->exit();
        // Closed normally: the detail row has the position now.
        if (_played) {
            ResumePoint::clear();
            ADM& adm = ADM::instance();
            if (auto playItem = entry())
                adm.setParamValue(ADM::LAST_PLAYED_PLAYITEM_UID, playItem->uid());
            else if (entityOf<EmpThree>(_dataObject))
                adm.setParamValue(ADM::LAST_PLAYED_EMPTHREE_UID, _empThree->uid());
        }
    }
    unload();
}

void ListeningSession::unload() {
    _checkpointTimer.stop();
    _sleep->hold();
    _playWhenLoaded = false;
    const bool had = hasItem() || _playback->hasSound();
    _arriving->stop();
    _playback->unload();
    releaseMediaSession();
    _dataObject = {};
    _empThree.reset();
    _empDetail.reset();
    _state = State::Stopped;
    if (had)
        emit itemChanged();
}

// ---- Playing ----

void ListeningSession::setState(State state) {
    _state = state;
    emit stateChanged(state);
}

void ListeningSession::saveCheckpoint() {
    if (!_played || _locked || !recordingHere() || !_playback->isReady())
        return;
    ResumePoint point;
    point.empThreeUid = _empThree->uid();
    if (auto playItem = entry())
        point.playItemUid = playItem->uid();
    point.position = _playback->position();
    ResumePoint::save(point);
}

void ListeningSession::play() {
    const State before = _state;
    // A new play of the item: until it runs to the end, "Remove all played" leaves it alone.
    if (before == State::Stopped && _empThree)
        ADM::instance().setPlayedThrough(_empThree->uid(), false);
    // Played before it is announced: the shell's strip follows the announcement.
    _played = true;
    setState(State::Playing);
    _checkpointTimer.start();
    // The volume the user set is back after a fade.
    _playback->setFade(1);
    if (_sleep->isOn())
        _sleep->run();
    // Nothing could sound (the playback has said so): the state stays as it was.
    if (!_playback->play())
        setState(before == State::Stopped ? State::Stopped : State::Paused);
    publishState();
}

void ListeningSession::pause() {
    if (_state == State::Playing)
        setState(State::Paused);
    else
        setState(_state);
    _playback->pause();
    _sleep->hold();
    saveCheckpoint();
    publishState();
}

void ListeningSession::stop() {
    setState(State::Stopped);
    _playback->stop();
    _sleep->hold();
    saveCheckpoint();
    publishState();
}

void ListeningSession::reset() {
    setState(State::Playing);
    _playback->setFade(1);
    _playback->reset();
    if (_sleep->isOn() && _playback->isPlaying())
        _sleep->run();
    publishState();
}

void ListeningSession::togglePlay() {
    if (!_playback->isReady() || _locked)
        return;
    if (_playback->isPlaying())
        pause();
    else if (_state != State::Playing)
        play();
}

void ListeningSession::skipBack() {
    _playback->skip(-SKIP_BACK_MS);
}

void ListeningSession::skipForward() {
    _playback->skip(SKIP_FORWARD_MS);
}

void ListeningSession::changeSpeed(double steps) {
    setSpeed(_playback->speed() + steps * Playback::SPEED_STEP);
}

void ListeningSession::setSpeed(double speed) {
    const double before = _playback->speed();
    _playback->setSpeed(speed);
    emit speedChanged(_playback->speed());
    MediaSession::instance().setRate(_playback->speed());
    if (_playback->speed() != before)
        ADM::instance().setParamValue(PLAYBACK_SPEED, QString::number(_playback->speed(), 'f', 1).toStdString());
}

void ListeningSession::cycleSleep() {
    _sleep->cycle();
    _playback->setFade(1);
    if (_sleep->isOn() && _playback->isPlaying())
        _sleep->run();
    else
        _sleep->hold();
}

void ListeningSession::onSleepExpired() {
    // Paused, not stopped: the place is kept as on Pause, and Play goes on from it at full volume.
    if (_playback->isPlaying())
        pause();
}

void ListeningSession::followEndOfRecording() {
    if (_sleep->mode() != SleepTimer::Mode::EndOfRecording || !_playback->isPlaying())
        return;
    // Heard time left: the recording's rest over the speed.
    const double left = (_playback->length() - _playback->position()) / _playback->speed();
    _playback->setFade(SleepTimer::fadeAt(static_cast<qint64>(left)));
}

// ---- Continuous play ----

void ListeningSession::onSoundLoaded() {
    const bool play = (_continuousPlayMode && _wasAutoPlayed) || _playWhenLoaded;
    _playWhenLoaded = false;
    _shaper->setRecording(_empThree ? _empThree->uid() : std::string());
    _playback->setShaping(_shaper->shaping());
    publishTrack();
    if (play && !_playback->isPlaying())
        this->play();
}

void ListeningSession::onPlayedToEnd() {
    if (_empThree)
        ADM::instance().setPlayedThrough(_empThree->uid(), true);
    const bool sleepHere = _sleep->mode() == SleepTimer::Mode::EndOfRecording;
    stop();
    if (sleepHere) {
        // The listener asked to sleep at the end of this recording: nothing follows it.
        _sleep->setOff();
        return;
    }
    if (_continuousPlayMode)
        moveTo(neighbour(1));
}

bool ListeningSession::canGo(int direction) const {
    return static_cast<bool>(neighbour(direction).item);
}

void ListeningSession::goTo(int direction) {
    if (_locked || !_empThree || !_playback->isReady())
        return;
    // Nothing there: this one plays on untouched.
    Neighbour target = neighbour(direction);
    if (!target.item)
        return;
    _playWhenLoaded = _playback->isPlaying();
    // The place reached in this one is kept before the next takes the channel.
    _playback->exit();
    setState(State::Paused);
    publishState();
    moveTo(std::move(target));
}

PlayOrder::Neighbour ListeningSession::neighbour(int direction) const {
    // Into a recording not stored only where the listener lets it play as it downloads.
    const bool notStoredToo =
        _arriving->queue() && ADM::instance().getBoolParamValue(ArrivingPlay::CONTINUE_NOT_STORED);
    return PlayOrder::neighbour(_empThree, entry(), direction, notStoredToo);
}

void ListeningSession::moveTo(Neighbour target) {
    std::shared_ptr<EmpDetail> detail = target.item ? ADM::instance().getEmpDetail(target.item->uid()) : nullptr;
    if (!detail) {
        // Nothing to go on to: the current recording stays where it is.
        if (std::exchange(_playWhenLoaded, false))
            play();
        return;
    }
    _empThree = std::move(target.item);
    _empDetail = std::move(detail);
    _dataObject = data::Value(target.row);
    emit itemChanged();
    _wasAutoPlayed = true;
    if (!_empThree->hasFile()) {
        _arriving->start(_arriving->queue(), _empThree, _empDetail, ArrivingPlay::From::Start);
        return;
    }
    _arriving->stop();
    _playback->load(_empThree, _empDetail, true);
}

// ---- Desktop media controls ----

void ListeningSession::bindMediaSession() {
    if (_bound) {
        publishTrack();
        return;
    }
    _bound = true;
    MediaSession& session = MediaSession::instance();
    session.setPositionSource([this] { return _playback->position(); });
    auto whenReady = [this](auto action) {
        return [this, action](auto... args) {
            if (!_locked && isReady())
                action(args...);
        };
    };
    connect(&session, &MediaSession::playRequested, this, whenReady([this] {
                if (!_playback->isPlaying() && _state != State::Playing)
                    play();
            }));
    connect(&session, &MediaSession::pauseRequested, this, whenReady([this] {
                if (_playback->isPlaying())
                    pause();
            }));
    connect(&session, &MediaSession::playPauseRequested, this, whenReady([this] { togglePlay(); }));
    connect(&session, &MediaSession::stopRequested, this, whenReady([this] {
                if (_state != State::Stopped)
                    stop();
            }));
    connect(&session, &MediaSession::seekRequested, this,
            whenReady([this](double offset) { _playback->skip(offset); }));
    connect(&session, &MediaSession::setPositionRequested, this,
            whenReady([this](double ms) { _playback->seekTo(ms); }));
    connect(&session, &MediaSession::nextRequested, this, whenReady([this] { goTo(1); }));
    connect(&session, &MediaSession::previousRequested, this, whenReady([this] { goTo(-1); }));
    // Speed and volume are settings: they are taken while the recording is still to come too.
    connect(&session, &MediaSession::rateRequested, this, [this](double rate) {
        if (!_locked)
            setSpeed(rate);
    });
    // As the volume control sets it: bounded and in hundredths.
    connect(&session, &MediaSession::volumeRequested, this, [this](double volume) {
        if (!_locked && std::isfinite(volume))
            _playback->setVolume(std::round(std::clamp(volume, 0.0, 1.0) * 100) / 100);
    });
    connect(_playback, &Playback::seeked, &session, &MediaSession::announceSeek);
    connect(_playback, &Playback::volumeChanged, &session, &MediaSession::setVolume);
    session.setRateRange(Playback::MIN_SPEED, Playback::MAX_SPEED);
    session.setRate(_playback->speed());
    session.setVolume(_playback->volume());
    publishTrack();
}

void ListeningSession::releaseMediaSession() {
    if (!_bound)
        return;
    _bound = false;
    MediaSession& session = MediaSession::instance();
    session.disconnect(this);
    _playback->disconnect(&session);
    session.setPositionSource({});
    session.setStatus(MediaSession::Status::Stopped);
    session.setNavigation(false, false);
    session.clearTrack();
}

void ListeningSession::publishTrack() {
    if (!_bound)
        return;
    MediaSession& session = MediaSession::instance();
    const bool hasTrack = _empThree && _playback->length() > 0;
    // While a recording played as it arrives waits for its bytes, the desktop says so with its name.
    const bool arriving = _empThree && _arriving->holds(_empThree->uid());
    const ArrivingPlay::State waits = arriving ? _arriving->state() : ArrivingPlay::State::Off;
    if (waits == ArrivingPlay::State::Loading || waits == ArrivingPlay::State::Buffering)
        session.setTrack(tr("%1 (%2)").arg(qs(_empThree->name()), waits == ArrivingPlay::State::Loading
                                                                      ? tr("Loading…")
                                                                      : tr("Buffering")),
                         _playback->length());
    else if (hasTrack)
        session.setTrack(qs(_empThree->name()), _playback->length());
    else
        session.clearTrack();
    // Next and Previous go where continuous play would, and only from a recording that plays here.
    session.setNavigation(hasTrack && canGo(1), hasTrack && canGo(-1));
    publishState();
}

void ListeningSession::publishState() {
    if (!_bound)
        return;
    MediaSession::Status status = MediaSession::Status::Stopped;
    if (_playback->isPlaying())
        status = MediaSession::Status::Playing;
    else if (_state != State::Stopped)
        status = MediaSession::Status::Paused;
    MediaSession::instance().setStatus(status);
}

} // namespace varelta
