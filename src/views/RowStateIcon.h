#pragma once

#include "listening/DownloadQueue.h"

#include <QCoreApplication>
#include <QIcon>

namespace varelta {

class EmpThree;

// The icon a list row shows for a catalogue item: its recording stored (play), waiting in the
// download queue, downloading (a ring filled to the share stored), failed, or none of these
// (download). A screen with icons of its own for stored and not stored passes them in.
class RowStateIcon {
    Q_DECLARE_TR_FUNCTIONS(varelta::RowStateIcon)
public:
    struct Own {
        QIcon stored;
        QIcon remote;
    };

    // `queue` may be null: then only stored or not counts.
    static QIcon of(const EmpThree* item, const DownloadQueue* queue, const Own& own = {});
    // The icon of a queue entry; an entry of no status shows `remote`, else the download icon.
    static QIcon of(const DownloadQueue::Entry& entry, const QIcon& remote = {});
    // What the icon tells, in words, for a screen reader.
    static QString text(const EmpThree* item, const DownloadQueue* queue);
    // The share of the recording a queue entry has stored, in whole percent; 0 while its length is
    // unknown.
    static int shareOf(const DownloadQueue::Entry& entry);
    // The ring for a download that has stored `percent` of its recording (0 to 100), one icon per
    // percent so the lists' tinted copies are made once.
    static QIcon downloading(int percent);
};

} // namespace varelta
