#include "views/PlaySermonView.h"

#include "components/ProgressBar.h"
#include "dataobj/ADM.h"
#include "listening/ListeningSession.h"
#include "views/PlayBar.h"

#include "listening/ArrivingPlay.h"
#include "listening/ArrivingRecording.h"
#include "listening/DownloadQueue.h"
#include "listening/Downloader.h"
#include "listening/ListeningSession.h"
#include "platform/FileSystem.h"
#include "ui/alert/AlertBox.h"
#include "ui/components/ButtonEx.h"
#include "ui/utils/UIManager.h"
#include "views/PlayBar.h"
#include <QLabel>

#include <QLabel>

#include <QLabel>

// The play screen's download panel: shown while the item has no recording on the device.

namespace varelta {

namespace {

constexpr double BYTES_PER_MB = 1048576.0;

} // namespace

std::optional<double> PlaySermonView::freeMegabytes() {
    // The volume that holds the data folder, which may be a storage card.
    const qint64 free = FileSystem::freeSpace(ADM::instance().dataFolder());
    if (free < 0)
        return std::nullopt;
    return free / BYTES_PER_MB;
}

// ---- Download ----

DownloadQueue* PlaySermonView::queue() const {
    return _queue;
}

void PlaySermonView::setQueue(DownloadQueue* queue) {
    if (!isCreated())
        _queue = queue;
}

bool PlaySermonView::inQueue() const {
    if (!_queue || !_empThree)
        return false;
    const DownloadQueue::Status status = _queue->status(_empThree->uid());
    return status == DownloadQueue::Status::Queued || status == DownloadQueue::Status::Downloading;
}

void PlaySermonView::bindQueue() {
    if (!_queue)
        _queue = new DownloadQueue(this);
    connect(_queue, &DownloadQueue::entryChanged, this, [this](const QString& uid) {
        if (_empThree && !_leaving && uid.toStdString() == _empThree->uid())
            showEntry();
    });
    connect(_queue, &DownloadQueue::stored, this, [this](const QString& uid) {
        if (_empThree && uid.toStdString() == _empThree->uid())
            onDownloadComplete();
    });
    connect(_queue, &DownloadQueue::loadError, this, [this](const QString& uid, const QString& text) {
        if (!_empThree || _leaving || uid.toStdString() != _empThree->uid())
            return;
        _loadErrorShown = true;
        show(AlertBox::Show(this, text, tr("Load Error")));
    });
    connect(_queue, &DownloadQueue::failed, this, [this](const QString& uid, const QString& text) {
        if (_empThree && uid.toStdString() == _empThree->uid())
            onDownloadFailed(text);
    });
}

void PlaySermonView::showEntry() {
    if (!_empThree || _empThree->hasFile())
        return;
    const DownloadQueue::Entry entry = _queue->entry(_empThree->uid());
    switch (entry.status) {
    case DownloadQueue::Status::Downloading:
        _progLabel->setText(entry.retrying ? tr("Connection Interrupted") : tr("Downloading %1%").arg(entry.percent));
        break;
    case DownloadQueue::Status::Queued:
        _progLabel->setText(_queue->isPaused() ? _queue->pauseReason() : tr("Waiting to download"));
        break;
    case DownloadQueue::Status::Failed:
        _progLabel->setText(tr("Download Failed"));
        break;
    case DownloadQueue::Status::None:
        break;
    }
    const bool queued = inQueue();
    _progBar->setValuePcent(entry.percent);
    _progBar->setVisible(queued);
    // Left by the queue (cancelled elsewhere, or failed): the button can ask for it again.
    if (!queued && (!_downloader || _downloader->parent() != this))
        createDownloader();
    showDownloading(queued);
}

void PlaySermonView::createDownloader() {
    _downloader = new Downloader(ADM::instance().downloadUrl(_empThree->download()), this);
    _downloader->setItem(_empThree);
    // Shown as it comes; the queue, which takes it over, decides what happens next.
    connect(_downloader, &Downloader::downloadProgress, this, &PlaySermonView::onDownloadProgress);
    connect(_downloader, &Downloader::downloadInterrupted, this, &PlaySermonView::onDownloadInterrupted);
}

void PlaySermonView::dropDownloader() {
    if (!_downloader)
        return;
    Downloader* going = _downloader;
    _downloader = nullptr;
    going->disconnect(this);
    // One the queue took over goes on without the screen.
    if (going->parent() != this)
        return;
    going->unload();
    going->deleteLater();
}

void PlaySermonView::downloadClicked() {
    if (!_empThree || _leaving)
        return;
    if (inQueue()) {
        cancelDownload();
        return;
    }
    askForDownload(&PlaySermonView::startDownload);
}

void PlaySermonView::playArrivingClicked() {
    if (!_empThree || _leaving || playsArriving())
        return;
    askForDownload(&PlaySermonView::startArrivingPlay);
}

void PlaySermonView::askForDownload(void (PlaySermonView::*start)()) {
    _afterQuestions = start;
    if (!_downloader)
        createDownloader();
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
        if (box->Result() == AlertBox::YES && _downloader && !inQueue() && !_leaving)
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
                          tr("Are You Sure?"), _afterQuestions);
        return;
    }
    (this->*_afterQuestions)();
}

void PlaySermonView::startDownload() {
    // A download that stopped part way goes on from what is stored.
    _progBar->setValuePcent(_downloader->storedPercent());
    _progBar->show();
    showDownloading(true);
    _loadErrorShown = false;
    // It may fail at once, which shows itself.
    _queue->downloadFirst(_empThree->uid(), _downloader);
}

void PlaySermonView::startArrivingPlay() {
    _loadErrorShown = false;
    // The queue takes the screen's downloader over only through the download button; this one goes.
    _session->playArriving(_queue);
    showRecordingState();
}

bool PlaySermonView::playsArriving() const {
    return _session && _empThree && _session->holds(data()) && _session->arriving()->holds(_empThree->uid());
}

void PlaySermonView::showArriving() {
    if (!playsArriving()) {
        _playBar->setStoredShare(-1);
        return;
    }
    ArrivingPlay* arriving = _session->arriving();
    _playBar->setStoredShare(arriving->recording()->isComplete() ? -1 : arriving->storedShare());
    switch (_session->arriving()->state()) {
    case ArrivingPlay::State::Loading:
        _trackTime->setText(tr("Loading…"));
        break;
    case ArrivingPlay::State::Buffering:
        _trackTime->setText(tr("Buffering"));
        break;
    default:
        _trackTime->setText(_playBar->trackTime());
        break;
    }
    // Until the closing check has scanned it, the length is an estimate.
    const QString total = _playBar->totTrackTime();
    _totTrackTime->setText(
        _session->arriving()->lengthApproximate() && !total.isEmpty() ? QStringLiteral("~") + total : total);
}

void PlaySermonView::cancelDownload() {
    _queue->cancel(_empThree->uid());
    _progBar->hide();
    _progLabel->setText(tr("Download cancelled"));
    if (!_downloader || _downloader->parent() != this)
        createDownloader();
    _progBar->setValuePcent(_downloader->storedPercent());
    showDownloading(false);
    _delayDownloadBut = true;
    // Locked for a moment, the button would hand its focus to the next control (the volume); the
    // screen holds it meanwhile and gives it back to the button when it unlocks.
    _refocusDownload = _butDownload->hasFocus();
    if (_refocusDownload)
        setFocus(Qt::OtherFocusReason);
    _butDownload->setEnabled(false);
    _delay.start();
}

void PlaySermonView::showDownloading(bool running) {
    _butDownload->setText(tr(running ? CANCEL_LABEL : DOWNLOAD_LABEL));
    _butDownload->setIcon(UIManager::icon(running ? UIManager::CLOSE_ICON : UIManager::DOWNLOAD_ICON));
    showDetail();
}

void PlaySermonView::onDownloadProgress() {
    // The first reports (the request went out, the answer began) are signs of life, not bytes: the
    // bar shows what is stored, so a download that gets no answer stays at nothing.
    const int pcent = downloader() ? downloader()->storedPercent() : 0;
    _progLabel->setText(tr("Downloading %1%").arg(pcent));
    _progBar->setValuePcent(pcent);
}

void PlaySermonView::onDownloadInterrupted() {
    _progLabel->setText(tr("Connection Interrupted"));
    // What arrived is kept: the bar shows what the next attempt goes on from.
    if (auto* d = downloader())
        _progBar->setValuePcent(d->storedPercent());
}

void PlaySermonView::onDownloadFailed(const QString& text) {
    // Nothing more comes of this attempt: the panel offers the download again.
    if (!_downloader || _downloader->parent() != this)
        createDownloader();
    _progBar->hide();
    _progBar->setValuePcent(_downloader->storedPercent());
    showDownloading(false);
    _progLabel->setText(tr("Download Failed"));
    if (!_leaving && !_loadErrorShown)
        show(AlertBox::Show(this, text, tr("Download")));
    _loadErrorShown = false;
}

void PlaySermonView::onDownloadComplete() {
    dropDownloader();
    // Downloaded by the queue on an entity of its own: this one takes the mark from the row.
    if (_empThree && !_empThree->hasFile())
        if (const auto row = ADM::instance().getEmpThree(_empThree->uid()); row && row->hasFile())
            _empThree->setHasFile(true);
    showRecordingState();
    // Played as it arrived: the same sound goes on, with the exact length.
    if (!playsArriving())
        loadRecording();
}


} // namespace varelta
