// The framework's single-entity writes and reads beside the same work written directly with
// SQLiteCpp, on the same kind of file in the same run. Each framework benchmark has a "Direct"
// twin; the ratio of their times is the framework's overhead.
//
// Inserts and updates through the framework re-read the row afterwards (that is how the returned
// entity gets its stored values), so their direct twins re-read it too; an update leaves the BLOB
// columns out of its re-read, since it has just written them.
//
// Insert and update run twice: /0 with SQLite's default durability (each write waits for the
// disk, which hides most of the framework's own cost) and /1 with "PRAGMA synchronous = OFF" on
// both sides, which leaves the CPU work of statements and framework to compare.

#include "BenchRun.h"
#include "data/DataManager.h"
#include "data/EntityClass.h"
#include "data/EntityManager.h"
#include "data/SQLManager.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace varelta::data;

namespace {

class Item : public EntityOf<Item> {
public:
    static constexpr const char* QUALIFIED_NAME = "bench.Item";
    static const EntityClass& entityClass();

    const std::string& type() const { return _type; }
    void setType(std::string v) { change("type", _type, std::move(v)); }
    int seq() const { return _seq; }
    void setSeq(int v) { change("seq", _seq, v); }
    const std::string& name() const { return _name; }
    void setName(std::string v) { change("name", _name, std::move(v)); }
    const std::string& title() const { return _title; }
    void setTitle(std::string v) { change("title", _title, std::move(v)); }
    bool hasFile() const { return _hasFile; }
    void setHasFile(bool v) { change("hasFile", _hasFile, v); }

private:
    std::string _type, _name, _title;
    int _seq = 0;
    bool _hasFile = false;
};

const EntityClass& Item::entityClass() {
    static const EntityClass cls =
        EntityClassBuilder<Item>(QUALIFIED_NAME, "item")
            .column({.property = "type", .fieldName = "type", .dataType = "TEXT", .notNull = true},
                    &Item::type, &Item::setType)
            .column({.property = "seq", .fieldName = "seq", .dataType = "INTEGER", .notNull = true},
                    &Item::seq, &Item::setSeq)
            .column({.property = "name", .fieldName = "name", .dataType = "TEXT", .defaultValue = "''"},
                    &Item::name, &Item::setName)
            .column({.property = "title", .fieldName = "title", .dataType = "TEXT", .defaultValue = "''"},
                    &Item::title, &Item::setTitle)
            .column(
                {.property = "hasFile", .fieldName = "hasFile", .dataType = "BOOLEAN", .defaultValue = "0"},
                &Item::hasFile, &Item::setHasFile)
            .build();
    return cls;
}

class Recording : public EntityOf<Recording> {
public:
    static constexpr const char* QUALIFIED_NAME = "bench.Recording";
    static const EntityClass& entityClass();

    double position() const { return _position; }
    void setPosition(double v) { change("position", _position, v); }
    const Blob& file() const { return _file; }
    void setFile(Blob v) { change("file", _file, std::move(v)); }

private:
    double _position = 0;
    Blob _file;
};

const EntityClass& Recording::entityClass() {
    static const EntityClass cls =
        EntityClassBuilder<Recording>(QUALIFIED_NAME, "recording")
            .column(
                {.property = "position", .fieldName = "position", .dataType = "NUMERIC", .defaultValue = "0"},
                &Recording::position, &Recording::setPosition)
            .column({.property = "file", .fieldName = "file", .dataType = "BLOB"}, &Recording::file,
                    &Recording::setFile)
            .build();
    return cls;
}

std::filesystem::path benchFolder() {
    static const std::filesystem::path folder = [] {
        auto p = std::filesystem::temp_directory_path() /
                 ("varelta-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return folder;
}

Blob recordingBytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::mt19937 gen(7);
    for (auto& c : bytes)
        c = static_cast<char>(gen());
    return Blob(std::move(bytes));
}

// A smoke run's block is still above SQLStatement::LARGE_BLOB_BYTES, so it takes the same road.
const std::size_t BLOB_SIZE = varelta::bench::sized<std::size_t>(60u << 20, 2u << 20);

// The framework on a fresh file.
struct Framework {
    explicit Framework(bool unsynchronised = false) {
        auto path = (benchFolder() / ("fw-" + std::to_string(counter++) + ".db")).string();
        dm = std::make_unique<DataManager>(std::make_unique<SQLManager>(
            "unused", path, false,
            std::vector<const EntityClass*>{&Item::entityClass(), &Recording::entityClass()}));
        dm->SQLMan().createTable(Item::entityClass());
        dm->SQLMan().createTable(Recording::entityClass());
        if (unsynchronised)
            dm->executeSQL("PRAGMA synchronous = OFF");
    }
    std::shared_ptr<Item> newItem(int i) {
        auto item = std::make_shared<Item>();
        item->setType("S");
        item->setSeq(i);
        item->setName("Sermon " + std::to_string(i));
        item->setTitle("A title of moderate length for item " + std::to_string(i));
        return item;
    }
    std::unique_ptr<DataManager> dm;
    static inline int counter = 0;
};

// The same tables, written by hand with SQLiteCpp.
struct Direct {
    explicit Direct(bool unsynchronised = false)
        : db((benchFolder() / ("direct-" + std::to_string(counter++) + ".db")).string(),
             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE) {
        if (unsynchronised)
            db.exec("PRAGMA synchronous = OFF");
    }
    struct Row {
        std::string uid, type, name, title, hasFile;
        long long version = 0;
        int seq = 0;
    };
    void insert(const std::string& uid, int i) {
        insertStmt.reset();
        insertStmt.bind(":uid", uid);
        insertStmt.bind(":version", 1);
        insertStmt.bind(":type", "S");
        insertStmt.bind(":seq", i);
        insertStmt.bind(":name", "Sermon " + std::to_string(i));
        insertStmt.bind(":title", "A title of moderate length for item " + std::to_string(i));
        insertStmt.bind(":hasFile", "FALSE");
        insertStmt.exec();
    }
    Row read(const std::string& uid) {
        selectStmt.reset();
        selectStmt.bind(":uid", uid);
        Row row;
        if (selectStmt.executeStep()) {
            row.uid = selectStmt.getColumn(0).getString();
            row.version = selectStmt.getColumn(1).getInt64();
            row.type = selectStmt.getColumn(2).getString();
            row.seq = selectStmt.getColumn(3).getInt();
            row.name = selectStmt.getColumn(4).getString();
            row.title = selectStmt.getColumn(5).getString();
            row.hasFile = selectStmt.getColumn(6).getString();
        }
        return row;
    }
    static bool createTables(SQLite::Database& db) {
        db.exec("PRAGMA foreign_keys = ON");
        db.exec(SQLManager::createTableSQL(Item::entityClass()));
        db.exec(SQLManager::createTableSQL(Recording::entityClass()));
        return true;
    }
    SQLite::Database db;
    bool ready = createTables(db); // before the statements below are prepared
    SQLite::Statement insertStmt{db, "INSERT INTO item (uid,version,type,seq,name,title,hasFile) VALUES "
                                     "(:uid,:version,:type,:seq,:name,:title,:hasFile)"};
    SQLite::Statement selectStmt{db,
                                 "SELECT uid,version,type,seq,name,title,hasFile FROM item WHERE uid = :uid"};
    SQLite::Statement updateStmt{db,
                                 "UPDATE item SET version = (version + 1), type = :type, seq = :seq, name = "
                                 ":name, title = :title, hasFile = :hasFile WHERE uid = :uid"};
    static inline int counter = 0;
};

void BM_Insert_Framework(benchmark::State& state) {
    Framework fw(state.range(0) != 0);
    int i = 0;
    for (auto _ : state) {
        auto item = fw.newItem(i++);
        fw.dm->insert(item);
        benchmark::DoNotOptimize(item->version());
    }
}

void BM_Insert_Direct(benchmark::State& state) {
    Direct d(state.range(0) != 0);
    int i = 0;
    for (auto _ : state) {
        std::string uid = Entity::newUid();
        d.insert(uid, i++);
        benchmark::DoNotOptimize(d.read(uid));
    }
}

void BM_UpdateOneProperty_Framework(benchmark::State& state) {
    Framework fw(state.range(0) != 0);
    auto item = fw.newItem(1);
    fw.dm->insert(item);
    int i = 0;
    for (auto _ : state) {
        item->setName("Renamed " + std::to_string(i++));
        fw.dm->update(item);
    }
}

void BM_UpdateOneProperty_Direct(benchmark::State& state) {
    Direct d(state.range(0) != 0);
    const std::string uid = Entity::newUid();
    d.insert(uid, 1);
    Direct::Row row = d.read(uid);
    int i = 0;
    for (auto _ : state) {
        row.name = "Renamed " + std::to_string(i++);
        d.updateStmt.reset();
        d.updateStmt.bind(":type", row.type);
        d.updateStmt.bind(":seq", row.seq);
        d.updateStmt.bind(":name", row.name);
        d.updateStmt.bind(":title", row.title);
        d.updateStmt.bind(":hasFile", row.hasFile);
        d.updateStmt.bind(":uid", uid);
        d.updateStmt.exec();
        row = d.read(uid);
    }
}

void BM_Refresh_Framework(benchmark::State& state) {
    Framework fw;
    auto item = fw.newItem(1);
    fw.dm->insert(item);
    for (auto _ : state) {
        fw.dm->refresh(item);
        benchmark::DoNotOptimize(item->name().size());
    }
}

void BM_Refresh_Direct(benchmark::State& state) {
    Direct d;
    const std::string uid = Entity::newUid();
    d.insert(uid, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(d.read(uid));
}

void BM_Blob60MBWrite_Framework(benchmark::State& state) {
    Framework fw;
    auto rec = std::make_shared<Recording>();
    fw.dm->insert(rec);
    Blob bytes[2] = {recordingBytes(BLOB_SIZE), recordingBytes(BLOB_SIZE)};
    int i = 0;
    for (auto _ : state) {
        rec->setFile(bytes[i++ % 2]);
        fw.dm->update(rec);
        benchmark::DoNotOptimize(rec->file().size());
    }
    state.SetBytesProcessed(state.iterations() * BLOB_SIZE);
}

void BM_Blob60MBWrite_Direct(benchmark::State& state) {
    Direct d;
    const std::string uid = Entity::newUid();
    d.db.exec("INSERT INTO recording (uid, version, position) VALUES ('" + uid + "', 1, 0)");
    SQLite::Statement update(
        d.db, "UPDATE recording SET version = (version + 1), position = :position, file = :file "
              "WHERE uid = :uid");
    SQLite::Statement select(d.db, "SELECT uid, version, position FROM recording WHERE uid = :uid");
    Blob bytes[2] = {recordingBytes(BLOB_SIZE), recordingBytes(BLOB_SIZE)};
    int i = 0;
    for (auto _ : state) {
        const Blob& b = bytes[i++ % 2];
        update.reset();
        update.bind(":position", 0.0);
        update.bindNoCopy(":file", b.data(), static_cast<int>(b.size()));
        update.bind(":uid", uid);
        update.exec();
        update.clearBindings();
        select.reset();
        select.bind(":uid", uid);
        select.executeStep();
        benchmark::DoNotOptimize(select.getColumn(1).getInt());
    }
    state.SetBytesProcessed(state.iterations() * BLOB_SIZE);
}

void BM_Blob60MBRead_Framework(benchmark::State& state) {
    Framework fw;
    auto rec = std::make_shared<Recording>();
    rec->setFile(recordingBytes(BLOB_SIZE));
    fw.dm->insert(rec);
    for (auto _ : state) {
        fw.dm->refresh(rec);
        benchmark::DoNotOptimize(rec->file().size());
    }
    state.SetBytesProcessed(state.iterations() * BLOB_SIZE);
}

void BM_Blob60MBRead_Direct(benchmark::State& state) {
    Direct d;
    const std::string uid = Entity::newUid();
    Blob b = recordingBytes(BLOB_SIZE);
    {
        SQLite::Statement ins(
            d.db, "INSERT INTO recording (uid, version, position, file) VALUES (:uid, 1, 0, :file)");
        ins.bind(":uid", uid);
        ins.bindNoCopy(":file", b.data(), static_cast<int>(b.size()));
        ins.exec();
    }
    SQLite::Statement select(d.db, "SELECT uid, version, position, file FROM recording WHERE uid = :uid");
    for (auto _ : state) {
        select.reset();
        select.bind(":uid", uid);
        select.executeStep();
        auto col = select.getColumn(3);
        Blob back = Blob::copyOf(col.getBlob(), static_cast<std::size_t>(col.getBytes()));
        benchmark::DoNotOptimize(back.size());
    }
    state.SetBytesProcessed(state.iterations() * BLOB_SIZE);
}

// Merging N rows into the identity map, all kept alive: the time per row must stay flat as N
// grows, since a lookup reads one hash slot of one bucket instead of scanning the bucket.
void BM_MergeRows(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<std::string> uids;
    for (std::size_t i = 0; i < n; ++i)
        uids.push_back(Entity::newUid());
    for (auto _ : state) {
        EntityManager em;
        std::vector<EntityPtr> live;
        live.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            live.push_back(em.merge(std::make_shared<Item>(), Record{{"uid", uids[i]}, {"seq", int(i)}}));
        // The same rows again, as a second query over the same list would bring them.
        for (std::size_t i = 0; i < n; ++i)
            benchmark::DoNotOptimize(
                em.merge(std::make_shared<Item>(), Record{{"uid", uids[i]}, {"seq", int(i)}}));
    }
    state.SetItemsProcessed(state.iterations() * 2 * static_cast<std::int64_t>(n));
}

void mergeSizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000);
    if (!varelta::bench::smokeRun())
        b->Arg(10000)->Arg(100000);
}

// The large blocks run for at least 2 s each; a smoke run takes the time of the command line.
void blockTime(benchmark::internal::Benchmark* b) {
    if (!varelta::bench::smokeRun())
        b->MinTime(2.0);
}

} // namespace

BENCHMARK(BM_MergeRows)->Apply(mergeSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert_Framework)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Insert_Direct)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateOneProperty_Framework)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateOneProperty_Direct)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Refresh_Framework)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Refresh_Direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Blob60MBWrite_Framework)->Unit(benchmark::kMillisecond)->Apply(blockTime);
BENCHMARK(BM_Blob60MBWrite_Direct)->Unit(benchmark::kMillisecond)->Apply(blockTime);
BENCHMARK(BM_Blob60MBRead_Framework)->Unit(benchmark::kMillisecond)->Apply(blockTime);
BENCHMARK(BM_Blob60MBRead_Direct)->Unit(benchmark::kMillisecond)->Apply(blockTime);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(benchFolder(), ec);
    return 0;
}
