#include "views/PlaySermonView.h"

#include "components/BusyBox.h"
#include "components/FillBox.h"
#include "components/MediaButton.h"
#include "components/ProgressBar.h"
#include "components/VolumeControlVert.h"
#include "data/CriteriaQuery.h"
#include "dataobj/ADM.h"
#include "dataobj/ResumePoint.h"
#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "platform/Touch.h"
#include "platform/ViewNavigator.h"
#include "platform/media/MediaSession.h"
#include "ui/alert/AlertBox.h"
#include "ui/callout/CalloutMenuButton.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/MenuItem.h"
#include "ui/components/MenuList.h"
#include "ui/utils/Capabilities.h"
#include "ui/utils/UIManager.h"
#include "views/Downloader.h"
#include "views/PlayBar.h"
#include "views/SleepTimer.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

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
// the recording is, where it resumes, and the playlist it is played from.
QString summaryText(const EmpThree& item, const EmpDetail* detail, const PlayItem* entry, qint64 storedBytes) {
    QStringList lines;
    if (entry && entry->playHead())
        lines << QCoreApplication::translate("PlaySermonView", "Playlist: %1, entry %2")
                     .arg(qs(entry->playHead()->name()))
                     .arg(entry->seq());
    if (!item.hasFile()) {
        lines << QCoreApplication::translate(
            "PlaySermonView", "Not on this device yet. Download it once to listen at any time, also offline.");
    } else if (detail) {
        const double mb = double(storedBytes) / BYTES_PER_MB;
        lines << (mb < 1 ? QCoreApplication::translate("PlaySermonView", "Stored on this device (%1 KB).")
                               .arg(std::max<qint64>(1, std::llround(mb * 1024)))
                         : QCoreApplication::translate("PlaySermonView", "Stored on this device (%1 MB).")
                               .arg(mb, 0, 'f', 1));
        if (detail->position() > 0)
            lines << QCoreApplication::translate("PlaySermonView", "Resumes at %1.")
                         .arg(PlayBar::formatTime(detail->position()));
    }
    return lines.join(QLatin1Char('\n'));
}

// A figure with its unit reads the same in every language: isolated as left to right, it keeps its
// order in a right-to-left screen too.
QString leftToRight(const QString& text) {
    return QChar(0x2066) + text + QChar(0x2069);
}

QLabel* textLabel(const QString& style, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    UIManager::setStyleName(label, style);
    return label;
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
    });
    _leaveTimer.setSingleShot(true);
    _leaveTimer.setTimerType(Qt::PreciseTimer);
    _leaveTimer.setInterval(LEAVE_DELAY_MS);
    connect(&_leaveTimer, &QTimer::timeout, this, &PlaySermonView::finishLeaving);
    _checkpointTimer.setInterval(CHECKPOINT_MS);
    connect(&_checkpointTimer, &QTimer::timeout, this, [this] {
        if (_playBar->isPlaying())
            saveCheckpoint();
    });
    // A phone may kill a program in the background without a word; a desktop may end the session.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden)
            saveCheckpoint();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &PlaySermonView::saveCheckpoint);

    buildTitleBar();
    buildBody();
}

PlaySermonView::~PlaySermonView() {
    releaseMediaSession();
    // A screen dropped without being left (the program ends) lets its download go too.
    if (_downloader)
        _downloader->unload();
}

void PlaySermonView::buildTitleBar() {
    _butBack = new ButtonEx(UIManager::icon(UIManager::BACK_ICON), QString());
    _butBack->setObjectName(QStringLiteral("butBack"));
    _butBack->setToolTip(tr("Back"));
    _butBack->setAccessibleName(tr("Back"));
    connect(_butBack, &ButtonEx::clicked, this, [this] { leave(LeaveTo::Previous); });
    setNavigationContent({_butBack});

    _cMenu = new CalloutMenuButton;
    _cMenu->setObjectName(QStringLiteral("cMenu"));
    _cMenu->setToolTip(tr("Options"));
    _cMenu->setAccessibleName(tr("Options"));
    _cMenu->setMenuItems({
        {{MenuItem::ID, MENU_HOME},
         {MenuItem::NAME, tr("Home")},
         {MenuItem::DESCRIPTION, tr("Back to the first screen")}},
        {{MenuItem::ID, MENU_RESET},
         {MenuItem::NAME, tr("Reset Download")},
         {MenuItem::DESCRIPTION, tr("Download this recording again")}},
        {{MenuItem::ID, MENU_REMOVE},
         {MenuItem::NAME, tr("Remove Download")},
         {MenuItem::DESCRIPTION, tr("Free the room this recording takes on the device")}},
    });
    connect(_cMenu, &CalloutMenuButton::closed, this, &PlaySermonView::onMenuClosed);
    setActionContent({_cMenu});
}

void PlaySermonView::buildBody() {
    _labBanner = textLabel(QStringLiteral("menuItemStyle"), this);
    _labBanner->setObjectName(QStringLiteral("labBanner"));
    _labBanner->setAlignment(Qt::AlignHCenter);

    _scroller = new QScrollArea(this);
    _scroller->setObjectName(QStringLiteral("scroller"));
    _scroller->setFrameShape(QFrame::NoFrame);
    _scroller->setWidgetResizable(true);
    _scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    enableKineticScrolling(_scroller);
    _trackDetail = textLabel(QStringLiteral("menuDescStyle"), nullptr);
    _trackDetail->setObjectName(QStringLiteral("trackDetail"));
    _trackDetail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _trackDetail->setContentsMargins(UIManager::dp(4), 0, UIManager::dp(4), 0);
    _scroller->setWidget(_trackDetail);

    // The download panel: shown while the item has no recording.
    _downloadGroup = new QWidget;
    _downloadGroup->setObjectName(QStringLiteral("downloadGroup"));
    _butDownload = new ButtonEx(UIManager::icon(UIManager::DOWNLOAD_ICON), tr(DOWNLOAD_LABEL));
    _butDownload->setObjectName(QStringLiteral("butDownload"));
    connect(_butDownload, &ButtonEx::clicked, this, &PlaySermonView::downloadClicked);
    _progBar = new ProgressBar;
    _progBar->setObjectName(QStringLiteral("progBar"));
    _progBar->hide();
    _progLabel = textLabel(QStringLiteral("menuDescStyle"), nullptr);
    _progLabel->setObjectName(QStringLiteral("progLabel"));
    _progLabel->setAlignment(Qt::AlignHCenter);
    auto* downloadColumn = new QVBoxLayout(_downloadGroup);
    downloadColumn->setContentsMargins(0, 0, 0, 0);
    downloadColumn->setSpacing(UIManager::dp(8));
    downloadColumn->addWidget(_butDownload, 0, Qt::AlignHCenter);
    downloadColumn->addWidget(_progBar);
    downloadColumn->addWidget(_progLabel);

    // The play controls: the position bar between its two times, and the media buttons.
    _barRow = new QWidget;
    _playBar = new PlayBar;
    _playBar->setObjectName(QStringLiteral("playBar"));
    _trackTime = textLabel(QStringLiteral("menuDescStyle"), nullptr);
    _trackTime->setObjectName(QStringLiteral("trackTime"));
    _trackTime->setWordWrap(false);
    _totTrackTime = textLabel(QStringLiteral("menuDescStyle"), nullptr);
    _totTrackTime->setObjectName(QStringLiteral("totTrackTime"));
    _totTrackTime->setWordWrap(false);
    auto* barLine = new QHBoxLayout(_barRow);
    barLine->setContentsMargins(0, 0, 0, 0);
    barLine->setSpacing(UIManager::dp(8));
    barLine->addWidget(_trackTime);
    barLine->addWidget(_playBar, 1);
    barLine->addWidget(_totTrackTime);
    connect(_playBar, &PlayBar::trackTimeChanged, _trackTime, &QLabel::setText);
    connect(_playBar, &PlayBar::totTrackTimeChanged, _totTrackTime, &QLabel::setText);
    connect(_playBar, &PlayBar::soundLoaded, this, &PlaySermonView::onSoundLoaded);
    connect(_playBar, &PlayBar::playedToEnd, this, &PlaySermonView::onPlayedToEnd);
    // Headphones pulled out: paused where it was, never on to the loudspeaker.
    connect(_playBar, &PlayBar::outputLost, this, &PlaySermonView::pauseClicked);

    _playGroup = new QWidget;
    _playGroup->setObjectName(QStringLiteral("playGroup"));
    auto media = [this](UIManager::Icon icon, const char* name, const QString& tip, void (PlaySermonView::*action)()) {
        auto* button = new MediaButton(UIManager::icon(icon));
        button->setObjectName(QLatin1String(name));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        connect(button, &ButtonEx::clicked, this, action);
        return button;
    };
    _butPlay = media(UIManager::PLAY_ICON, "butPlay", tr("Play"), &PlaySermonView::playClicked);
    _butPause = media(UIManager::PAUSE_ICON, "butPause", tr("Pause"), &PlaySermonView::pauseClicked);
    _butStop = media(UIManager::STOP_ICON, "butStop", tr("Stop"), &PlaySermonView::stopClicked);
    _butReset = media(UIManager::RESTART_ICON, "butReset", tr("Start again"), &PlaySermonView::resetClicked);
    auto* playColumn = new QVBoxLayout(_playGroup);
    playColumn->setContentsMargins(0, 0, 0, 0);
    playColumn->setSpacing(UIManager::dp(10));
    auto* mediaRow = new QHBoxLayout;
    mediaRow->setSpacing(UIManager::dp(8));
    mediaRow->addStretch(1);
    for (MediaButton* b : {_butPlay, _butPause, _butStop, _butReset})
        mediaRow->addWidget(b);
    mediaRow->addStretch(1);
    playColumn->addLayout(mediaRow);

    // Skips and speed: text buttons, so the amounts can be read at a glance.
    _comfortRow = new QWidget;
    _comfortRow->setObjectName(QStringLiteral("comfortRow"));
    auto textButton = [this](const QString& text, const char* name, const QString& tip) {
        auto* button = new ButtonEx(text);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setMinimumSize(UIManager::dp(UIManager::TOUCH_SIZE), UIManager::dp(UIManager::TOUCH_SIZE));
        return button;
    };
    _butSkipBack = textButton(leftToRight(QStringLiteral("\u2212 10 s")), "butSkipBack", tr("Back 10 seconds"));
    _butSkipForward = textButton(leftToRight(QStringLiteral("+ 30 s")), "butSkipForward", tr("Forward 30 seconds"));
    _butSlower = textButton(QStringLiteral("\u2212"), "butSlower", tr("Slower"));
    _butFaster = textButton(QStringLiteral("+"), "butFaster", tr("Faster"));
    connect(_butSkipBack, &ButtonEx::clicked, this, &PlaySermonView::skipBackClicked);
    connect(_butSkipForward, &ButtonEx::clicked, this, &PlaySermonView::skipForwardClicked);
    connect(_butSlower, &ButtonEx::clicked, this, [this] { changeSpeed(-1); });
    connect(_butFaster, &ButtonEx::clicked, this, [this] { changeSpeed(1); });
    _speedLabel = textLabel(QStringLiteral("menuItemStyle"), nullptr);
    _speedLabel->setObjectName(QStringLiteral("speedLabel"));
    _speedLabel->setWordWrap(false);
    _speedLabel->setAlignment(Qt::AlignCenter);
    _speedLabel->setMinimumWidth(UIManager::dp(52));
    _sleep = new SleepTimer(this);
    _butSleep = textButton(_sleep->text(), "butSleep", tr("Sleep timer"));
    connect(_butSleep, &ButtonEx::clicked, this, &PlaySermonView::sleepClicked);
    connect(_sleep, &SleepTimer::changed, this, [this] { _butSleep->setText(_sleep->text()); });
    connect(_sleep, &SleepTimer::fadeChanged, _playBar, &PlayBar::setFade);
    connect(_sleep, &SleepTimer::expired, this, &PlaySermonView::onSleepExpired);
    connect(_sleep, &SleepTimer::ticked, this, &PlaySermonView::followEndOfRecording);
    // Two short rows fit a phone's width: the skips around the sleep timer, then the speed. Where
    // the track is wide enough (a phone on its side) both go in one row, to leave height.
    auto* comfortLines = new QBoxLayout(QBoxLayout::TopToBottom, _comfortRow);
    _comfortLines = comfortLines;
    comfortLines->setContentsMargins(0, 0, 0, 0);
    comfortLines->setSpacing(UIManager::dp(6));
    auto* skipLine = new QHBoxLayout;
    skipLine->setSpacing(UIManager::dp(6));
    skipLine->addWidget(_butSkipBack);
    skipLine->addStretch(1);
    skipLine->addWidget(_butSleep);
    skipLine->addStretch(1);
    skipLine->addWidget(_butSkipForward);
    auto* speedLine = new QHBoxLayout;
    speedLine->setSpacing(UIManager::dp(6));
    speedLine->addStretch(1);
    speedLine->addWidget(_butSlower);
    speedLine->addWidget(_speedLabel);
    speedLine->addWidget(_butFaster);
    speedLine->addStretch(1);
    comfortLines->addLayout(skipLine);
    comfortLines->addLayout(speedLine);
    playColumn->addWidget(_comfortRow);


    _fcTrack = new FillBox;
    _fcTrack->setObjectName(QStringLiteral("fcTrack"));
    _fcTrack->setCornerRadius(UIManager::dp(6));
    _fcTrack->setBorderWidth(1);
    auto* track = new QVBoxLayout(_fcTrack);
    const int pad = UIManager::dp(12);
    track->setContentsMargins(pad, pad, pad, pad);
    track->setSpacing(UIManager::dp(12));
    track->addWidget(_barRow);
    track->addWidget(_playGroup);
    track->addWidget(_downloadGroup);
    track->addStretch(1);

    _volumeCon = new VolumeControlVert;
    _volumeCon->setObjectName(QStringLiteral("volumeCon"));
    _volumeCon->setVolume(_playBar->volume());
    connect(_volumeCon, &VolumeControlVert::volumeChange, _playBar, &PlayBar::setVolume);
    connect(_playBar, &PlayBar::volumeChanged, _volumeCon, &VolumeControlVert::setVolume);
    _fcVolume = new FillBox;
    _fcVolume->setObjectName(QStringLiteral("fcVolume"));
    _fcVolume->setCornerRadius(UIManager::dp(6));
    _fcVolume->setBorderWidth(1);
    auto* volume = new QVBoxLayout(_fcVolume);
    volume->setContentsMargins(UIManager::dp(6), UIManager::dp(8), UIManager::dp(6), UIManager::dp(8));
    volume->addWidget(_volumeCon);

    _controls = new QGridLayout;
    _controls->setSpacing(UIManager::dp(8));
    _controls->setRowStretch(0, 1);
    _controls->setColumnStretch(0, 1);

    auto* layout = new QVBoxLayout(this);
    const int margin = UIManager::dp(10);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(UIManager::dp(8));
    layout->addWidget(_labBanner);
    layout->addLayout(_controls, 1);
    arrangeControls(false);

    _busyBox = new BusyBox(this);
    _busyBox->hide();

    // Space and the arrows work wherever the focus is in the window (a focused button would take
    // Space for itself); only on the desktop, where there is a keyboard.
    if (!Capabilities::isAndroid())
        qApp->installEventFilter(this);
}

void PlaySermonView::onCreationComplete() {
    if (!Capabilities::isWindows())
        Device::setIdleMode(IdleMode::KeepAwake);
    ADM& adm = ADM::instance();
    _continuousPlayMode = adm.getBoolParamValue(ADM::CONTINUOUS_PLAY);
    if (const auto stored = adm.getParamValue(PLAYBACK_SPEED)) {
        bool ok = false;
        const double speed = QString::fromStdString(*stored).toDouble(&ok);
        if (ok)
            _playBar->setSpeed(speed);
    }
    showSpeed();
    if (auto item = entityOf<EmpThree>(data()))
        _empThree = item;
    else if (auto entry = entityOf<PlayItem>(data()))
        _empThree = entry->empThree();
    if (_empThree)
        _empDetail = adm.getEmpDetail(_empThree->uid());
    setMediaButtons(true, false, false, false);
    showItem();
    if (!_empThree || !_empDetail) {
        // Nowhere to keep a recording: the screen says so and offers nothing to start.
        _butDownload->setEnabled(false);
        _butPlay->setEnabled(false);
        _progLabel->setText(tr("The details of this Sermon are missing from the catalogue."));
        return;
    }
    bindMediaSession();
    if (_empThree->hasFile())
        _playBar->load(_empThree, _empDetail);
    else
        createDownloader();
}

// ---- Desktop media controls ----

void PlaySermonView::bindMediaSession() {
    MediaSession& session = MediaSession::instance();
    session.setPositionSource([this] { return _playBar->position(); });
    auto whenReady = [this](auto action) {
        return [this, action](auto... args) {
            if (!_leaving && _playGroup->isVisible() && _playBar->isEnabled())
                action(args...);
        };
    };
    connect(&session, &MediaSession::playRequested, this, whenReady([this] {
                if (!_playBar->isPlaying() && _butPlay->isEnabled())
                    playClicked();
            }));
    connect(&session, &MediaSession::pauseRequested, this, whenReady([this] {
                if (_playBar->isPlaying())
                    pauseClicked();
            }));
    connect(&session, &MediaSession::playPauseRequested, this, whenReady([this] { togglePlay(); }));
    connect(&session, &MediaSession::stopRequested, this, whenReady([this] {
                if (_butStop->isEnabled())
                    stopClicked();
            }));
    connect(&session, &MediaSession::seekRequested, this,
            whenReady([this](double offset) { _playBar->skip(offset); }));
    connect(&session, &MediaSession::setPositionRequested, this,
            whenReady([this](double ms) { _playBar->seekTo(ms); }));
    connect(&session, &MediaSession::nextRequested, this, whenReady([this] { goTo(1); }));
    connect(&session, &MediaSession::previousRequested, this, whenReady([this] { goTo(-1); }));
    // Speed and volume are settings: they are taken while the download panel shows too.
    connect(&session, &MediaSession::rateRequested, this, [this](double rate) {
        if (!_leaving)
            setSpeed(rate);
    });
    // As the volume control sets it: bounded and in the control's steps.
    connect(&session, &MediaSession::volumeRequested, this, [this](double volume) {
        if (_leaving)
            return;
        _volumeCon->setVolume(volume);
        _playBar->setVolume(_volumeCon->volume());
    });
    connect(_playBar, &PlayBar::seeked, &session, &MediaSession::announceSeek);
    connect(_playBar, &PlayBar::volumeChanged, &session, &MediaSession::setVolume);
    session.setRateRange(PlayBar::MIN_SPEED, PlayBar::MAX_SPEED);
    session.setRate(_playBar->speed());
    session.setVolume(_playBar->volume());
    publishTrack();
}

void PlaySermonView::releaseMediaSession() {
    MediaSession& session = MediaSession::instance();
    session.disconnect(this);
    _playBar->disconnect(&session);
    session.setPositionSource({});
    session.setStatus(MediaSession::Status::Stopped);
    session.setNavigation(false, false);
    session.clearTrack();
}

void PlaySermonView::publishTrack() {
    MediaSession& session = MediaSession::instance();
    const bool hasTrack = _empThree && _playBar->length() > 0;
    if (hasTrack)
        session.setTrack(qs(_empThree->name()), _playBar->length());
    else
        session.clearTrack();
    // Next and Previous go where continuous play would, and only from a recording that plays here.
    session.setNavigation(hasTrack && neighbour(1).item, hasTrack && neighbour(-1).item);
    publishState();
}

void PlaySermonView::publishState() {
    MediaSession::Status status = MediaSession::Status::Stopped;
    if (_playBar->isPlaying())
        status = MediaSession::Status::Playing;
    else if (_butStop->isEnabled())
        status = MediaSession::Status::Paused;
    MediaSession::instance().setStatus(status);
}

void PlaySermonView::goTo(int direction) {
    if (_leaving || !_empThree || !_playBar->isEnabled())
        return;
    // Nothing there: this one plays on untouched.
    Neighbour target = neighbour(direction);
    if (!target.item)
        return;
    _playWhenLoaded = _playBar->isPlaying();
    // The place reached in this one is kept before the next takes the bar.
    _playBar->exit();
    setMediaButtons(true, false, true, true);
    publishState();
    moveTo(std::move(target));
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
    const bool has = _empThree && _empThree->hasFile() && _empDetail;
    _downloadGroup->setVisible(!has);
    QString detail = _empDetail ? displayText(_empDetail->detail()) : QString();
    if (detail.trimmed().isEmpty() && _empThree)
        detail = summaryText(*_empThree, _empDetail.get(), entityOf<PlayItem>(data()).get(),
                             _empThree->hasFile() ? ADM::instance().recordingState(_empThree->uid()).stored : 0);
    _trackDetail->setText(detail);
    _barRow->setVisible(has);
    _playGroup->setVisible(has);
}

void PlaySermonView::setMediaButtons(bool play, bool pause, bool stop, bool reset) {
    _butPlay->setEnabled(play);
    _butPause->setEnabled(pause);
    _butStop->setEnabled(stop);
    _butReset->setEnabled(reset);
}

Downloader* PlaySermonView::downloader() const {
    return _downloader;
}

AlertBox* PlaySermonView::alert() const {
    return _alert;
}

AlertBox* PlaySermonView::show(AlertBox* box) {
    _alert = box;
    return box;
}

std::optional<double> PlaySermonView::freeMegabytes() {
    // The volume that holds the data folder, which may be a storage card.
    const qint64 free = FileSystem::freeSpace(ADM::instance().dataFolder());
    if (free < 0)
        return std::nullopt;
    return free / BYTES_PER_MB;
}

// ---- Download ----

void PlaySermonView::createDownloader() {
    _downloader = new Downloader(ADM::instance().downloadUrl(_empThree->download()), this);
    _downloader->setItem(_empThree);
    connect(_downloader, &Downloader::downloadProgress, this, &PlaySermonView::onDownloadProgress);
    connect(_downloader, &Downloader::downloadComplete, this, &PlaySermonView::onDownloadComplete);
    connect(_downloader, &Downloader::downloadInterrupted, this, &PlaySermonView::onDownloadInterrupted);
    connect(_downloader, &Downloader::downloadFailed, this, &PlaySermonView::onDownloadFailed);
}

void PlaySermonView::dropDownloader() {
    if (!_downloader)
        return;
    Downloader* going = _downloader;
    _downloader = nullptr;
    going->disconnect(this);
    going->unload();
    // It may be inside its own notification.
    going->deleteLater();
}

void PlaySermonView::downloadClicked() {
    if (!_downloader || _leaving)
        return;
    if (_downloader->isDownloading()) {
        cancelDownload();
        return;
    }
    // A size the system cannot tell does not stand in the way.
    const std::optional<double> free = freeMegabytes();
    if (free && *free < MIN_FREE_MB) {
        show(AlertBox::Show(this, tr("Not enough storage space."), tr("Download")));
        return;
    }
    if (free && *free < LOW_FREE_MB) {
        askBeforeDownload(tr("Storage space is low.\rDownload anyway?"), tr("Download"),
                          &PlaySermonView::checkDownloadId);
        return;
    }
    checkDownloadId();
}

void PlaySermonView::askBeforeDownload(const QString& text, const QString& title,
                                       void (PlaySermonView::*onYes)()) {
    AlertBox* box = show(AlertBox::Question(this, text, title));
    connect(box, &AlertBox::closed, this, [this, box, onYes] {
        if (box->Result() == AlertBox::YES && _downloader && !_downloader->isDownloading() && !_leaving)
            (this->*onYes)();
    });
}

void PlaySermonView::checkDownloadId() {
    if (_empThree->download().empty()) {
        show(AlertBox::Show(this, tr("This Sermon is not yet available for download."),
                            tr("Download")));
        return;
    }
    checkConnection();
}

void PlaySermonView::checkConnection() {
    if (_downloader->connectionType() == QStringLiteral("MOBILE")) {
        askBeforeDownload(tr("You are connected to a MOBILE network.\rIt is recommended that you "
                             "connect to a WiFi network instead.\rDownload anyway?"),
                          tr("Are You Sure?"), &PlaySermonView::startDownload);
        return;
    }
    startDownload();
}

void PlaySermonView::startDownload() {
    // A download that stopped part way goes on from what is stored.
    _progBar->setValuePcent(_downloader->storedPercent());
    _progBar->show();
    _butDownload->setText(tr(CANCEL_LABEL));
    _downloader->load();
}

void PlaySermonView::cancelDownload() {
    _progBar->hide();
    _progLabel->setText(tr("Download Aborted"));
    _downloader->cancel();
    _progBar->setValuePcent(_downloader->storedPercent());
    _butDownload->setText(tr(DOWNLOAD_LABEL));
    _delayDownloadBut = true;
    _butDownload->setEnabled(false);
    _delay.start();
}

void PlaySermonView::onDownloadProgress(int pcent) {
    _progLabel->setText(tr("Downloading %1%").arg(pcent));
    _progBar->setValuePcent(pcent);
}

void PlaySermonView::onDownloadInterrupted() {
    _progLabel->setText(tr("Connection Interrupted"));
    // What arrived is kept: the bar shows what the next attempt goes on from.
    _progBar->setValuePcent(_downloader ? _downloader->storedPercent() : 0);
    // The downloader spaces its restarts; this only asks for the next one.
    if (_downloader)
        _downloader->load();
}

void PlaySermonView::onDownloadFailed(const QString& text) {
    // Nothing more comes of this attempt: the panel offers the download again.
    _progBar->hide();
    _progBar->setValuePcent(_downloader ? _downloader->storedPercent() : 0);
    _butDownload->setText(tr(DOWNLOAD_LABEL));
    _progLabel->setText(tr("Download Failed"));
    if (!_leaving)
        show(AlertBox::Show(this, text, tr("Download")));
}

void PlaySermonView::onDownloadComplete() {
    dropDownloader();
    showRecordingState();
    _playBar->load(_empThree, _empDetail);
}

// ---- Playing ----

void PlaySermonView::saveCheckpoint() {
    if (!_played || _leaving || !_empThree || !_empThree->hasFile() || !_playBar->isEnabled())
        return;
    ResumePoint point;
    point.empThreeUid = _empThree->uid();
    if (auto entry = entityOf<PlayItem>(data()))
        point.playItemUid = entry->uid();
    point.position = _playBar->position();
    ResumePoint::save(point);
}

void PlaySermonView::playClicked() {
    const bool stopEnabled = _butStop->isEnabled();
    setMediaButtons(false, true, true, true);
    _played = true;
    _checkpointTimer.start();
    // The volume the user set is back after a fade.
    _playBar->setFade(1);
    if (_sleep->isOn())
        _sleep->run();
    // Nothing could sound (the bar has said so): the buttons stay as they were.
    if (!_playBar->play())
        setMediaButtons(true, false, stopEnabled, stopEnabled);
    publishState();
}

void PlaySermonView::pauseClicked() {
    _butPause->setEnabled(false);
    _butPlay->setEnabled(true);
    _playBar->pause();
    _sleep->hold();
    saveCheckpoint();
    publishState();
}

void PlaySermonView::stopClicked() {
    setMediaButtons(true, false, false, false);
    _playBar->stop();
    _sleep->hold();
    saveCheckpoint();
    publishState();
}

void PlaySermonView::resetClicked() {
    _butPause->setEnabled(true);
    _butPlay->setEnabled(false);
    _playBar->setFade(1);
    _playBar->reset();
    if (_sleep->isOn() && _playBar->isPlaying())
        _sleep->run();
    publishState();
}

void PlaySermonView::sleepClicked() {
    _sleep->cycle();
    _playBar->setFade(1);
    if (_sleep->isOn() && _playBar->isPlaying())
        _sleep->run();
    else
        _sleep->hold();
}

void PlaySermonView::onSleepExpired() {
    // Paused, not stopped: the place is kept as on Pause, and Play goes on from it at full volume.
    if (_playBar->isPlaying())
        pauseClicked();
}

void PlaySermonView::followEndOfRecording() {
    if (_sleep->mode() != SleepTimer::Mode::EndOfRecording || !_playBar->isPlaying())
        return;
    // Heard time left: the recording's rest over the speed.
    const double left = (_playBar->length() - _playBar->position()) / _playBar->speed();
    _playBar->setFade(SleepTimer::fadeAt(static_cast<qint64>(left)));
}

void PlaySermonView::skipBackClicked() {
    _playBar->skip(-SKIP_BACK_MS);
}

void PlaySermonView::skipForwardClicked() {
    _playBar->skip(SKIP_FORWARD_MS);
}

void PlaySermonView::togglePlay() {
    if (!_playBar->isEnabled() || _leaving)
        return;
    if (_playBar->isPlaying())
        pauseClicked();
    else if (_butPlay->isEnabled())
        playClicked();
}

void PlaySermonView::changeSpeed(double steps) {
    setSpeed(_playBar->speed() + steps * PlayBar::SPEED_STEP);
}

void PlaySermonView::setSpeed(double speed) {
    const double before = _playBar->speed();
    _playBar->setSpeed(speed);
    showSpeed();
    if (_playBar->speed() != before)
        ADM::instance().setParamValue(PLAYBACK_SPEED, QString::number(_playBar->speed(), 'f', 1).toStdString());
}

void PlaySermonView::showSpeed() {
    const double speed = _playBar->speed();
    _speedLabel->setText(QString::number(speed, 'f', 1) + QChar(0x00D7));
    _butSlower->setEnabled(speed > PlayBar::MIN_SPEED + 1e-9);
    _butFaster->setEnabled(speed < PlayBar::MAX_SPEED - 1e-9);
    MediaSession::instance().setRate(speed);
}

void PlaySermonView::arrangeControls(bool narrow) {
    if (_controls->count() > 0 && narrow == _narrow)
        return;
    _narrow = narrow;
    for (QWidget* w : {static_cast<QWidget*>(_scroller), static_cast<QWidget*>(_fcTrack),
                       static_cast<QWidget*>(_fcVolume)})
        _controls->removeWidget(w);
    if (narrow) {
        // The media buttons need the whole width: the volume goes up beside the detail text.
        _controls->addWidget(_scroller, 0, 0);
        _controls->addWidget(_fcVolume, 0, 1);
        _controls->addWidget(_fcTrack, 1, 0, 1, 2);
    } else {
        _controls->addWidget(_scroller, 0, 0, 1, 2);
        _controls->addWidget(_fcTrack, 1, 0);
        _controls->addWidget(_fcVolume, 1, 1);
    }
}

void PlaySermonView::resizeEvent(QResizeEvent* event) {
    View::resizeEvent(event);
    // The play controls (also while the download panel shows) beside the volume, with the margins.
    const QMargins outer = layout()->contentsMargins();
    const QMargins inner = _fcTrack->layout()->contentsMargins();
    const int sideBySide = outer.left() + outer.right() + inner.left() + inner.right() +
                           _playGroup->sizeHint().width() + _controls->horizontalSpacing() +
                           _fcVolume->sizeHint().width();
    arrangeControls(width() < sideBySide);
    // The track's inner width: the whole width when narrow, else what the volume leaves.
    const int track = width() - outer.left() - outer.right() - inner.left() - inner.right() -
                      (_narrow ? 0 : _controls->horizontalSpacing() + _fcVolume->sizeHint().width());
    int oneRow = _comfortLines->spacing();
    for (int i = 0; i < _comfortLines->count(); ++i)
        oneRow += _comfortLines->itemAt(i)->sizeHint().width();
    _comfortLines->setDirection(track >= oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

bool PlaySermonView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    // Only for this screen while it is the one on show, and never in place of typing or a message.
    if (target->window() != window() || !isVisible() || (navigator() && navigator()->activeView() != this))
        return false;
    if (qobject_cast<QLineEdit*>(QApplication::focusWidget()) || QApplication::activePopupWidget() || (_alert && _alert->isVisible()) ||
        _cMenu->isOpen())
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
    case Qt::Key_Left:
        skipBackClicked();
        return true;
    case Qt::Key_Right:
        skipForwardClicked();
        return true;
    default:
        return false;
    }
}

void PlaySermonView::onSoundLoaded() {
    const bool play = (_continuousPlayMode && _wasAutoPlayed) || _playWhenLoaded;
    _playWhenLoaded = false;
    publishTrack();
    if (play && !_playBar->isPlaying())
        playClicked();
}

void PlaySermonView::onPlayedToEnd() {
    const bool sleepHere = _sleep->mode() == SleepTimer::Mode::EndOfRecording;
    stopClicked();
    if (sleepHere) {
        // The listener asked to sleep at the end of this recording: nothing follows it.
        _sleep->setOff();
        return;
    }
    if (_continuousPlayMode)
        moveTo(neighbour(1));
}

PlaySermonView::Neighbour PlaySermonView::neighbour(int direction) const {
    Neighbour found;
    if (!_empThree)
        return found;
    data::Responder responder;
    responder.result = [&found](const data::Value& rows, const data::Value&) {
        if (rows.is(data::Value::Kind::List) && !rows.asList().empty() &&
            rows.asList().front().is(data::Value::Kind::Entity))
            found.row = rows.asList().front().asEntity();
    };
    responder.fault = [](const data::Fault& fault, const data::Value&) {
        qWarning().noquote() << "The item to play next could not be looked up:" << qs(fault.details());
    };
    data::DataManager& dm = ADM::DMan();
    using data::AndConstraint;
    using data::EqConstraint;
    using data::OrConstraint;
    // The query reports to the responder before execute() returns.
    try {
        if (auto entry = entityOf<PlayItem>(data())) {
            data::CriteriaQuery query = dm.getCriteriaQuery(PlayItem::entityClass());
            query.setConstraint(std::make_shared<AndConstraint>(
                std::make_shared<EqConstraint>("playHead", data::Value(data::EntityPtr(entry->playHead()))),
                std::make_shared<EqConstraint>("seq", data::Value(entry->seq() + direction))));
            query.execute(&responder);
            if (auto nextEntry = std::dynamic_pointer_cast<PlayItem>(found.row))
                found.item = nextEntry->empThree();
        } else {
            // The next of the same type in catalogue order: the next part of this number, else the
            // first part of the next number. Parts share their number, so the number alone would skip
            // the later parts of an item and pick any part of the next. Backwards: the part before,
            // else the last part of the number before.
            data::CriteriaQuery query = dm.getCriteriaQuery(EmpThree::entityClass());
            auto samePart = std::make_shared<AndConstraint>(
                std::make_shared<EqConstraint>("seq", data::Value(_empThree->seq())),
                std::make_shared<EqConstraint>("part", data::Value(_empThree->part() + direction)));
            auto nextSeq = std::make_shared<EqConstraint>("seq", data::Value(_empThree->seq() + direction));
            query.setConstraint(std::make_shared<AndConstraint>(
                std::make_shared<EqConstraint>("type", data::Value(_empThree->type())),
                std::make_shared<OrConstraint>(samePart, nextSeq)));
            query.addSortField({.name = "seq", .descending = direction < 0, .numeric = true});
            query.addSortField({.name = "part", .descending = direction < 0, .numeric = true});
            query.execute(&responder);
            found.item = std::dynamic_pointer_cast<EmpThree>(found.row);
        }
    } catch (...) {
        responder.reportFault(data::Fault::from(std::current_exception()));
    }
    // Only a recording on the device can be gone on to.
    if (!found.item || !found.item->hasFile())
        return {};
    return found;
}

void PlaySermonView::moveTo(Neighbour target) {
    std::shared_ptr<EmpDetail> detail = target.item ? ADM::instance().getEmpDetail(target.item->uid()) : nullptr;
    if (!detail) {
        // Nothing to go on to: the current recording stays where it is.
        if (std::exchange(_playWhenLoaded, false))
            playClicked();
        return;
    }
    _empThree = std::move(target.item);
    _empDetail = std::move(detail);
    setData(data::Value(target.row));
    showItem();
    _wasAutoPlayed = true;
    _playBar->load(_empThree, _empDetail, true);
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
}

void PlaySermonView::confirmRemove() {
    if (!_empThree || !_empThree->hasFile() || (_downloader && _downloader->isDownloading()))
        return;
    const double mb = double(ADM::instance().recordingState(_empThree->uid()).stored) / BYTES_PER_MB;
    AlertBox* box = show(AlertBox::Question(
        this,
        tr("Remove this recording from the device?\rIt frees %1 MB. The place where it resumes is kept.")
            .arg(mb, 0, 'f', 1),
        tr("Remove Download")));
    connect(box, &AlertBox::closed, this, [this, box] {
        if (box->Result() != AlertBox::YES || _leaving || !_empThree || !_empThree->hasFile())
            return;
        // The bar keeps its place in the detail row before its sound goes.
        _playBar->exit();
        if (!ADM::instance().resetEmpThree(_empThree)) {
            show(AlertBox::Show(this, tr("The recording could not be removed."), tr("Remove Download")));
            _playBar->load(_empThree, _empDetail);
            return;
        }
        _playWhenLoaded = false;
        setMediaButtons(true, false, false, false);
        publishTrack();
        showRecordingState();
        _butDownload->setText(tr(DOWNLOAD_LABEL));
        _progLabel->clear();
        createDownloader();
    });
}

void PlaySermonView::confirmReset() {
    if (!_empThree || !_empThree->hasFile() || (_downloader && _downloader->isDownloading()))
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
    _busyBox->show();
    _leaveTimer.start();
}

void PlaySermonView::finishLeaving() {
    _checkpointTimer.stop();
    if (_empThree && _empThree->hasFile()) {
        _playBar->exit();
        // Left normally: the detail row has the position now.
        if (_played)
            ResumePoint::clear();
        if (_played) {
            ADM& adm = ADM::instance();
            if (entityOf<EmpThree>(data()))
                adm.setParamValue(ADM::LAST_PLAYED_EMPTHREE_UID, _empThree->uid());
            else if (auto entry = entityOf<PlayItem>(data()))
                adm.setParamValue(ADM::LAST_PLAYED_PLAYITEM_UID, entry->uid());
        }
    } else {
        dropDownloader();
    }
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
    if (_playBar->isPlaying())
        pauseClicked();
}

} // namespace varelta
