#include "dataobj/entities/RecordingStore.h"

#include "data/ProgressMark.h"
#include "data/SQLManager.h"
#include "data/SQLStatement.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace varelta {

namespace {

using data::Value;

data::StatementResult run(data::SQLManager& sql, const std::string& text,
                          std::initializer_list<std::pair<const char*, Value>> params = {}) {
    data::SQLStatement statement = sql.createStatement(text);
    for (const auto& [name, value] : params)
        statement.setParameter(name, value);
    return statement.execute();
}

// NULL, or a value that is no integer, reads as 0, so callers cannot tell it from a stored 0.
std::int64_t integer(const data::Record& row, const char* name) {
    return row.get(name).toInteger().value_or(0);
}

// The index as little-endian 64-bit numbers, the same on every platform.
data::Blob packIndex(const std::vector<std::int64_t>& index) {
    std::string bytes(index.size() * 8, '\0');
    for (std::size_t i = 0; i < index.size(); ++i) {
        // The lowest byte goes first: 258, which is 0x0102, becomes 02 01 and six zero bytes.
        const auto v = static_cast<std::uint64_t>(index[i]);
        for (int b = 0; b < 8; ++b)
            bytes[i * 8 + b] = static_cast<char>((v >> (8 * b)) & 0xff);
    }
    return data::Blob(std::move(bytes));
}

// Reverses packIndex(). A tail shorter than 8 bytes is dropped, so 20 bytes give 2 numbers.
std::vector<std::int64_t> unpackIndex(const data::Blob& blob) {
    std::vector<std::int64_t> index(blob.size() / 8);
    // Read as unsigned, because a signed char of 0x80 or more would turn negative and spoil the
    // higher bits.
    const auto* p = reinterpret_cast<const unsigned char*>(blob.data());
    for (std::size_t i = 0; i < index.size(); ++i) {
        std::uint64_t v = 0;
        for (int b = 0; b < 8; ++b)
            v |= std::uint64_t{p[i * 8 + b]} << (8 * b);
        index[i] = static_cast<std::int64_t>(v);
    }
    return index;
}

// Where one stored piece lies in the recording; the bytes themselves are fetched later by id.
struct Piece {
    std::int64_t id;
    std::uint64_t offset;
    std::uint64_t size;
};

// Reads the pieces of one recording, holding the one last read.
class PieceReader : public data::ByteReader {
public:
    // The readers of one source share the statement (it holds the connection open); each read runs
    // it to the end, so they never interleave.
    PieceReader(std::shared_ptr<data::SQLStatement> select, std::shared_ptr<const std::vector<Piece>> pieces,
                std::uint64_t size)
        : _select(std::move(select)), _pieces(std::move(pieces)), _size(size) {}

    std::uint64_t size() const override { return _size; }

    // Copies across piece borders until count is met. With pieces of 100 and 50 bytes, 80 bytes
    // from offset 60 are 40 from the first and 40 from the second; from offset 120 only 30 are
    // left, and 30 is returned. A piece that cannot be loaded also ends the read with a short
    // count.
    std::size_t readAt(std::uint64_t offset, std::byte* out, std::size_t count) override {
        std::size_t done = 0;
        while (done < count && offset < _size) {
            if (!load(offset))
                break;
            const std::uint64_t within = offset - _cachedOffset;
            const std::size_t n = std::min<std::uint64_t>(count - done, _cached.size() - within);
            if (n == 0)
                break;
            std::memcpy(out + done, _cached.data() + within, n);
            done += n;
            offset += n;
        }
        return done;
    }

private:
    // Makes the held piece the one that covers offset. Sequential reads mostly stop at the first
    // test, so the database is asked about once per piece.
    bool load(std::uint64_t offset) {
        if (!_cached.empty() && offset >= _cachedOffset && offset < _cachedOffset + _cached.size())
            return true;
        const auto& pieces = *_pieces;
        // Finds the first piece that starts after offset; the one before it holds the byte. With
        // pieces at 0 and 100, offset 60 finds the second and steps back to the first, while
        // offset 100 finds the end and steps back to the second.
        auto it = std::upper_bound(pieces.begin(), pieces.end(), offset,
                                   [](std::uint64_t at, const Piece& p) { return at < p.offset; });
        if (it == pieces.begin())
            return false;
        --it;
        // Lets the old piece go before the next is fetched. After a failure nothing is held, so
        // the next read asks the database again.
        _cached = {};
        try {
            // Binding and executing are two calls on a shared statement, so readers of one source
            // must not read at the same moment on different threads.
            _select->setParameter(":id", Value(it->id));
            const data::StatementResult result = _select->execute();
            if (result.rows.empty())
                return false; // removed while playing: the sound ends here
            const Value bytes = result.rows.front()->get("bytes");
            // The offsets were worked out from the sizes seen when the source was made, so a piece
            // of another length would shift what follows.
            if (!bytes.is(Value::Kind::Blob) || bytes.asBlob().size() != it->size)
                return false;
            _cached = bytes.asBlob();
            _cachedOffset = it->offset;
        } catch (const std::exception&) {
            return false; // a read that fails ends the sound like a cut-off file
        }
        return true;
    }

    std::shared_ptr<data::SQLStatement> _select;
    std::shared_ptr<const std::vector<Piece>> _pieces;
    std::uint64_t _size;
    data::Blob _cached;
    std::uint64_t _cachedOffset = 0;
};

} // namespace

void RecordingStore::createTables(data::SQLManager& sql) {
    run(sql,
        "CREATE TABLE IF NOT EXISTS recording (et_id TEXT PRIMARY KEY NOT NULL, "
        "expected INTEGER NOT NULL DEFAULT 0, validator TEXT NOT NULL DEFAULT '', "
        "complete INTEGER NOT NULL DEFAULT 0, lengthSamples INTEGER NOT NULL DEFAULT 0, "
        "indexStep INTEGER NOT NULL DEFAULT 0, seekIndex BLOB, playedThrough INTEGER NOT NULL DEFAULT 0, "
        "analysisRate INTEGER NOT NULL DEFAULT 0, loudness REAL NOT NULL DEFAULT 0, "
        "truePeak REAL NOT NULL DEFAULT 0, evenGain REAL NOT NULL DEFAULT 0, pauses BLOB)");
    // Pieces by offset; a rowid table, so each piece's bytes sit in overflow pages of their own.
    run(sql, "CREATE TABLE IF NOT EXISTS recordingPiece (id INTEGER PRIMARY KEY, et_id TEXT NOT NULL, "
             "offset INTEGER NOT NULL, bytes BLOB NOT NULL, UNIQUE (et_id, offset))");
}

// Moves recordings from empDetail.file into pieces, reading each in parts of PIECE_BYTES so that a
// large one is never held whole. Only items marked as downloaded are moved.
void RecordingStore::migrateFromDetailRows(data::SQLManager& sql) {
    createTables(sql);
    RecordingStore store(sql);
    // Which items are marked downloaded: any stored form of true.
    const data::StatementResult rows =
        run(sql, "SELECT d.rowid AS rid, d.et_id AS uid, length(d.file) AS size FROM empDetail d "
                 "JOIN empThree t ON t.uid = d.et_id WHERE d.file IS NOT NULL AND length(d.file) > 0 AND "
                 "lower(CAST(t.hasFile AS TEXT)) IN ('true', 'yes', '1', 'on', 't', 'y')");
    std::vector<std::string> moved;
    for (const auto& row : rows.rows) {
        const std::string uid = row->get("uid").toString();
        store.restart(uid, integer(*row, "size"), "");
        sql.readBlobPieces("empDetail", "file", integer(*row, "rid"), PIECE_BYTES,
                           [&](data::Blob piece) { store.append(uid, piece); });
        // Set directly and not through complete(), since there is no Scan to give. scan()
        // therefore returns nothing for a moved recording until setScan() is called.
        run(sql, "UPDATE recording SET complete = 1 WHERE et_id = :uid", {{":uid", Value(uid)}});
        moved.push_back(uid);
    }
    // Must follow the loop, which reads from this column. It also clears the files of items that
    // were not marked as downloaded.
    run(sql, "UPDATE empDetail SET file = NULL WHERE file IS NOT NULL");
    // Brings the accepted spellings of true, such as 'yes' or '1', to the one form that the other
    // statements here write and compare with.
    run(sql, "UPDATE empThree SET hasFile = CASE WHEN uid IN (SELECT et_id FROM recording WHERE complete = 1) "
             "THEN 'TRUE' ELSE 'FALSE' END");
}

void RecordingStore::addPlayedThrough(data::SQLManager& sql) {
    // A file that went from 2 to 3 in this same migration has the column already.
    const auto columns = run(sql, "SELECT COUNT(*) AS n FROM pragma_table_info('recording') WHERE name = 'playedThrough'");
    // SQLite refuses to add a column that exists, hence the count first; COUNT yields a row even
    // when nothing matches.
    if (integer(*columns.rows.front(), "n") == 0)
        run(sql, "ALTER TABLE recording ADD COLUMN playedThrough INTEGER NOT NULL DEFAULT 0");
}

void RecordingStore::addSpeechAnalysis(data::SQLManager& sql) {
    // A file that went through createTables() in this same migration has the columns already.
    const auto columns =
        run(sql, "SELECT COUNT(*) AS n FROM pragma_table_info('recording') WHERE name = 'analysisRate'");
    if (integer(*columns.rows.front(), "n") != 0)
        return;
    static const char* const added[] = {
        "analysisRate INTEGER NOT NULL DEFAULT 0", "loudness REAL NOT NULL DEFAULT 0",
        "truePeak REAL NOT NULL DEFAULT 0", "evenGain REAL NOT NULL DEFAULT 0", "pauses BLOB"};
    for (const char* column : added) {
        run(sql, std::string("ALTER TABLE recording ADD COLUMN ") + column);
        data::ProgressMark::mark("analysis-column-added");
    }
}

// An unknown uid gives a default State. Otherwise stored is summed from the pieces, while expected
// is what restart() was told until complete() replaces it with the real sum.
RecordingStore::State RecordingStore::state(const std::string& uid) const {
    State state;
    const auto head = run(_sql, "SELECT expected, validator, complete FROM recording WHERE et_id = :uid",
                          {{":uid", Value(uid)}});
    // Pieces without a head row belong to a removed recording.
    if (head.rows.empty())
        return state;
    state.expected = integer(*head.rows.front(), "expected");
    state.validator = head.rows.front()->get("validator").toString();
    state.complete = integer(*head.rows.front(), "complete") != 0;
    // length() of a block reads only its header, not its pages.
    const auto sum = run(_sql, "SELECT COALESCE(SUM(length(bytes)), 0) AS stored FROM recordingPiece WHERE et_id = :uid",
                         {{":uid", Value(uid)}});
    state.stored = integer(*sum.rows.front(), "stored");
    return state;
}

void RecordingStore::restart(const std::string& uid, std::int64_t expected, const std::string& validator) {
    // An item is never marked downloaded while its recording is being written again.
    run(_sql, "UPDATE empThree SET hasFile = 'FALSE' WHERE uid = :uid AND hasFile <> 'FALSE'", {{":uid", Value(uid)}});
    // Also clears pieces that remove() left behind; otherwise append() would go on after them.
    run(_sql, "DELETE FROM recordingPiece WHERE et_id = :uid", {{":uid", Value(uid)}});
    // REPLACE puts in a whole new row, so the columns not named here, the scan and playedThrough,
    // fall back to their defaults.
    run(_sql, "INSERT OR REPLACE INTO recording (et_id, expected, validator, complete) VALUES (:uid, :expected, :validator, 0)",
        {{":uid", Value(uid)}, {":expected", Value(expected)}, {":validator", Value(validator)}});
}

void RecordingStore::append(const std::string& uid, const data::Blob& piece) {
    // An empty piece would take the same offset as the one after it and break UNIQUE (et_id,
    // offset). Pieces of 100 and 50 bytes land at 0 and 100, and the next at 150.
    if (piece.empty())
        return;
    // The last piece's end, found through the (et_id, offset) index: the pieces follow each other.
    run(_sql, "INSERT INTO recordingPiece (et_id, offset, bytes) VALUES (:uid, COALESCE((SELECT offset + length(bytes) "
              "FROM recordingPiece WHERE et_id = :uid ORDER BY offset DESC LIMIT 1), 0), :bytes)",
        {{":uid", Value(uid)}, {":bytes", Value(piece)}});
}

void RecordingStore::appendAt(const std::string& uid, std::int64_t offset, const data::Blob& piece) {
    if (piece.empty())
        return;
    // Only at the end of the last piece (found through the (et_id, offset) index); the unique key
    // refuses a second piece at one offset even so.
    const auto written = run(_sql, "INSERT INTO recordingPiece (et_id, offset, bytes) SELECT :uid, :offset, :bytes "
                                   "WHERE :offset = COALESCE((SELECT offset + length(bytes) FROM recordingPiece "
                                   "WHERE et_id = :uid ORDER BY offset DESC LIMIT 1), 0)",
                             {{":uid", Value(uid)}, {":offset", Value(offset)}, {":bytes", Value(piece)}});
    if (written.rowsAffected == 0)
        throw Conflict("the stored pieces of " + uid + " do not end at " + std::to_string(offset));
}

void RecordingStore::complete(const std::string& uid, const Scan& scan) {
    const auto head = run(_sql, "SELECT expected FROM recording WHERE et_id = :uid", {{":uid", Value(uid)}});
    if (head.rows.empty())
        throw Conflict("no recording of " + uid + " is stored");
    const std::int64_t expected = integer(*head.rows.front(), "expected");
    // length() of a block reads only its header, not its pages.
    const auto pieces = run(_sql, "SELECT offset, length(bytes) AS size FROM recordingPiece WHERE et_id = :uid "
                                  "ORDER BY offset",
                            {{":uid", Value(uid)}});
    std::int64_t stored = 0;
    for (const auto& piece : pieces.rows) {
        if (integer(*piece, "offset") != stored)
            throw Conflict("the pieces of " + uid + " do not follow each other at " + std::to_string(stored));
        stored += integer(*piece, "size");
    }
    if (stored == 0 || (expected != 0 && stored != expected))
        throw Conflict("the recording of " + uid + " has " + std::to_string(stored) + " bytes, not the " +
                       std::to_string(expected) + " announced");
    run(_sql, "UPDATE recording SET complete = 1, expected = :stored WHERE et_id = :uid",
        {{":uid", Value(uid)}, {":stored", Value(stored)}});
    setScan(uid, scan);
    run(_sql, "UPDATE empThree SET hasFile = 'TRUE' WHERE uid = :uid", {{":uid", Value(uid)}});
}

void RecordingStore::setExpected(const std::string& uid, std::int64_t expected) {
    run(_sql, "UPDATE recording SET expected = :expected WHERE et_id = :uid AND expected <> :expected",
        {{":uid", Value(uid)}, {":expected", Value(expected)}});
}

std::optional<RecordingStore::Scan> RecordingStore::scan(const std::string& uid) const {
    const auto rows = run(_sql, "SELECT lengthSamples, indexStep, seekIndex FROM recording WHERE et_id = :uid AND complete = 1",
                          {{":uid", Value(uid)}});
    if (rows.rows.empty())
        return std::nullopt;
    Scan scan;
    scan.lengthSamples = integer(*rows.rows.front(), "lengthSamples");
    scan.indexStep = integer(*rows.rows.front(), "indexStep");
    const Value index = rows.rows.front()->get("seekIndex");
    if (index.is(Value::Kind::Blob))
        scan.index = unpackIndex(index.asBlob());
    // An incomplete scan counts as none, so the caller gets the same answer for an unknown,
    // unfinished or unscanned recording.
    if (scan.lengthSamples <= 0 || scan.indexStep <= 0 || scan.index.empty())
        return std::nullopt;
    return scan;
}

// An empty index is stored as NULL, which scan() later reports as no scan. A uid without a head
// row changes nothing.
void RecordingStore::setScan(const std::string& uid, const Scan& scan) {
    run(_sql, "UPDATE recording SET lengthSamples = :length, indexStep = :step, seekIndex = :index WHERE et_id = :uid",
        {{":uid", Value(uid)},
         {":length", Value(scan.lengthSamples)},
         {":step", Value(scan.indexStep)},
         {":index", scan.index.empty() ? Value() : Value(packIndex(scan.index))}});
}

// Deletes only the head row, which is quick however long the recording is. The pieces stay until
// something else deletes them; roomToGiveBack() reports them meanwhile.
void RecordingStore::remove(const std::string& uid) {
    run(_sql, "DELETE FROM recording WHERE et_id = :uid", {{":uid", Value(uid)}});
    run(_sql, "UPDATE empThree SET hasFile = 'FALSE' WHERE uid = :uid", {{":uid", Value(uid)}});
}

// True while pieces without a head row remain, or while the file holds free pages that deleted
// data has left.
bool RecordingStore::roomToGiveBack() const {
    const auto orphans = run(_sql, "SELECT EXISTS (SELECT 1 FROM recordingPiece p WHERE NOT EXISTS "
                                   "(SELECT 1 FROM recording r WHERE r.et_id = p.et_id)) AS any");
    if (integer(*orphans.rows.front(), "any") != 0)
        return true;
    const auto free = run(_sql, "PRAGMA freelist_count");
    return !free.rows.empty() && integer(*free.rows.front(), "freelist_count") > 0;
}

// Counts unfinished recordings too, but not the pieces of removed ones, which the join leaves out.
std::int64_t RecordingStore::totalStored() const {
    const auto sum = run(_sql, "SELECT COALESCE(SUM(length(p.bytes)), 0) AS stored FROM recordingPiece p "
                               "JOIN recording r ON r.et_id = p.et_id");
    return integer(*sum.rows.front(), "stored");
}

// A recording that has a head row but no piece yet is missing from the list, because the join
// needs at least one.
std::vector<RecordingStore::Stored> RecordingStore::stored() const {
    const auto rows = run(_sql, "SELECT r.et_id AS uid, r.complete AS complete, r.playedThrough AS through, "
                                "COALESCE(SUM(length(p.bytes)), 0) AS bytes FROM recording r "
                                "JOIN recordingPiece p ON p.et_id = r.et_id GROUP BY r.et_id ORDER BY r.et_id");
    std::vector<Stored> stored;
    stored.reserve(rows.rows.size());
    for (const auto& row : rows.rows)
        stored.push_back({row->get("uid").toString(), integer(*row, "bytes"), integer(*row, "complete") != 0,
                          integer(*row, "through") != 0});
    return stored;
}

namespace {

RecordingStore::Analysis analysisOf(const data::Record& row) {
    RecordingStore::Analysis analysis;
    analysis.sampleRate = static_cast<int>(integer(row, "analysisRate"));
    analysis.loudness = row.get("loudness").toNumber().value_or(0);
    analysis.truePeak = row.get("truePeak").toNumber().value_or(0);
    analysis.evenGain = row.get("evenGain").toNumber().value_or(0);
    const Value pauses = row.get("pauses");
    if (pauses.is(Value::Kind::Blob))
        analysis.pauses = unpackIndex(pauses.asBlob());
    if (analysis.pauses.size() % 2 != 0)
        analysis.pauses.pop_back();
    return analysis;
}

} // namespace

std::optional<RecordingStore::Analysis> RecordingStore::analysis(const std::string& uid) const {
    const auto rows = run(_sql,
                          "SELECT analysisRate, loudness, truePeak, evenGain, pauses FROM recording "
                          "WHERE et_id = :uid AND complete = 1 AND analysisRate > 0",
                          {{":uid", Value(uid)}});
    if (rows.rows.empty())
        return std::nullopt;
    return analysisOf(*rows.rows.front());
}

void RecordingStore::setAnalysis(const std::string& uid, const Analysis& analysis, std::int64_t ofBytes) {
    // Only on the recording analysed: one started again since has none until it is analysed anew.
    run(_sql,
        "UPDATE recording SET analysisRate = :rate, loudness = :loudness, truePeak = :peak, evenGain = "
        ":gain, "
        "pauses = :pauses "
        "WHERE et_id = :uid AND complete = 1 AND (:bytes = 0 OR expected = :bytes)",
        {{":uid", Value(uid)},
         {":bytes", Value(ofBytes)},
         {":rate", Value(std::int64_t{analysis.sampleRate})},
         {":loudness", Value(analysis.loudness)},
         {":peak", Value(analysis.truePeak)},
         {":gain", Value(analysis.evenGain)},
         {":pauses", analysis.pauses.empty() ? Value() : Value(packIndex(analysis.pauses))}});
}

std::vector<std::string> RecordingStore::unanalysed() const {
    const auto rows = run(
        _sql, "SELECT et_id AS uid FROM recording WHERE complete = 1 AND analysisRate = 0 ORDER BY et_id");
    std::vector<std::string> uids;
    for (const auto& row : rows.rows)
        uids.push_back(row->get("uid").toString());
    return uids;
}

std::vector<std::pair<std::string, RecordingStore::Analysis>> RecordingStore::analyses() const {
    const auto rows =
        run(_sql, "SELECT et_id AS uid, analysisRate, loudness, truePeak, evenGain, pauses FROM recording "
                  "WHERE complete = 1 AND analysisRate > 0 ORDER BY et_id");
    std::vector<std::pair<std::string, Analysis>> all;
    for (const auto& row : rows.rows)
        all.emplace_back(row->get("uid").toString(), analysisOf(*row));
    return all;
}

void RecordingStore::setPlayedThrough(const std::string& uid, bool through) {
    // The last condition spares a write when the flag already has this value.
    run(_sql, "UPDATE recording SET playedThrough = :through WHERE et_id = :uid AND playedThrough <> :through",
        {{":uid", Value(uid)}, {":through", Value(std::int64_t{through ? 1 : 0})}});
}

// Lists the pieces now but reads their bytes only during playback. Each call of the returned
// function makes a new reader with its own held piece, over the same list and statement. Without
// any bytes the result is an empty source.
data::ByteSource RecordingStore::source(const std::string& uid) const {
    auto pieces = std::make_shared<std::vector<Piece>>();
    const auto rows = run(_sql, "SELECT p.id, p.offset, length(p.bytes) AS size FROM recordingPiece p "
                                "JOIN recording r ON r.et_id = p.et_id WHERE p.et_id = :uid ORDER BY p.offset",
                          {{":uid", Value(uid)}});
    std::uint64_t size = 0;
    for (const auto& row : rows.rows) {
        const Piece piece{integer(*row, "id"), static_cast<std::uint64_t>(integer(*row, "offset")),
                          static_cast<std::uint64_t>(integer(*row, "size"))};
        // Pieces follow each other without a gap; anything past a gap is not part of the recording.
        if (piece.offset != size)
            break;
        pieces->push_back(piece);
        // The running size doubles as the offset the next piece must have: after 100 and 50 bytes,
        // that is 150.
        size += piece.size;
    }
    if (size == 0)
        return {};
    auto select = std::make_shared<data::SQLStatement>(_sql.createStatement("SELECT bytes FROM recordingPiece WHERE id = :id"));
    return [select, pieces = std::shared_ptr<const std::vector<Piece>>(pieces), size] {
        return std::make_unique<PieceReader>(select, pieces, size);
    };
}

} // namespace varelta
