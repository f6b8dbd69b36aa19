#pragma once

#include "data/BackgroundVacuum.h"
#include "data/ByteSource.h"
#include "data/DataManager.h"
#include "data/Record.h"
#include "data/Responder.h"
#include "dataobj/entities/BookmarkStore.h"
#include "dataobj/entities/DownloadQueueStore.h"
#include "dataobj/entities/EmpDetail.h"
#include "dataobj/entities/EmpThree.h"
#include "dataobj/entities/PlayHead.h"
#include "dataobj/entities/PlayItem.h"
#include "dataobj/entities/RecordingSources.h"
#include "dataobj/entities/RecordingStore.h"
#include "dataobj/entities/SysParam.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varelta {

// The application's one gateway to its database. The first request puts the database in place (a
// copy of the catalogue shipped inside the program, made once into the data folder) and opens it;
// afterwards it offers the settings, lookups by key, the exchange of two playlist places, the reset
// of a download and a general list query. Screens write entities through DMan().
//
// Nothing here throws for a database problem: lookups give none, writes of settings are dropped,
// and a database that could not be opened is described by startupError() for the shell to show.
class ADM {
public:
    // The working database, relative to the data folder, and the shipped one inside the package.
    static constexpr const char* DB_PATH = "com.orbekin.vr/com.orbekin.vr.db";
    static constexpr const char* SHIPPED_DB = "com/orbekin/vr/dataobj/com.orbekin.vr.db";

    // Setting keys.
    static constexpr const char* CONTINUOUS_PLAY = "CONTINUOUS_PLAY";
    static constexpr const char* LAST_PLAYED_EMPTHREE_UID = "LAST_PLAYED_EMPTHREE_UID";
    static constexpr const char* LAST_PLAYED_PLAYITEM_UID = "LAST_PLAYED_PLAYITEM_UID";
    // The address recordings are downloaded from ("https://host[:port]"); --download-host overrides it.
    static constexpr const char* DOWNLOAD_HOST = "DOWNLOAD_HOST";
    static constexpr const char* DEFAULT_DOWNLOAD_HOST = "https://files.orbekin.com";
    // Put between the host and an item's download id.
    static constexpr const char* DOWNLOAD_PATH = "/uc?export=download&id=";
    // The address the reachability monitor probes (an http or https URL); by default the download host.
    static constexpr const char* PROBE_ADDRESS = "PROBE_ADDRESS";

    // Where the bootstrap takes its files from. The defaults are the program's own: the catalogue in
    // the package, and the data folder that SDCard chooses.
    struct Setup {
        std::optional<QString> shippedFile;
        std::optional<QString> workingFile;
    };

    // The one ADM, bootstrapped on the first request.
    static ADM& instance();
    // The same; only the first request's setup counts.
    static ADM& instance(const Setup& setup);
    // Drops the ADM and the data manager. The program never does this; tests do, to start another
    // bootstrap in the same process.
    static void releaseInstance();

    static data::DataManager& DMan() { return *instance()._dm; }
    static data::SQLManager& SMan() { return instance()._dm->SQLMan(); }

    // The working database file, as the bootstrap worked it out.
    const QString& databasePath() const { return _databasePath; }
    // Empty when the database opened and holds the five tables; else a message for the user ("\r"
    // breaks lines).
    const QString& startupError() const { return _startupError; }

    // A criteria query over the class, sorted by the ","-separated property names of `sort` (each
    // ascending, ignoring case). With parents, each reference of the class is restricted to the first
    // parent of the referenced class. The entity list, or the engine's error, goes to the responder
    // before this returns; a sort name that is no property throws FrameworkError.
    void getList(const data::EntityClass& cls, const std::string& sort, const data::Responder& responder,
                 const std::vector<data::EntityPtr>& parents = {});
    // Raw SQL; the rows (records keyed by column name) go to the responder.
    void executeSQL(const std::string& sql, const data::Responder& responder);

    // Stores a setting: inserts it (with `type`) when missing, else changes only its value. A failed
    // write is not reported.
    void setParamValue(const std::string& key, const std::string& value, const std::string& type = "STRING");
    // The setting's value, none when it is missing or cannot be read.
    std::optional<std::string> getParamValue(const std::string& key);
    // SysParam::isParamValTrue of the value; false when missing.
    bool getBoolParamValue(const std::string& key);
    std::shared_ptr<SysParam> getParam(const std::string& key);

    // Rows by uid (EmpDetail: by its catalogue item's uid), attached; none when missing or on error.
    std::shared_ptr<PlayItem> getPlayItem(const std::string& uid);
    std::shared_ptr<EmpThree> getEmpThree(const std::string& uid);
    std::shared_ptr<EmpDetail> getEmpDetail(const std::string& empThreeUid);

    // Fills `entity` from a raw row (its uid, then each field's property from the row's value under
    // the property name, unconverted) and attaches it. A PlayItem keeps playHead and empThree empty:
    // the row holds them under their column names.
    data::EntityPtr populateEntity(const data::EntityPtr& entity,
                                   const std::vector<data::FieldInfo>& fieldInfo, const data::Record& row);

    // Exchanges the places of two playlist entries in the database, through -1 so that no two entries
    // of the playlist ever share a place, in one transaction: a failure changes nothing. The objects
    // keep their old seq; the caller reloads. True when the exchange was committed.
    bool swapSequences(const PlayItem& first, const PlayItem& second);
    // Removes the item's recording and marks it as not downloaded, in one transaction (the resume
    // position stays), then gives the room back to the volume off this thread. False, changing
    // nothing, when the statements failed.
    bool resetEmpThree(const std::shared_ptr<EmpThree>& item);

    // ---- Recordings (see RecordingStore); none of these throws. ----
    // What is stored of the item's recording; nothing stored on an error.
    RecordingStore::State recordingState(const std::string& uid);
    // Reads the stored pieces as asked; empty when none are stored or on an error.
    data::ByteSource recordingSource(const std::string& uid);
    std::optional<RecordingStore::Scan> recordingScan(const std::string& uid);
    // The length and SHA-256 the catalogue knows of the item's recording at the download host;
    // none when it knows none, or on an error.
    std::optional<RecordingSources::Source> knownSource(const std::string& uid);
    void storeRecordingScan(const std::string& uid, const RecordingStore::Scan& scan);
    // The analysis of the item's speech, when stored; every analysis stored, for totals.
    std::optional<RecordingStore::Analysis> recordingAnalysis(const std::string& uid);
    std::vector<std::pair<std::string, RecordingStore::Analysis>> recordingAnalyses();
    // Drops what is stored and starts the recording anew; false when it could not be written.
    bool restartRecording(const std::string& uid, std::int64_t expected, const std::string& validator);
    // Appends and commits the next piece; false when it could not be written.
    bool appendRecording(const std::string& uid, const data::Blob& piece);
    // Marks the stored bytes as the item's whole recording, with its scan, and the item as
    // downloaded, in one transaction; false, changing nothing, on a failure.
    bool completeRecording(const std::shared_ptr<EmpThree>& item, const RecordingStore::Scan& scan);
    // Bytes that all stored recordings take.
    std::int64_t recordingsSize();
    // Every item with bytes stored (complete or not), with its size; empty on an error.
    std::vector<RecordingStore::Stored> storedRecordings();
    // Removes the recordings of these items and marks them as not downloaded, in one transaction
    // (resume positions stay), then gives the room back off this thread. False, changing nothing,
    // when the statements failed. Entities of these items held elsewhere are read again.
    bool removeRecordings(const std::vector<std::string>& uids);
    // Whether the item's last play ran to the end (what "Remove all played" removes).
    void setPlayedThrough(const std::string& uid, bool through);

    // ---- The download queue, as stored (see DownloadQueueStore); none of these throws. ----
    std::vector<DownloadQueueStore::Item> downloadQueue();
    // Replaces the stored queue in one transaction; false, keeping the old one, on a failure.
    bool storeDownloadQueue(const std::vector<DownloadQueueStore::Item>& items);
    // ---- Bookmarks (see BookmarkStore); none of these throws. ----
    // The new bookmark's id; none when it could not be written.
    std::optional<std::int64_t> addBookmark(const BookmarkStore::Bookmark& bookmark);
    // False when it could not be written or there is no such bookmark.
    bool setBookmarkNote(std::int64_t id, const std::string& note);
    bool deleteBookmark(std::int64_t id);
    // Stores a deleted bookmark again under its id (undo); false when it could not be written.
    bool reinsertBookmark(const BookmarkStore::Bookmark& bookmark);
    std::optional<BookmarkStore::Bookmark> bookmark(std::int64_t id);
    // Empty on an error.
    std::vector<BookmarkStore::Bookmark> bookmarksOf(const std::string& uid);
    std::vector<BookmarkStore::Bookmark> bookmarks(BookmarkStore::Order order,
                                                   const std::string& search = {});

    // The background vacuum that removals start (tests wait for it).
    data::BackgroundVacuum& vacuum() { return _vacuum; }
    // Deletes the pieces no recording holds any more and gives their room back to the volume, on
    // the vacuum's thread: after a removal, or after a download dropped what it stored.
    void giveRoomBack();
    // The folder that holds the database: free space is measured on its volume.
    QString dataFolder() const;

    // ---- Backup and restore (see LibraryBackup). Safe on any thread: each works on connections
    // of its own, never on the screens' one. ----
    // Writes one consistent copy of the library to `target` while the program goes on using it.
    // Empty when written, else the message for the user; nothing is left under `target` on a failure.
    QString backUpLibrary(const QString& target) const;
    // Copies `candidate` beside the library and checks the copy (integrity, schema version, the
    // catalogue's tables and columns). Empty when it can replace the library, which confirmRestore()
    // then makes happen at the next start; else the message for the user, and nothing is kept.
    QString stageRestore(const QString& candidate) const;
    // False, keeping nothing, when the checked copy could not be marked for the next start. The
    // file it came from (`source`) is noted beside it, for the next start to name.
    bool confirmRestore(const QString& source = {}) const;
    void cancelRestore() const;
    // This start put a restored library in place: the file it came from (empty when not noted);
    // none when nothing was restored.
    const std::optional<QString>& restoredFrom() const { return _restoredFrom; }
    // The note of the restore's source beside the working file `working`.
    static QString restoreSourceNote(const QString& working) {
        return working + QStringLiteral(".restore.from");
    }

    // Where recordings come from: the --download-host option when given, else the DOWNLOAD_HOST
    // setting when it holds a usable address, else DEFAULT_DOWNLOAD_HOST. No trailing "/".
    QString downloadHost();
    // downloadHost() + DOWNLOAD_PATH + the id as a query value: percent-encoded, so a stored id can
    // neither add query parameters nor change the host. Letters, digits, "-" and "_" stay as they are.
    QString downloadUrl(const std::string& downloadId);
    // The PROBE_ADDRESS setting when it holds an http or https address, else downloadHost().
    QString probeAddress();

private:
    explicit ADM(const Setup& setup);
    // Copies the shipped catalogue to the working location unless a file is there or nothing ships;
    // false, with the reason in startupError(), when it ships and could not be put in place.
    bool placeCatalogue(const QString& shipped, const QString& working);
    void checkDatabase();
    template <class T> std::shared_ptr<T> lookup(const char* column, const std::string& value);

    // Runs a write of the recording store in one transaction; false, rolled back, on a failure.
    void rereadItem(const std::shared_ptr<EmpThree>& item);
    bool inTransaction(const char* what, const std::function<void(RecordingStore&)>& work);

    data::DataManager* _dm = nullptr;
    data::BackgroundVacuum _vacuum;
    QString _databasePath;
    QString _startupError;
    std::optional<QString> _restoredFrom;
};

} // namespace varelta
