#include "views/Varelta.h"

#include "components/ListUI.h"
#include "dataobj/ADM.h"
#include "listening/ArrivingPlay.h"
#include "listening/DownloadQueue.h"
#include "listening/ListeningSession.h"
#include "listening/Playback.h"
#include "listening/SpeechAnalysis.h"
#include "listening/SpeechShaper.h"
#include "platform/BusyPointer.h"
#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "platform/FirstPaint.h"
#include "ui/alert/AlertBox.h"
#include "ui/callout/CalloutMenuButton.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/MenuItem.h"
#include "ui/components/MenuList.h"
#include "ui/file/SDCard.h"
#include "ui/utils/UIManager.h"
#include "views/BookmarksView.h"
#include "views/ConfigView.h"
#include "views/DownloadsView.h"
#include "views/NowPlayingStrip.h"
#include "views/PlaySermonView.h"
#include "views/VareltaHomeView.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QThread>
#include <QTimer>

namespace varelta {

namespace {
// The analysis of stored recordings waits this long after the start.
constexpr int ANALYSIS_DELAY_MS = 3000;
const char* const NOTICE =
    QT_TRANSLATE_NOOP("varelta::Varelta", "\rPublished by the Varelta project.\r"
                                          "Recordings are downloaded on request and kept on this device.\r"
                                          "Free to use; no warranty of any kind.");
// The play bar's own message, under its context: one translation serves both.
const char* const NO_SOUND_TEXT = QT_TRANSLATE_NOOP("varelta::PlayBar", "Unable to play sound");
const char* const NO_SOUND_TITLE = QT_TRANSLATE_NOOP("varelta::PlayBar", "Play");
} // namespace

Varelta::Varelta(QWidget* parent) : NavigatorWindow(parent) {
    setObjectName("varelta");
    setWindowTitle(APP_TITLE);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(BACKGROUND_COLOR));
    setPalette(p);

    _butExit = new ButtonEx(UIManager::icon(UIManager::EXIT_ICON), QString());
    _butExit->setObjectName("butExit");
    _butExit->setToolTip(tr("Exit"));
    _butExit->setAccessibleName(tr("Exit"));
    connect(_butExit, &QPushButton::clicked, this, &Varelta::confirmExit);

    _cMenu = new CalloutMenuButton;
    _cMenu->setObjectName("cMenu");
    _cMenu->setToolTip(tr("Options"));
    _cMenu->setAccessibleName(tr("Options"));
    _cMenu->setMenuItems({
        {{MenuItem::ID, MENU_ABOUT},
         {MenuItem::NAME, tr("About")},
         {MenuItem::DESCRIPTION, tr("Version and data folder")}},
        {{MenuItem::ID, MENU_SETTINGS},
         {MenuItem::NAME, tr("Settings")},
         {MenuItem::DESCRIPTION, tr("Continuous play")}},
        {{MenuItem::ID, MENU_BACKUP},
         {MenuItem::NAME, tr("Back up library…")},
         {MenuItem::DESCRIPTION, tr("Save a copy to a file")}},
        {{MenuItem::ID, MENU_RESTORE},
         {MenuItem::NAME, tr("Restore library…")},
         {MenuItem::DESCRIPTION, tr("Replace the library with a backup")}},
    });
    connect(_cMenu, &CalloutMenuButton::closed, this, &Varelta::onMenuClosed);

    // Nothing sounds until a recording is loaded: the session itself is cheap to make.
    _session = new ListeningSession(this);
    // Downloads go on from screen to screen, and after a quit or a kill from where they were: once the
    // first screen is painted, as everything else it does not need.
    _queue = new DownloadQueue(this);
    _session->arriving()->setQueue(_queue);
    FirstPaint::after(this, this, [this] {
        _painted = true;
        if (ADM::instance().startupError().isEmpty()) {
            _queue->restore();
            // Pauses and loudness of what is stored, off the screen's thread; a little after the
            // start, which stays light.
            _analysis = new SpeechAnalysis(ADM::instance().databasePath(), this);
            _session->speechShaper()->setAnalysis(_analysis);
            connect(_queue, &DownloadQueue::stored, _analysis,
                    [this](const QString& uid) { _analysis->analyse(uid.toStdString()); });
            QTimer::singleShot(ANALYSIS_DELAY_MS, _analysis, &SpeechAnalysis::analyseStored);
        }
        showStrip();
    });
    connect(navigator(), &ViewNavigator::viewCreated, this, [this](View* view) {
        if (auto* play = qobject_cast<PlaySermonView*>(view)) {
            play->setSession(_session);
            play->setQueue(_queue);
        }
        if (auto* home = qobject_cast<VareltaHomeView*>(view))
            home->setSession(_session);
        DownloadsView::giveQueue(view, _queue, _session);
        if (auto* bookmarks = qobject_cast<BookmarksView*>(view))
            bookmarks->setSession(_session);
    });
    _strip = new NowPlayingStrip(_session, this);
    _strip->hide();
    if (auto* column = qobject_cast<QBoxLayout*>(layout()))
        column->addWidget(_strip);
    connect(_strip, &NowPlayingStrip::openRequested, this, &Varelta::openPlaying);
    // A play screen's bar says it itself; from the strip or the desktop's controls, the window does.
    connect(_session->playback(), &Playback::unableToPlay, this, [this] {
        if (!qobject_cast<PlaySermonView*>(navigator()->activeView()))
            AlertBox::Show(this, QCoreApplication::translate("varelta::PlayBar", NO_SOUND_TEXT),
                           QCoreApplication::translate("varelta::PlayBar", NO_SOUND_TITLE));
    });
    connect(_session, &ListeningSession::itemChanged, this, &Varelta::showStrip);
    // Played from the desktop's controls, the strip comes with the first Play.
    connect(_session, &ListeningSession::stateChanged, this, &Varelta::showStrip);
    connect(navigator(), &ViewNavigator::activeViewChanged, this, &Varelta::showStrip);
    // Back from the settings: what sounds follows the choices stored there.
    connect(navigator(), &ViewNavigator::activeViewChanged, _session->speechShaper(),
            &SpeechShaper::loadSettings);
    // Sounding on behind the screens, the session writes its place at quit as a play screen does when left.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (_strip->isVisible())
            _session->close();
    });

    titleBar()->setApplicationNavigationContent({_butExit});
    titleBar()->setApplicationActionContent({_cMenu});
    setFirstView<VareltaHomeView>();
}

Varelta::~Varelta() {
    // Closing the window hides the open options menu, whose close would reach a half-destroyed
    // window: the receiver's own disconnection comes only after the widget parts are gone.
    _cMenu->disconnect(this);
    if (_exitBox)
        _exitBox->disconnect(this);
    if (_libraryBox)
        _libraryBox->disconnect(this);
    // A copy still running ends first: its thread must not outlive the window that waits for it.
    if (_libraryTask) {
        _libraryTask->disconnect(this);
        _libraryTask->wait();
        delete _libraryTask;
    }
}

QString Varelta::aboutText() {
    return tr("Varelta Audio Player") + tr("\r\rVersion ") + VERSION + "\r\r" +
           FileSystem::nativePath(SDCard::getDataPath(DATA_FOLDER)) + "\r" + tr(NOTICE);
}

AlertBox* Varelta::confirmExit() {
    // One question at a time: a second tap while it is open changes nothing.
    if (_exitBox && _exitBox->isOpen())
        return _exitBox;
    BusyPointer::show();
    AlertBox* box = AlertBox::Question(this, tr("Exit?"), APP_TITLE);
    BusyPointer::remove();
    _exitBox = box;
    connect(box, &AlertBox::closed, this, [this, box] {
        if (box->Result() != AlertBox::YES)
            return;
        // Quitting closes the windows; this close must not ask again.
        _quitting = true;
        Device::quit();
    });
    return box;
}

AlertBox* Varelta::showAbout() {
    QString text = aboutText();
    _session->speechShaper()->loadSettings();
    const auto skip = _session->speechShaper()->skipSilence();
    if (skip != SpeechShaper::SkipSilence::Off)
        text += tr("\rSkip silence saves %1 over the stored recordings.")
                    .arg(Playback::formatTime(SpeechShaper::savedMsInLibrary(skip)));
    return AlertBox::Show(this, text, APP_TITLE);
}

void Varelta::openSettings() {
    navigator()->push<ConfigView>();
}

bool Varelta::keepsPlaying() const {
    ADM& adm = ADM::instance();
    return adm.startupError().isEmpty() && adm.getBoolParamValue(ListeningSession::KEEP_PLAYING);
}

void Varelta::showStrip() {
    // On every screen but the play screen, which shows the same and more.
    const bool playScreen = qobject_cast<PlaySermonView*>(navigator()->activeView());
    const bool keep = keepsPlaying();
    _strip->setVisible(!playScreen && _session->hasItem() && _session->played() && keep);
    if (!keep) {
        _session->uncue();
        return;
    }
    // Offered to the desktop's Play once the screen is up, never in the way of its first paint.
    if (_painted && !_session->hasItem())
        QTimer::singleShot(0, this, [this] {
            if (!_session->hasItem() && keepsPlaying())
                _session->cueLastPlayed();
        });
}

void Varelta::openPlaying() {
    if (!_session->hasItem() || qobject_cast<PlaySermonView*>(navigator()->activeView()))
        return;
    // The play screen of what sounds, on the same session: no second channel.
    navigator()->push<PlaySermonView>(_session->dataObject(), {}, Transition::None);
}

void Varelta::onMenuClosed() {
    const MenuItemPtr item = _cMenu->selectedItem();
    if (!item)
        return;
    if (item->id() == MENU_ABOUT)
        showAbout();
    else if (item->id() == MENU_SETTINGS)
        openSettings();
    else if (item->id() == MENU_BACKUP)
        chooseBackup();
    else if (item->id() == MENU_RESTORE)
        chooseRestore();
}

void Varelta::onInitialize() {
    // The first request copies the shipped database into the data folder when it is missing and
    // opens it, before the first screen reads a setting.
    const QString error = ADM::instance().startupError();
    if (error.isEmpty()) {
        if (const auto& source = ADM::instance().restoredFrom())
            QTimer::singleShot(0, this, [this, from = *source] { showRestored(from); });
        return;
    }
    // Shown once the window is up; the program stays usable as far as it can without its data.
    QTimer::singleShot(0, this, [this, error] { AlertBox::Show(this, error, APP_TITLE); });
}

void Varelta::onBackKeyAtFirstView() {
    confirmExit();
}

void Varelta::closeEvent(QCloseEvent* event) {
    if (_quitting) {
        NavigatorWindow::closeEvent(event);
        return;
    }
    event->ignore();
    confirmExit();
}

} // namespace varelta
