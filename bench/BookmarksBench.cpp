// Bookmarks: (a) the Bookmarks screen with 1 000 bookmarks, from the push to its first painted
// screen (target <= 50 ms); (b) the export of 1 000 as Markdown and as CSV, read and written
// (target <= 100 ms); (c) a 30 s clip cut from a stored 30-minute recording and written (target
// <= 50 ms); (d) bookmarks added while a recording plays: the longest the screen's thread is held
// between two of its 1 ms ticks, and the longest add (target: no frame over 16 ms).

#include "BenchRun.h"

#include "data/Blob.h"
#include "dataobj/ADM.h"
#include "listening/BookmarkExporter.h"
#include "listening/BookmarkKeeper.h"
#include "listening/ClipCutter.h"
#include "listening/ListeningSession.h"
#include "listening/Playback.h"
#include "platform/ViewNavigator.h"
#include "platform/audio/ManualClock.h"
#include "platform/audio/Mp3Frames.h"
#include "ui/components/ItemList.h"
#include "ui/utils/UIManager.h"
#include "views/BookmarksView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <string>
#include <vector>

using namespace varelta;

namespace {

constexpr int BOOKMARKS = 1000;

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// The shipped catalogue in a folder of its own, with 1 000 bookmarks over 40 sermons.
std::vector<std::string> sermons() {
    static std::vector<std::string> uids = [] {
        ADM::Setup setup;
        setup.workingFile = folder().filePath("com.orbekin.vr/com.orbekin.vr.db");
        ADM& adm = ADM::instance(setup);
        std::vector<std::string> out;
        const data::DataResult rows = ADM::DMan().executeSQL(
            "SELECT uid FROM empThree WHERE type = 'S' ORDER BY CAST(seq AS INTEGER), part LIMIT 40");
        for (const auto& row : rows.sqlResult->rows)
            out.push_back(row->get("uid").toString());
        ADM::SMan().createStatement("BEGIN").execute();
        for (int i = 0; i < BOOKMARKS; ++i) {
            BookmarkStore::Bookmark b;
            b.uid = out[std::size_t(i) % out.size()];
            b.rate = 22050;
            b.sample = 22050LL * (7 * i % 3600);
            b.note = "A note on the passage, number " + std::to_string(i) + "\nand a second line about it";
            b.created = 1700000000000LL + i;
            adm.addBookmark(b);
        }
        ADM::SMan().createStatement("COMMIT").execute();
        return out;
    }();
    return uids;
}

// `minutes` of the catalogue sample's frames (22.05 kHz mono, 48 kbps), stored as the item's recording.
std::string storedRecording(int minutes) {
    const auto uids = sermons();
    const std::string uid = uids.front();
    QFile file(QStringLiteral(VARELTA_SOURCE_DIR "/src/dataobj/samples/S-1-1.mp3"));
    file.open(QIODevice::ReadOnly);
    const QByteArray sample = file.readAll();
    // Its audio frames alone (no tag, no Info frame), so they can follow each other over and over.
    const auto reader =
        data::blobSource(data::Blob::copyOf(sample.constData(), std::size_t(sample.size())))();
    QByteArray frames;
    // Kept by name: a range over a member of the temporary would outlive it.
    const std::optional<Mp3Frames> parsed = Mp3Frames::read(*reader);
    for (const auto& f : parsed->frames)
        frames += sample.mid(qsizetype(f.offset), qsizetype(f.size));
    QByteArray bytes;
    const qsizetype want = qsizetype(minutes) * 60 * 6000;
    while (bytes.size() < want)
        bytes += frames;
    ADM& adm = ADM::instance();
    adm.restartRecording(uid, bytes.size(), "");
    for (qsizetype at = 0; at < bytes.size(); at += qsizetype(RecordingStore::PIECE_BYTES)) {
        const qsizetype n = std::min<qsizetype>(qsizetype(RecordingStore::PIECE_BYTES), bytes.size() - at);
        adm.appendRecording(uid, data::Blob::copyOf(bytes.constData() + at, std::size_t(n)));
    }
    adm.completeRecording(adm.getEmpThree(uid), {});
    return uid;
}

void OpenBookmarksScreenWith1000ToFirstPaint(benchmark::State& state) {
    sermons();
    ViewNavigator nav;
    QWidget frame;
    frame.resize(480, 800);
    QObject::connect(&nav, &ViewNavigator::viewCreated, &frame, [&frame](View* v) {
        v->setParent(&frame);
        v->setGeometry(frame.rect());
        v->show();
    });
    frame.show();
    nav.pushView([] { return new View; });
    int rows = 0;
    for (auto _ : state) {
        nav.pushView([] { return new BookmarksView; }, {}, {}, Transition::None);
        rows = static_cast<BookmarksView*>(nav.activeView())->list()->count();
        QPixmap first = frame.grab();
        benchmark::DoNotOptimize(first);
        state.PauseTiming();
        nav.pop(Transition::None);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(OpenBookmarksScreenWith1000ToFirstPaint)->Unit(benchmark::kMillisecond);

void exportAll(benchmark::State& state, BookmarkExporter::Format format, const char* name) {
    sermons();
    const QString path = folder().filePath(QLatin1String(name));
    qint64 size = 0;
    for (auto _ : state) {
        const auto all = ADM::instance().bookmarks(BookmarkStore::Order::ByItem);
        if (!BookmarkExporter::write(path, format, all).isEmpty())
            state.SkipWithError("the export failed");
        size = QFile(path).size();
    }
    state.counters["bytes"] = double(size);
}
void Export1000AsMarkdown(benchmark::State& state) {
    exportAll(state, BookmarkExporter::Format::Markdown, "bookmarks.md");
}
void Export1000AsCsv(benchmark::State& state) {
    exportAll(state, BookmarkExporter::Format::Csv, "bookmarks.csv");
}
BENCHMARK(Export1000AsMarkdown)->Unit(benchmark::kMillisecond);
BENCHMARK(Export1000AsCsv)->Unit(benchmark::kMillisecond);

void Save30SecondClipOf30MinuteRecording(benchmark::State& state) {
    static const std::string uid = storedRecording(bench::sized(30, 2));
    BookmarkStore::Bookmark mark;
    mark.uid = uid;
    mark.rate = 22050;
    // In the middle: the clip's frames are found past half of the recording's headers.
    mark.sample = 22050LL * 60 * bench::sized(15, 1);
    mark.itemName = "Sermon";
    const QString path = folder().filePath("clip.mp3");
    for (auto _ : state)
        if (!ClipCutter::save(mark, path).isEmpty())
            state.SkipWithError("the clip failed");
    state.counters["bytes"] = double(QFile(path).size());
}
BENCHMARK(Save30SecondClipOf30MinuteRecording)->Unit(benchmark::kMillisecond);

// Adds a bookmark every 100 ms while the recording plays on a fake output whose clock follows the
// wall clock; the screen's thread ticks every millisecond.
void addWhilePlaying() {
    const std::string uid = storedRecording(bench::sized(30, 2));
    ManualClock clock;
    ListeningSession session;
    session.open(data::Value(data::EntityPtr(ADM::instance().getEmpThree(uid))));
    session.play();
    const int adds = bench::sized(100, 5);
    QElapsedTimer wall;
    wall.start();
    qint64 lastTick = 0, heard = 0;
    double longestGap = 0, longestAdd = 0;
    int added = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = wall.nsecsElapsed();
        longestGap = std::max(longestGap, (now - lastTick) / 1e6);
        lastTick = now;
        const qint64 ms = now / 1000000;
        if (ms > heard) {
            clock.advance(int(ms - heard));
            heard = ms;
        }
    });
    QTimer adder;
    adder.setInterval(100);
    QObject::connect(&adder, &QTimer::timeout, [&] {
        QElapsedTimer one;
        one.start();
        if (session.bookmarks()->addHere())
            ++added;
        longestAdd = std::max(longestAdd, one.nsecsElapsed() / 1e6);
        if (added >= adds)
            QCoreApplication::quit();
    });
    lastTick = wall.nsecsElapsed();
    tick.start();
    adder.start();
    QTimer::singleShot(adds * 100 + 10000, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    std::printf("adding while playing: %d bookmarks, longest add %.2f ms, longest frame gap %.1f ms (target "
                "<= 16: %s), "
                "still playing: %s\n",
                added, longestAdd, longestGap, longestGap <= 16 ? "met" : "MISSED",
                session.playback()->isPlaying() ? "yes" : "no");
}

} // namespace

int main(int argc, char** argv) {
    bench::printLineByLine();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UIManager::applyTheme();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    addWhilePlaying();
    ADM::releaseInstance();
    return 0;
}
