#include "dataobj/ADM.h"

#include "data/ProgressMark.h"

#include <QLoggingCategory>

// The recordings and the download queue: every call is one transaction of the store or a read,
// and none throws.

Q_DECLARE_LOGGING_CATEGORY(lcAdm)

namespace varelta {

// `work` signals failure by throwing; returning normally leads to the commit. Whatever it runs on
// the data manager's connection belongs to the transaction, and it must not begin one itself,
// because SQLite does not nest BEGIN.
bool ADM::inTransaction(const char* what, const std::function<void(RecordingStore&)>& work) {
    data::SQLManager& sql = _dm->SQLMan();
    try {
        // IMMEDIATE claims the write lock now, so a database busy with another writer fails here,
        // before `work` has run. The try is separate because a failed BEGIN leaves nothing to roll
        // back.
        sql.createStatement("BEGIN IMMEDIATE").execute();
    } catch (const data::DbError& e) {
        qCWarning(lcAdm) << what << "failed:" << e.what();
        return false;
    }
    try {
        RecordingStore store(sql);
        work(store);
        // Inside the try on purpose: a COMMIT that fails is rolled back like a failure in `work`,
        // and the connection is free for the next BEGIN.
        sql.createStatement("COMMIT").execute();
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcAdm) << what << "failed:" << e.what();
        try {
            sql.createStatement("ROLLBACK").execute();
        } catch (...) {
            // The engine may have rolled back on its own.
        }
        return false;
    }
}

// A failure is only logged, because the write is already committed by the time this runs and
// cannot be taken back.
void ADM::rereadItem(const std::shared_ptr<EmpThree>& item) {
    // The flag was written by the store's own statement: the entity takes it from its row.
    try {
        _dm->SQLMan().refresh(item);
    } catch (const std::exception& e) {
        qCWarning(lcAdm) << "reading an item again failed:" << e.what();
    }
}

bool ADM::resetEmpThree(const std::shared_ptr<EmpThree>& item) {
    if (!item)
        return false;
    if (!removeRecordings({item->uid()}))
        return false;
    // removeRecordings() refreshes the entity registered in the identity map, which need not be
    // the object passed in. Reading `item` here makes sure the caller's own object shows the
    // change.
    rereadItem(item);
    return true;
}

RecordingStore::State ADM::recordingState(const std::string& uid) {
    try {
        return RecordingStore(_dm->SQLMan()).state(uid);
    } catch (const std::exception& e) {
        qCWarning(lcAdm) << "reading a recording's state failed:" << e.what();
        return {};
    }
}

std::optional<RecordingSources::Source> ADM::knownSource(const std::string& uid) {
    try {
        return RecordingSources::of(_dm->SQLMan(), uid);
    } catch (const std::exception& e) {
        qCWarning(lcAdm) << "reading what the catalogue knows of a recording failed:" << e.what();
        return std::nullopt;
    }
}

data::ByteSource ADM::recordingSource(const std::string& uid) {
    try {
        return RecordingStore(_dm->SQLMan()).source(uid);
    } catch (const std::exception& e) {
        qCWarning(lcAdm) << "reading a recording failed:" << e.what();
        return {};
    }
}

std::optional<RecordingStore::Scan> ADM::recordingScan(const std::string& uid) {
    try {
        return RecordingStore(_dm->SQLMan()).scan(uid);
    } catch (const std::exception& e) {
        qCWarning(lcAdm) << "reading a recording's scan failed:" << e.what();
        return std::nullopt;
    }
}

void ADM::storeRecordingScan(const std::string& uid, const RecordingStore::Scan& scan) {
    try {
        RecordingStore(_dm->SQLMan()).setScan(uid, scan);
    } catch (const std::exception& e) {
        // The next load scans again.
        qCWarning(lcAdm) << "storing a recording's scan failed:" << e.what();
    }
}

std::optional<RecordingStore::Analysis> ADM::recordingAnalysis(const std::string& uid) {
    try {
        return RecordingStore(_dm->SQLMan()).analysis(uid);
    } catch (const std::exception& e) {
        // Plays as before the analysis.
        qCWarning(lcAdm) << "reading a recording's analysis failed:" << e.what();
        return std::nullopt;
    }
}

std::vector<std::pair<std::string, RecordingStore::Analysis>> ADM::recordingAnalyses() {
    try {
        return RecordingStore(_dm->SQLMan()).analyses();
    } catch (const std::exception& e) {
        qCWarning(lcAdm) << "reading the recordings' analyses failed:" << e.what();
        return {};
    }
}

bool ADM::restartRecording(const std::string& uid, std::int64_t expected, const std::string& validator) {
    return inTransaction("starting a recording",
                         [&](RecordingStore& store) { store.restart(uid, expected, validator); });
}

// With a transaction for each piece, a failed append undoes that piece alone; the pieces committed
// earlier stay.
bool ADM::appendRecording(const std::string& uid, const data::Blob& piece) {
    return inTransaction("storing a piece of a recording",
                         [&](RecordingStore& store) { store.append(uid, piece); });
}

bool ADM::completeRecording(const std::shared_ptr<EmpThree>& item, const RecordingStore::Scan& scan) {
    if (!item)
        return false;
    if (!inTransaction("completing a recording", [&](RecordingStore& store) { store.complete(item->uid(), scan); }))
        return false;
    rereadItem(item);
    // The answer is the flag as just read back from the row, not an assumption drawn from the
    // commit.
    return item->hasFile();
}

// An error gives 0, the same figure as an empty store; only the log tells them apart.
std::int64_t ADM::recordingsSize() {
    try {
        return RecordingStore(_dm->SQLMan()).totalStored();
    } catch (const std::exception& e) {
        qCWarning(lcAdm) << "reading the recordings' size failed:" << e.what();
        return 0;
    }
}

std::vector<RecordingStore::Stored> ADM::storedRecordings() {
    try {
        return RecordingStore(_dm->SQLMan()).stored();
    } catch (const std::exception& e) {
        qCWarning(lcAdm) << "listing the stored recordings failed:" << e.what();
        return {};
    }
}

bool ADM::removeRecordings(const std::vector<std::string>& uids) {
    data::ProgressMark::mark("recordings-removing", static_cast<long long>(uids.size()));
    if (!inTransaction("removing recordings", [&](RecordingStore& store) {
            for (const std::string& uid : uids)
                store.remove(uid);
        }))
        return false;
    // Committed: a kill from here on finds the recordings gone, their pieces for the vacuum to free.
    data::ProgressMark::mark("recordings-removed", static_cast<long long>(uids.size()));
    // The entities held elsewhere are the identity map's: they take the flag from their rows.
    for (const std::string& uid : uids)
        if (auto held = std::dynamic_pointer_cast<EmpThree>(
                _dm->EntMan().find(EmpThree::entityClass().qualifiedName + ":" + uid)))
            rereadItem(held);
    giveRoomBack();
    return true;
}

void ADM::giveRoomBack() {
    _vacuum.start(_dm->SQLMan().path(), {RecordingStore::CLEANUP_STATEMENT});
}

void ADM::setPlayedThrough(const std::string& uid, bool through) {
    try {
        RecordingStore(_dm->SQLMan()).setPlayedThrough(uid, through);
    } catch (const std::exception& e) {
        qCWarning(lcAdm) << "marking a recording as played failed:" << e.what();
    }
}

std::vector<DownloadQueueStore::Item> ADM::downloadQueue() {
    try {
        return DownloadQueueStore(_dm->SQLMan()).items();
    } catch (const std::exception& e) {
        qCWarning(lcAdm) << "reading the download queue failed:" << e.what();
        return {};
    }
}

bool ADM::storeDownloadQueue(const std::vector<DownloadQueueStore::Item>& items) {
    // The RecordingStore handed in is not needed; the queue store writes through the same
    // connection, which puts its replace() inside this transaction.
    return inTransaction("storing the download queue", [&](RecordingStore&) {
        DownloadQueueStore(_dm->SQLMan()).replace(items);
    });
}

} // namespace varelta
