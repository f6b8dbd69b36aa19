#pragma once

#include "data/Blob.h"
#include "data/ByteSource.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace varelta::data {
class SQLManager;
}

namespace varelta {

// The recordings of the catalogue's items, each in a table of its own rows instead of its detail
// row: a head row (recording: expected length, the server's validator, complete or not, and the
// stored result of the decoder's scan) and append-only pieces of about a megabyte
// (recordingPiece), each written once and never rewritten. A position save then touches only the
// small detail row; a download commits piece by piece as the bytes arrive, so an interruption keeps
// what arrived; a removal deletes rows that incremental vacuum gives back to the volume.
//
// Every function throws DbError when the engine fails; none leaves a piece half written.
class RecordingStore {
public:
    // A piece's size: a little under the engine's large-block threshold, so a piece is bound as it is.
    static constexpr std::size_t PIECE_BYTES = 1000000;

    // The stored pieces are not where a writer expects them: another writer (a second download of
    // the item, another copy of the program) wrote there or started the recording again, or they
    // are not the announced length. Nothing was written.
    class Conflict : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    struct State {
        std::int64_t stored = 0;   // bytes in the pieces
        std::int64_t expected = 0; // the whole recording's announced length; 0 when unknown
        std::string validator;     // the server's ETag or Last-Modified for If-Range
        bool complete = false;
    };
    // What the decoder's full scan found (see Mp3Sound::Scan), stored once the recording is complete.
    struct Scan {
        std::int64_t lengthSamples = 0;
        std::int64_t indexStep = 0;
        std::vector<std::int64_t> index;
    };
    // What the analysis of a complete recording's speech found (see SpeechAnalyzer): its pauses as
    // runs of samples at `sampleRate`, and its loudness. Stored in the head row.
    struct Analysis {
        int sampleRate = 0;
        double loudness = 0;              // LUFS, integrated
        double truePeak = 0;              // dBTP
        double evenGain = 0;              // dB towards the even level, the limiter's loss made up
        std::vector<std::int64_t> pauses; // start, end, start, end... (end exclusive)
        bool operator==(const Analysis&) const = default;
    };
    // An item with bytes stored, for the storage overview.
    struct Stored {
        std::string uid;
        std::int64_t bytes = 0;
        bool complete = false;
        bool playedThrough = false; // its last play ran to the end
    };

    explicit RecordingStore(data::SQLManager& sql) : _sql(sql) {}

    // The two tables, when missing (a new file, or the step from schema 2).
    static void createTables(data::SQLManager& sql);
    // The step from schema 2, inside the migration's transaction: every recording that a detail row
    // holds and whose item is marked downloaded moves into pieces, complete; the detail rows' `file`
    // is emptied (a reset recording is dropped, giving its room back); hasFile is written "TRUE" only
    // where a recording moved and "FALSE" everywhere else.
    static void migrateFromDetailRows(data::SQLManager& sql);
    // The step from schema 3: the played-through mark on the head row.
    static void addPlayedThrough(data::SQLManager& sql);
    // The step that adds the speech analysis to the head row; no recording is analysed yet.
    static void addSpeechAnalysis(data::SQLManager& sql);

    State state(const std::string& uid) const;
    // Forgets what is stored of the item and starts a recording of `expected` bytes (0: unknown)
    // with the server's validator; an item marked downloaded is marked not downloaded.
    void restart(const std::string& uid, std::int64_t expected, const std::string& validator);
    // Appends the next piece where the stored pieces end: for a writer that has the recording to
    // itself (the migration, a fixture). One committed write when no transaction is open.
    void append(const std::string& uid, const data::Blob& piece);
    // Writes the next piece at `offset`, where its writer expects the stored pieces to end: a
    // download knows which of the body's bytes it holds. Throws Conflict, writing nothing, when
    // they end elsewhere, so a second writer's piece never lands beside the first's. One committed
    // write when no transaction is open.
    void appendAt(const std::string& uid, std::int64_t offset, const data::Blob& piece);
    // Marks the stored bytes as the whole recording, with its scan, and the item as downloaded
    // (hasFile "TRUE"), when the pieces follow each other from the start and add up to the
    // announced length (an unknown one becomes theirs); otherwise throws Conflict and marks
    // nothing. Run inside a transaction (ADM does), so hasFile never stands without it.
    void complete(const std::string& uid, const Scan& scan);
    // The server announced another length for the whole of the same version (the Content-Range
    // of a part): the recording is complete at that length.
    void setExpected(const std::string& uid, std::int64_t expected);
    // The scan of a complete recording, when stored.
    std::optional<Scan> scan(const std::string& uid) const;
    void setScan(const std::string& uid, const Scan& scan);
    // Deletes the recording's head row and marks the item as not downloaded (hasFile "FALSE");
    // inside a transaction. The pieces, which take long to free, are left without a head: nothing
    // reads them any more, and CLEANUP_STATEMENT deletes them one at a time (ADM runs it off the
    // screen's thread); a new download of the item deletes them first.
    void remove(const std::string& uid);
    // Deletes one piece whose recording was removed; its changes are 0 when none is left.
    static constexpr const char* CLEANUP_STATEMENT =
        "DELETE FROM recordingPiece WHERE id IN (SELECT p.id FROM recordingPiece p WHERE NOT EXISTS "
        "(SELECT 1 FROM recording r WHERE r.et_id = p.et_id) LIMIT 1)";
    // Whether removed pieces or free pages wait to be given back.
    bool roomToGiveBack() const;
    // Bytes stored by all recordings together, complete or not.
    std::int64_t totalStored() const;
    // Every item with bytes stored, complete or not, in the order of their uids.
    std::vector<Stored> stored() const;
    // The analysis of the item's recording, when stored; a recording started again loses it.
    std::optional<Analysis> analysis(const std::string& uid) const;
    // With `ofBytes`, only while the complete recording is still that long: the analysis of one
    // replaced meanwhile (downloaded again) is not kept.
    void setAnalysis(const std::string& uid, const Analysis& analysis, std::int64_t ofBytes = 0);
    // The complete recordings not yet analysed, in the order of their uids.
    std::vector<std::string> unanalysed() const;
    // Every stored analysis by uid, for totals over the library.
    std::vector<std::pair<std::string, Analysis>> analyses() const;
    // Marks whether the item's last play ran to the end; nothing for an item without a recording.
    void setPlayedThrough(const std::string& uid, bool through);

    // A source that reads the stored pieces as asked; empty when none are stored. Each reader keeps
    // one piece in memory.
    data::ByteSource source(const std::string& uid) const;

private:
    data::SQLManager& _sql;
};

} // namespace varelta
