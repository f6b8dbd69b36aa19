// The two ways a byte block moves between SQLite and a buffer of ours, by block size, to place the
// threshold (SQLStatement::LARGE_BLOB_BYTES) from which the framework takes the incremental one:
//   read:  Plain = the row's column (the engine assembles the block) copied out;
//          Incremental = length and rowid from the row, then sqlite3_blob_read into our buffer;
//   write: Plain = the block bound in the UPDATE; Incremental = zeroblob(n) bound, then
//          sqlite3_blob_write in 1 MB pieces, inside one savepoint.
// Times are per block; peak memory is what the other benches measure.

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every Db deletes and recreates this one path, so only one Db may be alive at a time.
std::filesystem::path benchFile() {
    return std::filesystem::temp_directory_path() / "varelta-blobpath-bench.db";
}

// The benchmarks build it before their timing loop, so creating and filling the table is not in
// the figures. They declare their statements after it, so those are finalised before the database
// closes.
struct Db {
    explicit Db(std::size_t size) : bytes(size) {
        std::filesystem::remove(benchFile());
        db = std::make_unique<SQLite::Database>(benchFile().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The text primary key leaves the table its ordinary rowid, which sqlite3_blob_open needs
        // to find the row.
        db->exec("CREATE TABLE t (uid TEXT PRIMARY KEY, position REAL, file BLOB)");
        // The shifted term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while
        // byte 2048, which 31 * i alone would also make 0, becomes 1.
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 31 + (i >> 11));
        SQLite::Statement insert(*db, "INSERT INTO t VALUES ('a', 0, :f)");
        // SQLite reads straight from the vector here, so bytes must stay unchanged until the
        // insert has run.
        insert.bindNoCopy(":f", bytes.data(), static_cast<int>(bytes.size()));
        insert.exec();
    }
    ~Db() {
        // The connection closes first, so the file is no longer open when it is deleted.
        db.reset();
        std::filesystem::remove(benchFile());
    }
    std::vector<char> bytes;
    std::unique_ptr<SQLite::Database> db;
};

void BM_ReadPlain(benchmark::State& state) {
    Db d(static_cast<std::size_t>(state.range(0)));
    SQLite::Statement select(*d.db, "SELECT file FROM t WHERE uid = 'a'");
    for (auto _ : state) {
        select.reset();
        select.executeStep();
        const SQLite::Column c = select.getColumn(0);
        // A plain new char[] leaves the buffer unset; std::make_unique would zero it first and add
        // that pass to the time measured.
        std::unique_ptr<char[]> out(new char[static_cast<std::size_t>(c.getBytes())]);
        // The column's pointer is valid only until the statement is stepped or reset again, hence
        // the copy within the same round.
        std::memcpy(out.get(), c.getBlob(), static_cast<std::size_t>(c.getBytes()));
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_ReadIncremental(benchmark::State& state) {
    Db d(static_cast<std::size_t>(state.range(0)));
    SQLite::Statement select(*d.db, "SELECT length(file), rowid FROM t WHERE uid = 'a'");
    for (auto _ : state) {
        select.reset();
        select.executeStep();
        sqlite3_blob* h = nullptr;
        // The 0 opens the block for reading only. The handle is opened and closed in each round,
        // so that fixed cost counts against small blocks as well.
        sqlite3_blob_open(d.db->getHandle(), "main", "t", "file", select.getColumn(1).getInt64(), 0, &h);
        const int n = sqlite3_blob_bytes(h);
        std::unique_ptr<char[]> out(new char[static_cast<std::size_t>(n)]);
        sqlite3_blob_read(h, out.get(), n, 0);
        sqlite3_blob_close(h);
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_WritePlain(benchmark::State& state) {
    Db d(static_cast<std::size_t>(state.range(0)));
    // Without waits for the disk, the times compare the two ways of handing over the block rather
    // than the drive.
    d.db->exec("PRAGMA synchronous = OFF");
    SQLite::Statement update(*d.db, "UPDATE t SET position = position + 1, file = :f WHERE uid = 'a'");
    for (auto _ : state) {
        // A statement that has been stepped must be reset before a parameter can be bound again.
        update.reset();
        update.bindNoCopy(":f", d.bytes.data(), static_cast<int>(d.bytes.size()));
        update.exec();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_WriteIncremental(benchmark::State& state) {
    Db d(static_cast<std::size_t>(state.range(0)));
    d.db->exec("PRAGMA synchronous = OFF");
    SQLite::Statement update(*d.db, "UPDATE t SET position = position + 1, file = zeroblob(:n) WHERE uid = 'a'");
    SQLite::Statement rowid(*d.db, "SELECT rowid FROM t WHERE uid = 'a'");
    rowid.executeStep();
    // The update leaves the rowid as it is, so one lookup ahead of the loop serves all rounds.
    const sqlite3_int64 id = rowid.getColumn(0).getInt64();
    const std::size_t piece = std::size_t{1} << 20;
    for (auto _ : state) {
        // With no transaction open, the savepoint starts one and its RELEASE commits, so the
        // zero-filled block is never committed without its contents.
        d.db->exec("SAVEPOINT w");
        update.reset();
        update.bind(":n", static_cast<int64_t>(d.bytes.size()));
        update.exec();
        sqlite3_blob* h = nullptr;
        // Opened after the update for two reasons: changing the row expires a handle opened
        // earlier, and a blob write cannot alter the length, so zeroblob must have set it.
        sqlite3_blob_open(d.db->getHandle(), "main", "t", "file", id, 1, &h);
        // A 64 KB block goes in one piece and a 60 MB block in 60; std::min shortens the last
        // piece when the size is not a whole number of megabytes.
        for (std::size_t off = 0; off < d.bytes.size(); off += piece)
            sqlite3_blob_write(h, d.bytes.data() + off, static_cast<int>(std::min(piece, d.bytes.size() - off)),
                               static_cast<int>(off));
        // An open write handle counts as a running statement, so it has to be closed before the
        // RELEASE can commit.
        sqlite3_blob_close(h);
        d.db->exec("RELEASE w");
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Arguments are in bytes, from 65536 to 62914560 (60 MB), which keeps them within the int lengths
// that the binds and blob calls take.
void sizes(benchmark::internal::Benchmark* b) {
    for (long kb : {64, 256, 1024, 4096, 16384, 61440})
        b->Arg(kb * 1024);
}

} // namespace

BENCHMARK(BM_ReadPlain)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadIncremental)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WritePlain)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteIncremental)->Apply(sizes)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
