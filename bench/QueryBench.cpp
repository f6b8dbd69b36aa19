// Criteria queries against the same statement run by a hand-written SQLiteCpp loop and by a Qt SQL
// loop (QSqlQuery over QSQLITE, forward-only, prepared), both building the same objects: the
// catalogue list of one kind (type filter, numeric sort on seq) and a playlist loaded with both of
// its references, each at the application's size, at 10 000 and at 100 000 rows.

#include "../tests/data/TestEntities.h"

#include "data/Constraints.h"
#include "data/CriteriaQuery.h"
#include "data/EntityManager.h"
#include "data/QueryTranslator.h"
#include "data/Responder.h"
#include "data/SQLManager.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include <unistd.h>

using namespace varelta::data;
using namespace varelta::data::testfix;

namespace {

// One list serves both the SQLManager constructor and the createTable loop, so the manager knows
// the same classes whose tables are made. A new test entity has to be added here to get a table.
std::vector<const EntityClass*> classes() {
    return {&CatalogueItem::entityClass(), &Playlist::entityClass(), &PlaylistEntry::entityClass()};
}

// One database file per catalogue size: `items` items of three kinds, and one playlist whose
// entries are the first `entries` items.
struct Fixture {
    // Built from the process id and both sizes, so two fixtures of one run, or two runs side by
    // side, don't share a file: sizes 800 and 0 in process 4242 give varelta-bench-4242-800-0.db.
    std::string path;
    // Declared before sql, which is handed its address: members are destroyed in reverse order, so
    // the entity manager outlives the SQLManager.
    EntityManager em;
    std::unique_ptr<SQLManager> sql;

    Fixture(int items, int entries) {
        path = (std::filesystem::temp_directory_path() /
                ("varelta-bench-" + std::to_string(::getpid()) + "-" + std::to_string(items) + "-" +
                 std::to_string(entries) + ".db"))
                   .string();
        // A file left behind under the same process id would bring its old rows along, and the
        // fixed uids below would be inserted a second time.
        std::filesystem::remove(path);
        sql = std::make_unique<SQLManager>("bench.db", path, false, classes());
        sql->setEntityManager(&em);
        for (const EntityClass* cls : classes())
            sql->createTable(*cls);
        // The rows go in through a second, plain connection, which needs the tables created just
        // above. It closes at the end of the constructor, before anything is measured.
        SQLite::Database db(path, SQLite::OPEN_READWRITE);
        // One transaction around all inserts; otherwise each row would be a commit of its own, up
        // to 300 000 of them for the largest catalogue.
        SQLite::Transaction tx(db);
        // There is no column list, so the values follow the table's column order: uid, version,
        // type, seq, part, name, title, download, hasFile. Both readItem functions count on the
        // same order.
        SQLite::Statement item(db, "INSERT INTO empThree VALUES (?, 1, ?, ?, 0, ?, ?, ?, 'FALSE')");
        const char* kinds[] = {"S", "L", "Y"};
        for (int i = 0; i < items; ++i) {
            item.bind(1, "ITEM-" + std::to_string(i));
            // Kinds alternate and each kind is numbered from 1: items 0, 1 and 2 are S, L and Y
            // with seq 1, item 3 is S with seq 2. The S rows of 800 items are 0, 3, ... 798, which
            // makes 267.
            item.bind(2, kinds[i % 3]);
            item.bind(3, i / 3 + 1);
            item.bind(4, "Name of item " + std::to_string(i));
            item.bind(5, "A somewhat longer description line of item " + std::to_string(i));
            item.bind(6, "download-" + std::to_string(i));
            item.exec();
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            item.reset();
        }
        // Inserted even when there are no entries. The uid HEAD is repeated in playlistDefinition,
        // handPlaylist and qtPlaylist, and has to change in all of them together.
        db.exec("INSERT INTO playHead VALUES ('HEAD', 1, 'Benchmark', 'all entries')");
        SQLite::Statement entry(db, "INSERT INTO playItem VALUES (?, 1, 'HEAD', ?, ?)");
        // Entry i refers to item i, so entries must not exceed items. The cases below pass either
        // 0 or the same number for both.
        for (int i = 0; i < entries; ++i) {
            entry.bind(1, "ENTRY-" + std::to_string(i));
            entry.bind(2, "ITEM-" + std::to_string(i));
            entry.bind(3, i + 1);
            entry.exec();
            entry.reset();
        }
        // Without the commit the transaction's destructor would roll everything back and the
        // benchmarks would read empty tables.
        tx.commit();
    }
    // Closes the SQLManager before its file is deleted; left to the member destructors, that would
    // happen only after the removal.
    ~Fixture() {
        sql.reset();
        std::filesystem::remove(path);
    }
};

// The library may call a benchmark function several times while it looks for an iteration count,
// and three benchmarks share each size. Keeping the fixtures until the program exits means each
// pair of sizes is filled once. The map holds pointers, so returned references stay valid as it
// grows.
Fixture& fixture(int items, int entries) {
    static std::map<std::pair<int, int>, std::unique_ptr<Fixture>> made;
    // Makes an empty slot on first use. If the constructor throws, the slot stays empty and the
    // next call tries again.
    auto& f = made[{items, entries}];
    if (!f)
        f = std::make_unique<Fixture>(items, entries);
    return *f;
}

// The value S reaches the statement as the parameter :p1. The hand-written and Qt loops bind it
// themselves, so a change here must be repeated there for the row counts to agree.
QueryDefinition catalogueDefinition() {
    CriteriaQuery q(CatalogueItem::entityClass());
    q.setConstraint(std::make_shared<AndConstraint>(std::make_shared<EqConstraint>("type", "S")));
    q.addSortField({"seq", true, false, true});
    return q.getDefinition();
}

// The filter value is an unsaved Playlist carrying only a uid, enough to match the row the fixture
// inserted.
QueryDefinition playlistDefinition() {
    auto head = std::make_shared<Playlist>();
    head->setUid("HEAD");
    CriteriaQuery q(PlaylistEntry::entityClass());
    q.setConstraint(
        std::make_shared<AndConstraint>(std::make_shared<EqConstraint>("playHead", EntityPtr(head))));
    q.addSortField({"seq", false, false, std::nullopt});
    return q.getDefinition();
}

// The count is read as soon as queryFunction returns, so the result callback has to run within
// that call. If it is not called, the count stays 0 and shows up in the rows counter.
[[gnu::noinline]] std::size_t runFramework(Fixture& f, const QueryDefinition& def) {
    std::size_t count = 0;
    Responder r;
    r.result = [&](const Value& v, const Value&) { count = v.asList().size(); };
    f.sql->queryFunction(def, &r);
    return count;
}

// Reads nine neighbouring columns starting at c: 0 for the catalogue list, 9 for the item joined
// to a playlist entry. The flag is stored as text and turned into a bool at the end.
std::shared_ptr<CatalogueItem> readItem(SQLite::Statement& st, int c) {
    auto e = std::make_shared<CatalogueItem>();
    e->setUid(st.getColumn(c).getString());
    e->setVersion(st.getColumn(c + 1).getDouble());
    e->setType(st.getColumn(c + 2).getString());
    e->setSeq(st.getColumn(c + 3).getInt());
    e->setPart(st.getColumn(c + 4).getInt());
    e->setName(st.getColumn(c + 5).getString());
    e->setTitle(st.getColumn(c + 6).getString());
    e->setDownload(st.getColumn(c + 7).getString());
    e->setHasFile(isBooleanTrueText(st.getColumn(c + 8).getString()));
    return e;
}

// The catalogue list by hand: the same statement text, one entity per row. Every loop is out of
// line, so that a profile of the benchmark shows it apart from its caller.
[[gnu::noinline]] std::size_t handCatalogue(SQLite::Database& db, const std::string& sql) {
    // Prepared anew on each call, so the cost of preparing is part of the measured time, as it is
    // in qtQuery.
    SQLite::Statement st(db, sql);
    st.bind(":p1", "S");
    std::vector<std::shared_ptr<CatalogueItem>> out;
    while (st.executeStep())
        out.push_back(readItem(st, 0));
    return out.size();
}

// The playlist by hand: one entry per row, one instance per playlist and per item.
[[gnu::noinline]] std::size_t handPlaylist(SQLite::Database& db, const std::string& sql) {
    // Column layout of the joined row: 0 uid, 1 version, 4 seq of the entry, 5 to 8 the playlist,
    // 9 to 17 the item. Columns 2 and 3 are not read.
    SQLite::Statement st(db, sql);
    st.bind(":p1", "HEAD");
    // Both maps live for one call, so each iteration builds its objects afresh. For 1 000 entries
    // of the one playlist, heads ends with 1 object and items with 1 000.
    std::unordered_map<std::string, std::shared_ptr<Playlist>> heads;
    std::unordered_map<std::string, std::shared_ptr<CatalogueItem>> items;
    std::vector<std::shared_ptr<PlaylistEntry>> out;
    while (st.executeStep()) {
        auto entry = std::make_shared<PlaylistEntry>();
        entry->setUid(st.getColumn(0).getString());
        entry->setVersion(st.getColumn(1).getDouble());
        entry->setSeq(st.getColumn(4).getInt());
        // A null uid means the row has no playlist; the entry is kept and its reference left
        // unset.
        if (!st.getColumn(5).isNull()) {
            // The lookup inserts a null pointer for a new uid, and the reference lets the block
            // below fill that same slot. Later rows with this uid take the finished object.
            auto& head = heads[st.getColumn(5).getString()];
            if (!head) {
                head = std::make_shared<Playlist>();
                head->setUid(st.getColumn(5).getString());
                head->setVersion(st.getColumn(6).getDouble());
                head->setName(st.getColumn(7).getString());
                head->setDescription(st.getColumn(8).getString());
            }
            entry->setPlayHead(head);
        }
        if (!st.getColumn(9).isNull()) {
            auto& item = items[st.getColumn(9).getString()];
            if (!item)
                item = readItem(st, 9);
            entry->setEmpThree(item);
        }
        out.push_back(std::move(entry));
    }
    return out.size();
}

// What a Qt developer would write instead: QVariant columns turned into the same typed members.
std::string text(const QSqlQuery& q, int c) {
    // A null column becomes an empty string. The detour through QVariant and QString is part of
    // what the Qt loops measure.
    return q.value(c).toString().toStdString();
}

std::shared_ptr<CatalogueItem> readItem(const QSqlQuery& q, int c) {
    auto e = std::make_shared<CatalogueItem>();
    e->setUid(text(q, c));
    e->setVersion(q.value(c + 1).toDouble());
    e->setType(text(q, c + 2));
    e->setSeq(q.value(c + 3).toInt());
    e->setPart(q.value(c + 4).toInt());
    e->setName(text(q, c + 5));
    e->setTitle(text(q, c + 6));
    e->setDownload(text(q, c + 7));
    e->setHasFile(isBooleanTrueText(text(q, c + 8)));
    return e;
}

// Forward-only has to be set before the query is prepared. The last argument is whatever :p1
// stands for: a playlist's uid in one caller, the kind S in the other. If the query fails, next()
// returns false at once and the rows counter shows 0.
QSqlQuery qtQuery(const QSqlDatabase& db, const std::string& sql, const char* uid) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QString::fromStdString(sql));
    q.bindValue(":p1", QString::fromLatin1(uid));
    q.exec();
    return q;
}

[[gnu::noinline]] std::size_t qtCatalogue(const QSqlDatabase& db, const std::string& sql) {
    QSqlQuery q = qtQuery(db, sql, "S");
    std::vector<std::shared_ptr<CatalogueItem>> out;
    while (q.next())
        out.push_back(readItem(q, 0));
    return out.size();
}

// Mirrors handPlaylist step by step, with the same columns, null checks and maps; change the two
// together or the times stop being comparable.
[[gnu::noinline]] std::size_t qtPlaylist(const QSqlDatabase& db, const std::string& sql) {
    QSqlQuery q = qtQuery(db, sql, "HEAD");
    std::unordered_map<std::string, std::shared_ptr<Playlist>> heads;
    std::unordered_map<std::string, std::shared_ptr<CatalogueItem>> items;
    std::vector<std::shared_ptr<PlaylistEntry>> out;
    while (q.next()) {
        auto entry = std::make_shared<PlaylistEntry>();
        entry->setUid(text(q, 0));
        entry->setVersion(q.value(1).toDouble());
        entry->setSeq(q.value(4).toInt());
        if (!q.isNull(5)) {
            auto& head = heads[text(q, 5)];
            if (!head) {
                head = std::make_shared<Playlist>();
                head->setUid(text(q, 5));
                head->setVersion(q.value(6).toDouble());
                head->setName(text(q, 7));
                head->setDescription(text(q, 8));
            }
            entry->setPlayHead(head);
        }
        if (!q.isNull(9)) {
            auto& item = items[text(q, 9)];
            if (!item)
                item = readItem(q, 9);
            entry->setEmpThree(item);
        }
        out.push_back(std::move(entry));
    }
    return out.size();
}

// One read-only Qt connection per database file, opened once.
QSqlDatabase qtDatabase(const std::string& path) {
    // The path doubles as the connection name, so each fixture file has its own connection and
    // repeated calls find it again. Adding a connection under a name in use would replace the old
    // one.
    const QString name = QString::fromStdString(path);
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
    db.setDatabaseName(name);
    // Connection options take effect only when set before open().
    db.setConnectOptions("QSQLITE_OPEN_READONLY");
    db.open();
    return db;
}

// The argument is the number of items, of which about a third are returned. Zero entries gives the
// same fixture key as the hand-written and Qt variants, so all three read one file.
void BM_CatalogueFramework(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)), 0);
    auto def = catalogueDefinition();
    std::size_t rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = runFramework(f, def));
    state.counters["rows"] = static_cast<double>(rows);
    // Rows over all iterations, which the library reports as rows per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}

void BM_CatalogueHand(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)), 0);
    // The translator supplies the text, so all variants run the same statement. It is built before
    // the loop and not timed here.
    std::string sql = QueryTranslator(*f.sql).buildQuerySQL(catalogueDefinition()).sql;
    // A separate read-only connection, opened outside the timing. It is used by this thread alone,
    // so it can do without SQLite's connection mutex.
    SQLite::Database db(f.path, SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX);
    std::size_t rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = handCatalogue(db, sql));
    state.counters["rows"] = static_cast<double>(rows);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}

void BM_PlaylistFramework(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    // As many items as entries, so each item is referenced once and only the playlist object is
    // shared between rows.
    Fixture& f = fixture(entries, entries);
    auto def = playlistDefinition();
    std::size_t rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = runFramework(f, def));
    state.counters["rows"] = static_cast<double>(rows);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}

void BM_PlaylistHand(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    Fixture& f = fixture(entries, entries);
    std::string sql = QueryTranslator(*f.sql).buildQuerySQL(playlistDefinition()).sql;
    SQLite::Database db(f.path, SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX);
    std::size_t rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = handPlaylist(db, sql));
    state.counters["rows"] = static_cast<double>(rows);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}

void BM_CatalogueQt(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)), 0);
    std::string sql = QueryTranslator(*f.sql).buildQuerySQL(catalogueDefinition()).sql;
    QSqlDatabase db = qtDatabase(f.path);
    // open() fails when the driver is not installed. Only this case is then marked as an error;
    // the others still run.
    if (!db.isOpen()) {
        state.SkipWithError("no Qt SQLite driver (Debian package libqt6sql6-sqlite)");
        return;
    }
    std::size_t rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = qtCatalogue(db, sql));
    state.counters["rows"] = static_cast<double>(rows);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}

void BM_PlaylistQt(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    Fixture& f = fixture(entries, entries);
    std::string sql = QueryTranslator(*f.sql).buildQuerySQL(playlistDefinition()).sql;
    QSqlDatabase db = qtDatabase(f.path);
    if (!db.isOpen()) {
        state.SkipWithError("no Qt SQLite driver (Debian package libqt6sql6-sqlite)");
        return;
    }
    std::size_t rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = qtPlaylist(db, sql));
    state.counters["rows"] = static_cast<double>(rows);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}

// Other work on a shared machine only ever slows a run down, so the fastest of several
// repetitions is the steadiest figure to compare.
double fastest(const std::vector<double>& v) {
    // The library passes one value per repetition and computes statistics only from two
    // repetitions up, so "min" appears when the run is given --benchmark_repetitions.
    return *std::min_element(v.begin(), v.end());
}

} // namespace

// Small sizes first, so that the large fixtures' memory does not weigh on them. Each case runs the
// framework, the hand-written loop and the Qt SQL loop one after the other.
#define VARELTA_QUERY_CASE(kind, arg, unit)                                                                  \
    BENCHMARK(BM_##kind##Framework)->Arg(arg)->Unit(unit)->ComputeStatistics("min", fastest);                \
    BENCHMARK(BM_##kind##Hand)->Arg(arg)->Unit(unit)->ComputeStatistics("min", fastest);                     \
    BENCHMARK(BM_##kind##Qt)->Arg(arg)->Unit(unit)->ComputeStatistics("min", fastest)

// (a) the catalogue list: 800 items of three kinds give 267 rows of one kind.
VARELTA_QUERY_CASE(Catalogue, 800, benchmark::kMicrosecond);
// (b) a playlist of 1 000 entries with both references joined.
VARELTA_QUERY_CASE(Playlist, 1000, benchmark::kMicrosecond);
// Between the two: 10 000 rows of each, to see how the time grows.
VARELTA_QUERY_CASE(Catalogue, 30000, benchmark::kMillisecond);
VARELTA_QUERY_CASE(Playlist, 10000, benchmark::kMillisecond);
// (c) the same two over 100 000 rows: 300 000 items, and 100 000 entries.
VARELTA_QUERY_CASE(Catalogue, 300000, benchmark::kMillisecond);
VARELTA_QUERY_CASE(Playlist, 100000, benchmark::kMillisecond);

// Qt SQL loads its driver through the application's plugin paths.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows; a mistyped one ends the program here, before
    // any fixture is filled.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
