// The piece writer's storage alone, without the network or Qt: a recording appended in 1 MB pieces
// on a connection of its own, one committed write per group of pieces, under each setting of the
// file and the connection that a download could use (journal mode, synchronous, page size,
// automatic checkpoints). Beside the writer, a second connection saves a position every 5 ms, as
// the screen's thread does, and the longest of those saves is reported: the time a frame would be
// held. Each setting runs on a new file grown from empty, as a first download grows it, in the
// same incremental auto-vacuum mode as the program's files.
//   PieceWriteBench [runs] [megabytes]   (default 5 runs of 60 MB)
#include "BenchRun.h"
#include "data/SQLManager.h"
#include "data/SQLStatement.h"
#include "dataobj/entities/RecordingStore.h"

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace varelta;
using Clock = std::chrono::steady_clock;

namespace {

struct Setting {
    const char* name;
    const char* journal;     // journal_mode
    const char* synchronous; // on both connections; null: as the program sets it
    int pageSize;
    int perCommit;           // pieces per committed write
    int autocheckpoint;      // wal_autocheckpoint on both; -1: as the program sets it
};

struct Result {
    double appendMs = 0;   // all pieces appended and committed
    double longestSaveMs = 0;
    double checkpointMs = 0; // the checkpoint after the last piece, where the writer skips them
};

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void exec(data::SQLManager& sql, const std::string& text) {
    sql.createStatement(text).execute();
}

Result runOnce(const std::filesystem::path& dir, const Setting& s, int megabytes) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "pieces.db").string();
    {
        data::SQLManager setup("pieces", path);
        exec(setup, "PRAGMA page_size = " + std::to_string(s.pageSize));
        exec(setup, "PRAGMA auto_vacuum = INCREMENTAL");
        exec(setup, std::string("PRAGMA journal_mode = ") + s.journal);
        RecordingStore::createTables(setup);
        exec(setup, "CREATE TABLE position (id INTEGER PRIMARY KEY, at INTEGER)");
        exec(setup, "INSERT INTO position VALUES (1, 0)");
        exec(setup, "INSERT INTO recording (et_id) VALUES ('u')");
    }
    data::SQLManager writer("pieces", path, false, {}, data::OpenMode::ExistingOnly);
    const auto setUp = [&](data::SQLManager& sql) {
        if (s.synchronous)
            exec(sql, std::string("PRAGMA synchronous = ") + s.synchronous);
        if (s.autocheckpoint >= 0)
            exec(sql, "PRAGMA wal_autocheckpoint = " + std::to_string(s.autocheckpoint));
    };
    setUp(writer);

    std::atomic<bool> writing{true};
    double longest = 0;
    std::thread saver([&] {
        data::SQLManager screen("pieces", path, false, {}, data::OpenMode::ExistingOnly);
        setUp(screen);
        data::SQLStatement save = screen.createStatement("UPDATE position SET at = at + 1 WHERE id = 1");
        while (writing) {
            const auto start = Clock::now();
            save.execute();
            longest = std::max(longest, msSince(start));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    const data::Blob piece = data::Blob(std::string(RecordingStore::PIECE_BYTES, '\x5a'));
    RecordingStore store(writer);
    Result r;
    const auto start = Clock::now();
    const int pieces = int((std::int64_t{megabytes} << 20) / RecordingStore::PIECE_BYTES);
    for (int i = 0; i < pieces; i += s.perCommit) {
        if (s.perCommit > 1)
            exec(writer, "BEGIN IMMEDIATE");
        for (int j = i; j < std::min(pieces, i + s.perCommit); ++j)
        {
            writer.letWaitingWritersIn();
            store.append("u", piece);
        }
        if (s.perCommit > 1)
            exec(writer, "COMMIT");
    }
    r.appendMs = msSince(start);
    writing = false;
    saver.join();
    r.longestSaveMs = longest;
    if (std::string(s.journal) == "wal") {
        const auto cp = Clock::now();
        writer.checkpointNow();
        exec(writer, "PRAGMA wal_checkpoint(TRUNCATE)");
        r.checkpointMs = msSince(cp);
    }
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    bench::printLineByLine();
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int megabytes = argc > 2 ? std::max(1, atoi(argv[2])) : 60;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("piecewritebench-" + std::to_string(getpid()));
    // "as the program sets it": the connections' own set-up (Connection), which in write-ahead mode
    // is synchronous = NORMAL with checkpoints on the file's checkpointer thread.
    const Setting settings[] = {
        {"rollback (delete), full, 4 KB pages", "delete", "full", 4096, 1, -1},
        {"rollback (delete), normal, 4 KB pages", "delete", "normal", 4096, 1, -1},
        {"rollback (truncate), full, 4 KB pages", "truncate", "full", 4096, 1, -1},
        {"rollback (delete), full, 64 KB pages", "delete", "full", 65536, 1, -1},
        {"rollback (delete), full, 4 KB pages, 4 per commit", "delete", "full", 4096, 4, -1},
        {"wal, full, checkpoints in the writer, 4 KB pages", "wal", "full", 4096, 1, 1000},
        {"wal, normal, checkpoints in the writer, 4 KB pages", "wal", "normal", 4096, 1, 1000},
        {"wal, normal, no checkpoint until the end, 4 KB pages", "wal", "normal", 4096, 1, 0},
        {"wal as the program sets it, 4 KB pages", "wal", nullptr, 4096, 1, -1},
        {"wal as the program sets it, 16 KB pages", "wal", nullptr, 16384, 1, -1},
        {"wal as the program sets it, 32 KB pages", "wal", nullptr, 32768, 1, -1},
        {"wal as the program sets it, 64 KB pages", "wal", nullptr, 65536, 1, -1},
        {"wal, normal, no checkpoint until the end, 64 KB pages", "wal", "normal", 65536, 1, 0},
    };
    std::printf("%d MB in pieces of %zu bytes, %d runs each (medians)\n", megabytes, RecordingStore::PIECE_BYTES, runs);
    for (const Setting& s : settings) {
        std::vector<double> append, save, checkpoint;
        for (int i = 0; i < runs; ++i) {
            const Result r = runOnce(dir, s, megabytes);
            append.push_back(r.appendMs);
            save.push_back(r.longestSaveMs);
            checkpoint.push_back(r.checkpointMs);
        }
        const double ms = median(append);
        std::printf("%-56s appends %6.0f ms (%5.0f MB/s), longest position save %6.1f ms, closing checkpoint %5.0f ms\n",
                    s.name, ms, megabytes / (ms / 1e3), median(save), median(checkpoint));
    }
    std::filesystem::remove_all(dir);
    return 0;
}
