#include "views/DownloadAll.h"

#include "components/BusyBox.h"
#include "dataobj/ADM.h"
#include "dataobj/entities/EmpThree.h"
#include "listening/DownloadQueue.h"
#include "listening/Downloader.h"
#include "platform/network/SizeProbe.h"
#include "ui/alert/AlertBox.h"
#include "ui/callout/CalloutMenuButton.h"
#include "ui/components/MenuItem.h"
#include "ui/components/MenuList.h"
#include "ui/utils/ByteSize.h"
#include "views/PlaySermonView.h"

#include <QCoreApplication>
#include <QStringList>
#include <QWidget>

namespace varelta {

namespace {

// One source for the whole process, built on first use. It starts empty, and checkConnection()
// then asks the system.
DownloadAll::InterfaceSource& interfaceStandIn() {
    static DownloadAll::InterfaceSource source;
    return source;
}

// The play screen's own questions, under its context: one translation serves both.
QString playText(const char* text) {
    // Translation looks the text up by context and exact source string, so a literal passed here
    // must match the play screen's character for character, \r included; otherwise it appears
    // untranslated.
    return QCoreApplication::translate("varelta::PlaySermonView", text);
}

QString title() {
    return DownloadAll::tr("Download all");
}

} // namespace

CalloutMenuButton* DownloadAll::menuButton(QWidget* owner, const QString& description,
                                           std::function<void()> run) {
    auto* button = new CalloutMenuButton(owner);
    // Shown by the title bar while the owner is the active screen.
    button->hide();
    button->setObjectName(QStringLiteral("cMenu"));
    button->setToolTip(tr("Options"));
    button->setAccessibleName(tr("Options"));
    button->setMenuItems(
        {{{MenuItem::ID, MENU_ID}, {MenuItem::NAME, title()}, {MenuItem::DESCRIPTION, description}}});
    // The owner is the context object, so the connection, and `run` kept inside it, ends with the
    // owner. Closing the menu with no item selected does nothing.
    QObject::connect(button, &CalloutMenuButton::closed, owner, [button, run = std::move(run)] {
        const MenuItemPtr chosen = button->selectedItem();
        if (chosen && chosen->id() == MENU_ID)
            run();
    });
    return button;
}

// Sets the flag from the stored state and not from the news alone, so a recording that is only
// partly there does not count. It never clears the flag, and a row already marked skips the
// lookup.
void DownloadAll::takeStored(EmpThree* item, const QString& uid) {
    if (item && !item->hasFile() && item->uid() == uid.toStdString())
        item->setHasFile(ADM::instance().recordingState(item->uid()).complete);
}

AlertBox* DownloadAll::alert() const {
    return _alert;
}

BusyBox* DownloadAll::busyBox() const {
    return _busy;
}

void DownloadAll::setInterfaceSource(InterfaceSource source) {
    interfaceStandIn() = std::move(source);
}

// The run is a child of `owner` and deletes itself after finished(), so callers should not hold
// the pointer beyond that signal without a QPointer.
DownloadAll* DownloadAll::start(QWidget* owner, DownloadQueue* queue,
                                const std::vector<std::shared_ptr<EmpThree>>& items) {
    if (!owner || !queue)
        return nullptr;
    auto* run = new DownloadAll(owner, queue, items);
    run->begin();
    return run;
}

DownloadAll::DownloadAll(QWidget* owner, DownloadQueue* queue,
                         const std::vector<std::shared_ptr<EmpThree>>& items)
    : QObject(owner), _owner(owner), _queue(queue) {
    // Each item falls into exactly one group, tested in this order: stored, queued or downloading,
    // without a download, batch. A failed item passes the status test and joins the batch if it
    // has a download. Of five items with two stored, one downloading and one without a download,
    // one is left in _batch. Null entries are not counted.
    for (const auto& item : items) {
        if (!item)
            continue;
        if (item->hasFile()) {
            ++_stored;
            continue;
        }
        const DownloadQueue::Status status = queue->status(item->uid());
        if (status == DownloadQueue::Status::Queued || status == DownloadQueue::Status::Downloading)
            ++_queued;
        else if (item->download().empty())
            ++_unavailable;
        else
            _batch.push_back(item);
    }
}

void DownloadAll::begin() {
    if (_batch.empty()) {
        if (_queued > 0)
            tell(tr("Every recording of this list that is not stored is already being downloaded."));
        else if (_unavailable > 0)
            tell(tr("The recordings of this list that are not stored are not yet available for download."));
        else
            tell(tr("Every recording of this list is stored on this device."));
        return;
    }
    // The play screen's rule for one item, once for the batch; a size the system cannot tell does not
    // stand in the way.
    const std::optional<double> free = PlaySermonView::freeMegabytes();
    // The refusal is tested before the question: space below both limits must end the run, not
    // offer a Yes.
    if (free && *free < PlaySermonView::MIN_FREE_MB) {
        tell(playText("Not enough storage space."));
        return;
    }
    if (free && *free < PlaySermonView::LOW_FREE_MB) {
        ask(playText("Storage space is low.\rDownload anyway?"), title(), &DownloadAll::askSize);
        return;
    }
    askSize();
}

// Adds one address for each item of the batch, so the probe's unknown count can be compared with
// the batch size in onSizes().
void DownloadAll::askSize() {
    QList<QUrl> urls;
    for (const auto& item : _batch)
        urls << QUrl(ADM::instance().downloadUrl(item->download()));
    _probe = new SizeProbe(this);
    _probe->setAtOnce(PROBE_AT_ONCE);
    _probe->setDeadline(PROBE_DEADLINE_MS);
    connect(_probe, &SizeProbe::finished, this, &DownloadAll::onSizes);
    if (_owner) {
        // The busy box belongs to the owner's widget, not to this run, so onSizes() has to remove
        // it itself.
        _busy = new BusyBox(_owner);
        _busy->setLabel(tr("Asking for the sizes\u2026"));
        _busy->show();
        _busy->raise();
    }
    _probe->start(urls);
}

void DownloadAll::onSizes() {
    delete _busy.data();
    const int count = int(_batch.size());
    const int unknown = _probe->unknownCount();
    const qint64 known = _probe->knownTotal();
    // Lengths that add up past the largest number shown: that number is a floor, not the size.
    const bool beyond = _probe->knownTotalOverflows();
    QStringList lines;
    lines << tr("Recordings to download:\u00A0%1").arg(count);
    if (unknown == 0 && beyond)
        lines << tr("Size: more than %1").arg(ByteSize::text(known));
    else if (unknown == 0)
        lines << tr("Size:\u00A0%1").arg(ByteSize::text(known));
    else if (unknown < count)
        lines << (beyond ? tr("Size: more than %1; not known for %2 of the %3.")
                         : tr("Size: at least %1; not known for %2 of the %3."))
                     .arg(ByteSize::text(known))
                     .arg(unknown)
                     .arg(count);
    else
        lines << tr("Size: not known.");
    const std::optional<double> free = PlaySermonView::freeMegabytes();
    if (free && known > 0 && double(known) / ByteSize::BYTES_PER_MB > *free - PlaySermonView::MIN_FREE_MB)
        lines << tr("Only %1 are free: the downloads pause when the room runs out.")
                     .arg(ByteSize::text(qint64(*free * ByteSize::BYTES_PER_MB)));
    if (_stored > 0)
        lines << tr("Left out: %1 already stored.").arg(_stored);
    if (_queued > 0)
        lines << tr("Left out: %1 already being downloaded.").arg(_queued);
    if (_unavailable > 0)
        lines << tr("Left out: %1 not yet available for download.").arg(_unavailable);
    lines << (_batch.size() == 1 ? tr("Download it now?") : tr("Download them now?"));
    ask(lines.join(QLatin1Char('\r')), title(), &DownloadAll::checkConnection);
}

// Reads the network now and not at the start, since it may have changed while the earlier
// questions were open. Only "MOBILE" asks; "WIFI" and an empty type go straight on.
void DownloadAll::checkConnection() {
    const QList<NetworkInterfaceInfo> interfaces =
        interfaceStandIn() ? interfaceStandIn()() : NetworkInterfaces::list();
    if (Downloader::connectionTypeOf(interfaces) == QStringLiteral("MOBILE")) {
        ask(playText("You are connected to a MOBILE network.\rIt is recommended that you "
                     "connect to a WiFi network instead.\rDownload anyway?"),
            playText("Are You Sure?"), &DownloadAll::enqueue);
        return;
    }
    enqueue();
}

// Works on the batch sorted at the start, so the state of each item is looked at again. With four
// items of which one has been stored since and one has failed, the failed one is retried, two go
// into `fresh`, and finished() reports 3.
void DownloadAll::enqueue() {
    if (!_queue) {
        done(0);
        return;
    }
    std::vector<std::string> fresh;
    int queued = 0;
    for (const auto& item : _batch) {
        // Asked meanwhile on another screen, or stored: left where it is.
        if (item->hasFile())
            continue;
        ++queued;
        if (_queue->status(item->uid()) == DownloadQueue::Status::Failed)
            _queue->retry(item->uid());
        else
            fresh.push_back(item->uid());
    }
    _queue->enqueue(fresh);
    done(queued);
}

// `this` is the context of the connection, so an answer that comes after the run is gone calls
// nothing. Closing the box in any way other than Yes counts as a refusal.
void DownloadAll::ask(const QString& text, const QString& title, void (DownloadAll::*next)()) {
    if (!_owner) {
        done(0);
        return;
    }
    AlertBox* box = AlertBox::Question(_owner, text, title);
    _alert = box;
    connect(box, &AlertBox::closed, this, [this, box, next] {
        if (box->Result() == AlertBox::YES)
            (this->*next)();
        else
            done(0);
    });
}

void DownloadAll::tell(const QString& text) {
    if (_owner)
        _alert = AlertBox::Show(_owner, text, title());
    // The message needs no answer: the batch is over.
    QMetaObject::invokeMethod(
        this, [this] { done(0); }, Qt::QueuedConnection);
}

// Ends the run once, however many paths lead here. The signal goes out first, while batch() can
// still be read, and deletion is deferred because callers are still running inside this object's
// slots and lambdas.
void DownloadAll::done(int queued) {
    if (_done)
        return;
    _done = true;
    emit finished(queued);
    deleteLater();
}

} // namespace varelta
