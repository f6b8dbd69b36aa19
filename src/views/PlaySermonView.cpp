#include "views/PlaySermonView.h"

#include "listening/SpeechShaper.h"
#include "views/SpeechOptions.h"

#include "components/BusyBox.h"
#include "components/MediaButton.h"
#include "components/VolumeControlVert.h"
#include "dataobj/ADM.h"
#include "listening/ArrivingPlay.h"
#include "listening/DownloadQueue.h"
#include "listening/Downloader.h"
#include "listening/ListeningSession.h"
#include "listening/Playback.h"
#include "listening/SleepTimer.h"
#include "listening/StoredSound.h"
#include "platform/Device.h"
#include "platform/ViewNavigator.h"
#include "ui/alert/AlertBox.h"
#include "ui/callout/CalloutMenuButton.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/MenuItem.h"
#include "ui/components/MenuList.h"
#include "ui/utils/Capabilities.h"
#include "listening/DownloadQueue.h"
#include "listening/Downloader.h"
#include "ui/components/PopUp.h"
#include "views/AddToPlaylist.h"
#include "views/BookmarkPanel.h"
#include "views/PlayBar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <utility>

namespace varelta {

namespace {

constexpr double BYTES_PER_MB = 1048576.0;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// "\r" breaks lines in the catalogue's texts.
QString displayText(const std::string& s) {
    QString out = qs(s);
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

// What the screen can tell about the item when the catalogue has no text of its own for it: where
// the recording is, where Play takes it up (resumeMs; none at 0), and the playlist it is played from.
QString summaryText(const EmpThree& item, const EmpDetail* detail, const PlayItem* entry, qint64 storedBytes,
                    double resumeMs, bool downloading) {
    QStringList lines;
    if (entry && entry->playHead())
        lines << QCoreApplication::translate("PlaySermonView", "Playlist: %1, entry %2")
                     .arg(qs(entry->playHead()->name()))
                     .arg(entry->seq());
    if (!item.hasFile()) {
        // The download panel tells how a running download goes.
        if (!downloading)
            lines << QCoreApplication::translate(
            "PlaySermonView", "Not on this device yet. Download it once to listen at any time, also offline.");
    } else if (detail) {
        const double mb = double(storedBytes) / BYTES_PER_MB;
        lines << (mb < 1 ? QCoreApplication::translate("PlaySermonView", "Stored on this device (%1\u00A0KB).")
                               .arg(std::max<qint64>(1, std::llround(mb * 1024)))
                         : QCoreApplication::translate("PlaySermonView", "Stored on this device (%1\u00A0MB).")
                               .arg(mb, 0, 'f', 1));
        if (resumeMs > 0)
            lines << QCoreApplication::translate("PlaySermonView", "Resumes at %1.").arg(PlayBar::formatTime(resumeMs));
    }
    return lines.join(QLatin1Char('\n'));
}

// The entity of a value of the navigator, of the class asked for; null otherwise.
template <class T> std::shared_ptr<T> entityOf(const data::Value& value) {
    if (!value.is(data::Value::Kind::Entity))
        return nullptr;
    return std::dynamic_pointer_cast<T>(value.asEntity());
}

} // namespace

PlaySermonView::PlaySermonView(QWidget* parent) : View(parent) {
    setTitle(tr("Play Sermon"));
    setReturnedValue(data::Value(BACK_FROM_PLAYING.toStdString()));

    // A coarse timer may fire up to 5% early; the delays last their full time.
    _delay.setSingleShot(true);
    _delay.setTimerType(Qt::PreciseTimer);
    _delay.setInterval(DOWNLOAD_DELAY_MS);
    connect(&_delay, &QTimer::timeout, this, [this] {
        _delayDownloadBut = false;
        _butDownload->setEnabled(true);
        // Still on the screen that held it for the button: it goes back.
        if (std::exchange(_refocusDownload, false) && hasFocus())
            _butDownload->setFocus(Qt::TabFocusReason);
    });
    _leaveTimer.setSingleShot(true);
    _leaveTimer.setTimerType(Qt::PreciseTimer);
    _leaveTimer.setInterval(LEAVE_DELAY_MS);
    connect(&_leaveTimer, &QTimer::timeout, this, &PlaySermonView::finishLeaving);

    buildTitleBar();
    buildBody();
}

PlaySermonView::~PlaySermonView() {
    // A screen dropped without being left (the program ends) lets its own downloader go; one the
    // queue took over is the queue's.
    if (_downloader && _downloader->parent() == this)
        _downloader->unload();
}

ListeningSession* PlaySermonView::session() const {
    return _session;
}

void PlaySermonView::setSession(ListeningSession* session) {
    if (!isCreated())
        _session = session;
}

bool PlaySermonView::continuousPlayMode() const {
    return _session && _session->continuousPlayMode();
}

bool PlaySermonView::wasAutoPlayed() const {
    return _session && _session->wasAutoPlayed();
}

bool PlaySermonView::played() const {
    return _session && _session->played();
}

SleepTimer* PlaySermonView::sleepTimer() const {
    return _session ? _session->sleepTimer() : nullptr;
}

const QTimer* PlaySermonView::checkpointTimer() const {
    return _session ? _session->checkpointTimer() : nullptr;
}

void PlaySermonView::onCreationComplete() {
    if (!Capabilities::isWindows())
        Device::setIdleMode(IdleMode::KeepAwake);
    const bool shared = _session;
    if (!_session)
        _session = new ListeningSession(this);
    bindQueue();
    bindSettings();
    _keepPlaying = shared && ADM::instance().getBoolParamValue(ListeningSession::KEEP_PLAYING);
    if (_keepPlaying && _session->holds(data())) {
        // Back to what sounds: the same session, shown where it is.
        bindSession();
        _empThree = _session->empThree();
        _empDetail = _session->empDetail();
        setData(_session->dataObject());
        showItem();
        return;
    }
    _waiting = _keepPlaying && _session->hasItem();
    if (_waiting)
        showWaitingItem();
    else {
        bindSession();
        _session->open(data());
    }
    if (!_empThree || !_empDetail) {
        // Nowhere to keep a recording: the screen says so and offers nothing to start.
        _butDownload->setEnabled(false);
        _butPlay->setEnabled(false);
        _progLabel->setText(tr("The details of this Sermon are missing from the catalogue."));
        return;
    }
    if (!_empThree->hasFile()) {
        createDownloader();
        // Queued before, here or elsewhere: the panel shows how it goes.
        if (inQueue() || _queue->status(_empThree->uid()) == DownloadQueue::Status::Failed)
            showEntry();
    }
}

void PlaySermonView::showWaitingItem() {
    if (auto item = entityOf<EmpThree>(data()))
        _empThree = item;
    else if (auto entry = entityOf<PlayItem>(data()))
        _empThree = entry->empThree();
    _empDetail = _empThree ? ADM::instance().getEmpDetail(_empThree->uid()) : nullptr;
    setMediaButtons(true, false, false, false);
    showNavigation();
    showItem();
    showWaitingPlace();
}

void PlaySermonView::showWaitingPlace() {
    if (!_empDetail || !_empThree || !_empThree->hasFile())
        return;
    // Where Play starts and how long it is, from the detail row and the stored scan: nothing is
    // decoded or sounded until Play takes the session over.
    const double length = storedLength(_empThree->uid());
    _playBar->showPlace(_empDetail->position(), length);
    _trackTime->setText(PlayBar::formatTime(_playBar->position()));
    _totTrackTime->setText(PlayBar::formatTime(length));
}

void PlaySermonView::loadRecording() {
    if (_waiting)
        showRecordingState();
    else
        _session->loadRecording();
}

// ---- The session, shown ----

void PlaySermonView::bindSettings() {
    // Speed, sleep and volume belong to the listening, not to one item: shown also while another
    // item sounds and this one waits for Play.
    connect(_session, &ListeningSession::speedChanged, this, &PlaySermonView::showSpeed);
    _speechOptions->follow(_session->speechShaper());
    SleepTimer* sleep = _session->sleepTimer();
    const auto showSleep = [this, sleep] {
        _butSleep->setText(sleep->text());
        if (_butSleep->accessibleName() != sleep->spokenText())
            _butSleep->setAccessibleName(sleep->spokenText());
    };
    connect(sleep, &SleepTimer::changed, this, showSleep);
    showSleep();
    Playback* playback = _session->playback();
    connect(_volumeCon, &VolumeControlVert::volumeChange, playback, &Playback::setVolume);
    connect(playback, &Playback::volumeChanged, _volumeCon, &VolumeControlVert::setVolume);
    _volumeCon->setVolume(playback->volume());
    showSpeed();
}

void PlaySermonView::bindSession() {
    _playBar->setPlayback(_session->playback());
    _bookmarkPanel->setSession(_session);
    connect(_session, &ListeningSession::itemChanged, this, [this] {
        // Forgotten by the session: the screen keeps showing what it had.
        if (!_session->empThree())
            return;
        _empThree = _session->empThree();
        _empDetail = _session->empDetail();
        setData(_session->dataObject());
        showItem();
        showNavigation();
    });
    connect(_session, &ListeningSession::stateChanged, this, &PlaySermonView::showState);
    connect(_session->arriving(), &ArrivingPlay::stateChanged, this, [this](ArrivingPlay::State state) {
        // Ended by a failure: the download panel is back.
        if (state == ArrivingPlay::State::Off)
            showRecordingState();
        showArriving();
    });
    connect(_session->arriving(), &ArrivingPlay::lengthKnown, this, &PlaySermonView::showArriving);
    connect(_playBar, &PlayBar::totTrackTimeChanged, this, &PlaySermonView::showArriving);
    connect(_session->arriving(), &ArrivingPlay::storedChanged, this, &PlaySermonView::showArriving);
    _trackTime->setText(_playBar->trackTime());
    _totTrackTime->setText(_playBar->totTrackTime());
    showState();
}

void PlaySermonView::showState() {
    switch (_session->state()) {
    case ListeningSession::State::Stopped:
        setMediaButtons(true, false, false, false);
        break;
    case ListeningSession::State::Playing:
        setMediaButtons(false, true, true, true);
        break;
    case ListeningSession::State::Paused:
        setMediaButtons(true, false, true, true);
        break;
    }
    showNavigation();
}

void PlaySermonView::showNavigation() {
    // Where continuous play would go, from the item that sounds here; none while another sounds.
    const bool own = !_waiting && _session && _session->holds(data()) && _session->isReady();
    const bool previous = own && _session->canGo(-1);
    const bool next = own && _session->canGo(1);
    setEnabledKeepingFocus({{_butPrevious, previous}, {_butNext, next}}, next ? _butNext : _butPrevious);
}

void PlaySermonView::showSpeed() {
    const double speed = _session->playback()->speed();
    _speedLabel->setText(QString::number(speed, 'f', 1) + QChar(0x00D7));
    const bool slower = speed > PlayBar::MIN_SPEED + 1e-9;
    setEnabledKeepingFocus({{_butSlower, slower}, {_butFaster, speed < PlayBar::MAX_SPEED - 1e-9}},
                           slower ? _butSlower : _butFaster);
    markSpeedPreset(speed);
}

void PlaySermonView::showItem() {
    if (_empThree) {
        setTitle(qs(_empThree->name()));
        _labBanner->setText(qs(_empThree->title()));
    }
    showRecordingState();
}

void PlaySermonView::showRecordingState() {
    // Without a detail row there is nothing to play: the panel says so instead.
    const bool has = _empThree && (_empThree->hasFile() || playsArriving()) && _empDetail;
    _downloadGroup->setVisible(!has);
    showDetail();
    _barRow->setVisible(has);
    _playGroup->setVisible(has);
    fitDetail();
}

void PlaySermonView::showDetail() {
    QString detail = _empDetail ? displayText(_empDetail->detail()) : QString();
    QString reserve;
    if (detail.trimmed().isEmpty() && _empThree) {
        // Where Play goes on from: the stored place until this item's recording is loaded here.
        double resumeAt = _empDetail ? _empDetail->position() : 0;
        if (_waiting && _playBar->showsPlace())
            resumeAt = _playBar->position();
        else if (!_waiting && _session && _session->isReady() && _session->holds(data()))
            resumeAt = _playBar->isPlaying() ? 0 : _playBar->pausePosition();
        detail = summaryText(*_empThree, _empDetail.get(), entityOf<PlayItem>(data()).get(),
                             _empThree->hasFile() ? ADM::instance().recordingState(_empThree->uid()).stored : 0,
                             resumeAt, inQueue());
        // The line of where Play goes on comes and goes with Play and Pause: its room stays, so the
        // controls below do not move.
        if (_empThree->hasFile() && _empDetail)
            reserve = summaryText(*_empThree, _empDetail.get(), entityOf<PlayItem>(data()).get(),
                                  ADM::instance().recordingState(_empThree->uid()).stored, 5999999, false);
    }
    _detailReserve->setText(reserve);
    _trackDetail->setText(detail);
    fitDetail();
}

void PlaySermonView::setMediaButtons(bool play, bool pause, bool stop, bool reset) {
    // Play and Pause take each other's place: the focus goes over with the press.
    setEnabledKeepingFocus({{_butPlay, play}, {_butPause, pause}, {_butStop, stop}, {_butReset, reset}},
                           play ? _butPlay : _butPause);
}

Downloader* PlaySermonView::downloader() const {
    if (_queue && _empThree)
        if (Downloader* running = _queue->downloader(_empThree->uid()))
            return running;
    return _downloader;
}

AlertBox* PlaySermonView::alert() const {
    return _alert;
}

AlertBox* PlaySermonView::show(AlertBox* box) {
    _alert = box;
    return box;
}

// ---- The controls ----

void PlaySermonView::saveCheckpoint() {
    _session->saveCheckpoint();
}

void PlaySermonView::playClicked() {
    if (std::exchange(_waiting, false)) {
        // The place chosen here is where it starts.
        if (_playBar->showsPlace() && _empDetail &&
            _empDetail->position() != std::trunc(_playBar->position())) {
            _empDetail->setPosition(_playBar->position());
            ADM::DMan().update(_empDetail);
        }
        // The item sounding so far keeps its place; this one takes the session.
        bindSession();
        _session->open(data());
        if (!_session->isReady())
            return;
    }
    _session->play();
}

void PlaySermonView::pauseClicked() {
    if (!_waiting)
        _session->pause();
}

void PlaySermonView::stopClicked() {
    if (!_waiting)
        _session->stop();
}

void PlaySermonView::resetClicked() {
    if (!_waiting)
        _session->reset();
}

void PlaySermonView::sleepClicked() {
    _session->cycleSleep();
}

void PlaySermonView::skipBackClicked() {
    if (_waiting)
        _playBar->skip(-SKIP_BACK_MS);
    else
        _session->skipBack();
}

void PlaySermonView::skipForwardClicked() {
    if (_waiting)
        _playBar->skip(SKIP_FORWARD_MS);
    else
        _session->skipForward();
}

void PlaySermonView::togglePlay() {
    if (_leaving)
        return;
    if (_waiting)
        playClicked();
    else
        _session->togglePlay();
}

void PlaySermonView::changeSpeed(double steps) {
    _session->changeSpeed(steps);
}

void PlaySermonView::setSpeed(double speed) {
    _session->setSpeed(speed);
}

void PlaySermonView::goTo(int direction) {
    if (!_leaving && !_waiting)
        _session->goTo(direction);
}

bool PlaySermonView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    // Only for this screen while it is the one on show, and never in place of typing or a message.
    if (target->window() != window() || !isVisible() || (navigator() && navigator()->activeView() != this))
        return false;
    if (qobject_cast<QLineEdit*>(QApplication::focusWidget()) || QApplication::activePopupWidget() ||
        (_alert && _alert->isVisible()) || _cMenu->isOpen() || PopUp::topmost())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    return handleKey(key->key());
}

bool PlaySermonView::handleKey(int key) {
    if (!_playGroup->isVisible() || !_playBar->isEnabled())
        return false;
    switch (key) {
    case Qt::Key_Space:
        togglePlay();
        return true;
    case Qt::Key_B:
        _bookmarkPanel->addHere();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // The focused position bar seeks by its own, finer steps.
        if (_playBar->hasFocus())
            return false;
        if (key == Qt::Key_Left)
            skipBackClicked();
        else
            skipForwardClicked();
        return true;
    default:
        return false;
    }
}



// ---- Menu, leaving ----

void PlaySermonView::onMenuClosed() {
    const MenuItemPtr item = _cMenu->selectedItem();
    if (!item || _leaving)
        return;
    if (item->id() == MENU_HOME)
        leave(LeaveTo::First);
    else if (item->id() == MENU_RESET)
        confirmReset();
    else if (item->id() == MENU_REMOVE)
        confirmRemove();
    else if (item->id() == MENU_ADD_TO_PLAYLIST && _empThree)
        AddToPlaylist::start(this, _empThree);
}

void PlaySermonView::confirmRemove() {
    if (_waiting || !_empThree || !_empThree->hasFile() || inQueue())
        return;
    const double mb = double(ADM::instance().recordingState(_empThree->uid()).stored) / BYTES_PER_MB;
    AlertBox* box = show(AlertBox::Question(
        this,
        tr("Remove this recording from the device?\rIt frees %1 MB. The place where it resumes is kept.")
            .arg(mb, 0, 'f', 1),
        tr("Remove download")));
    connect(box, &AlertBox::closed, this, [this, box] {
        if (box->Result() != AlertBox::YES || _leaving || !_empThree || !_empThree->hasFile())
            return;
        // The playback keeps its place in the detail row before its sound goes.
        _session->playback()->exit();
        if (!ADM::instance().resetEmpThree(_empThree)) {
            show(AlertBox::Show(this, tr("The recording could not be removed."), tr("Remove download")));
            _session->loadRecording();
            return;
        }
        _session->recordingRemoved();
        showRecordingState();
        showDownloading(false);
        _progLabel->clear();
        createDownloader();
    });
}

void PlaySermonView::confirmReset() {
    if (!_empThree || !_empThree->hasFile() || inQueue())
        return;
    AlertBox* box =
        show(AlertBox::Question(this, tr("Reset will require another download. Continue?"),
                                tr("Reset")));
    connect(box, &AlertBox::closed, this, [this, box] {
        if (box->Result() != AlertBox::YES || _leaving)
            return;
        if (ADM::instance().resetEmpThree(_empThree))
            leave(LeaveTo::Previous);
    });
}

void PlaySermonView::leave(LeaveTo to) {
    if (_leaving)
        return;
    _leaving = true;
    _leaveTo = to;
    _delay.stop();
    _session->setLocked(true);
    _busyBox->show();
    _leaveTimer.start();
}

void PlaySermonView::finishLeaving() {
    if (!_empThree || !_empThree->hasFile())
        dropDownloader();
    // What the screen shows stays as it was while it goes; the queue's download goes on.
    _session->disconnect(this);
    if (_queue)
        _queue->disconnect(this);
    // The position and, once played, the last-played setting; a removed recording writes nothing.
    // Kept playing, the session writes them when it closes or takes another item.
    const bool soundsOn = _keepPlaying && !_waiting && _session->played() && _empThree &&
                          (_empThree->hasFile() || playsArriving()) && _session->holds(data());
    if (!soundsOn && !_waiting)
        _session->close();
    _session->setLocked(false);
    if (!Capabilities::isWindows())
        Device::setIdleMode(IdleMode::Normal);
    if (!navigator())
        return;
    if (_leaveTo == LeaveTo::First)
        navigator()->popToFirstView();
    else
        navigator()->pop();
}

void PlaySermonView::onBackKey(BackKeyEvent& event) {
    event.suppressDefault();
    leave(LeaveTo::Previous);
}

void PlaySermonView::onDeactivated() {
    if (_playBar->isPlaying() && !_keepPlaying)
        pauseClicked();
}


} // namespace varelta
