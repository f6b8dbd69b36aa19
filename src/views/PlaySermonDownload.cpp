#include "views/PlaySermonView.h"

#include "components/ProgressBar.h"
#include "dataobj/ADM.h"
#include "listening/ListeningSession.h"
#include "platform/FileSystem.h"
#include "ui/alert/AlertBox.h"
#include "ui/components/ButtonEx.h"
#include "ui/utils/UIManager.h"
#include "listening/Downloader.h"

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

void PlaySermonView::createDownloader() {
    _downloader = new Downloader(ADM::instance().downloadUrl(_empThree->download()), this);
    _downloader->setItem(_empThree);
    connect(_downloader, &Downloader::downloadProgress, this, &PlaySermonView::onDownloadProgress);
    connect(_downloader, &Downloader::downloadComplete, this, &PlaySermonView::onDownloadComplete);
    connect(_downloader, &Downloader::downloadInterrupted, this, &PlaySermonView::onDownloadInterrupted);
    connect(_downloader, &Downloader::downloadFailed, this, &PlaySermonView::onDownloadFailed);
    connect(_downloader, &Downloader::loadError, this,
            [this](const QString& text) { show(AlertBox::Show(this, text, tr("Load Error"))); });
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
    _downloader->load();
    showDownloading(true);
}

void PlaySermonView::cancelDownload() {
    _progBar->hide();
    _progLabel->setText(tr("Download Aborted"));
    _downloader->cancel();
    _progBar->setValuePcent(_downloader->storedPercent());
    showDownloading(false);
    _delayDownloadBut = true;
    _butDownload->setEnabled(false);
    _delay.start();
}

void PlaySermonView::showDownloading(bool running) {
    _butDownload->setText(tr(running ? CANCEL_LABEL : DOWNLOAD_LABEL));
    _butDownload->setIcon(UIManager::icon(running ? UIManager::CLOSE_ICON : UIManager::DOWNLOAD_ICON));
    showDetail();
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
    showDownloading(false);
    _progLabel->setText(tr("Download Failed"));
    if (!_leaving)
        show(AlertBox::Show(this, text, tr("Download")));
}

void PlaySermonView::onDownloadComplete() {
    dropDownloader();
    showRecordingState();
    loadRecording();
}


} // namespace varelta
