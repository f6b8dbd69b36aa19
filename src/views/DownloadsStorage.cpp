#include "views/DownloadsView.h"

#include "data/Record.h"
#include "dataobj/ADM.h"
#include "listening/DownloadQueue.h"
#include "listening/ListeningSession.h"
#include "listening/Playback.h"
#include "ui/alert/AlertBox.h"
#include "ui/components/ItemList.h"
#include "ui/utils/ByteSize.h"

#include <QPointer>

#include <algorithm>

// The Downloads screen's Storage page: the stored recordings, largest first, and their removal.

namespace varelta {

namespace {

// The total is kept in 64 bits like the sizes themselves. Items of 30 and 10 bytes give 40; an
// empty list gives 0.
std::int64_t bytesOf(const std::vector<DownloadsView::Stored>& items) {
    std::int64_t total = 0;
    for (const auto& item : items)
        total += item.bytes;
    return total;
}

} // namespace

// Only Queued and Downloading entries are left out; a Failed one stays in, so it can be on both
// pages at once. With A of 40 bytes downloading, B of 10 stored and C of 30 failed, the result is
// C, B. Items of equal size keep the store's order.
std::vector<DownloadsView::Stored> DownloadsView::storedItems() const {
    std::vector<Stored> items;
    for (const RecordingStore::Stored& s : ADM::instance().storedRecordings()) {
        // What the queue holds is on its way: its bytes are the download's, shown on the other page.
        if (_queue) {
            const DownloadQueue::Status status = _queue->status(s.uid);
            if (status == DownloadQueue::Status::Queued || status == DownloadQueue::Status::Downloading)
                continue;
        }
        items.push_back({s.uid, s.bytes, s.complete, s.playedThrough});
    }
    // What takes the most room first: that is what a listener looks for to free it.
    std::stable_sort(items.begin(), items.end(),
                     [](const Stored& a, const Stored& b) { return a.bytes > b.bytes; });
    return items;
}

void DownloadsView::showStorageRows() {
    data::List rows;
    for (const Stored& item : storedItems()) {
        QString desc = ByteSize::text(item.bytes);
        if (!item.complete)
            desc = tr("%1 of the recording, not downloaded in full").arg(desc);
        else if (item.playedThrough)
            desc = tr("%1, played to the end").arg(desc);
        data::Value row = makeRow(item.uid, nameOf(item.uid), desc);
        row.asRecord()->set("bytes", data::Value(item.bytes));
        row.asRecord()->set("complete", data::Value(std::string(item.complete ? "TRUE" : "FALSE")));
        rows.push_back(std::move(row));
    }
    _list->setMenuItems({{{"id", ROW_REMOVE}, {"name", tr("Remove download")}}});
    showRows(std::move(rows));
}

void DownloadsView::removeOne(const std::string& uid) {
    std::vector<Stored> items;
    for (const Stored& item : storedItems())
        if (item.uid == uid)
            items.push_back(item);
    // The store is read again rather than the row trusted: if the item has gone or is queued again
    // since the row was drawn, no question is asked.
    if (items.empty())
        return;
    // Name and size go in through one arg call, so a name that happens to contain "%2" is not
    // itself filled in.
    confirmRemoval(items, tr("Remove the recording of %1 from the device?\rIt frees %2. The place where it "
                             "resumes is kept.")
                              .arg(nameOf(uid), ByteSize::text(bytesOf(items))));
}

void DownloadsView::removePlayed() {
    std::vector<Stored> items;
    for (const Stored& item : storedItems())
        if (item.complete && item.playedThrough)
            items.push_back(item);
    if (items.empty()) {
        show(AlertBox::Show(this, tr("No stored recording has been played to the end."),
                            tr("Remove all played")));
        return;
    }
    confirmRemoval(items, tr("Remove the recordings played to the end?\rRecordings: %1. It frees %2.")
                              .arg(items.size())
                              .arg(ByteSize::text(bytesOf(items))));
}

void DownloadsView::removeAll() {
    const std::vector<Stored> items = storedItems();
    if (items.empty()) {
        show(AlertBox::Show(this, tr("No recordings are stored on this device."), tr("Remove all")));
        return;
    }
    confirmRemoval(items,
                   tr("Remove all recordings from the device?\rRecordings: %1. It frees %2. The places "
                      "where they resume are kept.")
                       .arg(items.size())
                       .arg(ByteSize::text(bytesOf(items))));
}

void DownloadsView::confirmRemoval(const std::vector<Stored>& items, const QString& text) {
    std::vector<std::string> uids;
    for (const Stored& item : items)
        uids.push_back(item.uid);
    const QString title = items.size() == 1 ? tr("Remove download") : tr("Remove downloads");
    AlertBox* box = show(AlertBox::Question(this, text, title));
    QPointer<DownloadsView> self(this);
    connect(box, &AlertBox::closed, this, [self, box, uids, title] {
        if (!self || box->Result() != AlertBox::YES)
            return;
        // What sounds behind the screens keeps its place in the detail row before its sound goes.
        ListeningSession* session = self->_session;
        const bool heard = session && session->empThree() &&
                           std::find(uids.begin(), uids.end(), session->empThree()->uid()) != uids.end();
        if (heard)
            session->playback()->exit();
        if (!ADM::instance().removeRecordings(uids)) {
            if (heard)
                session->loadRecording();
            self->show(AlertBox::Show(self, tr("The recordings could not be removed."), title));
            return;
        }
        if (heard) {
            // The session may hold another object of the item than the one the store read again.
            session->empThree()->setHasFile(false);
            session->recordingRemoved();
        }
        self->refresh();
    });
}

} // namespace varelta
