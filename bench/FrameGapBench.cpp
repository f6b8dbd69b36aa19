// The screen's thread while a download commits its pieces and positions are saved: the longest time
// between two frames of a 16 ms frame watch on the event loop, in the application's window
// (offscreen) on the play screen, from the tap on Download until the downloaded recording has loaded
// into the bar. The download comes from the loopback recording server on a thread of its own; a
// second item with a recording already stored has its position saved every 250 ms, through the
// detail row as the bar saves it and through the resume checkpoint as the screen's timer writes it.
// Target: no frame held longer than 50 ms. The longest gaps are listed with what happened in them.
//
//   FrameGapBench [megabytes]   (default 200)

#include "BenchSupport.h"
#include "dataobj/ADM.h"
#include "dataobj/ResumePoint.h"
#include "platform/FileSystem.h"
#include "platform/ViewNavigator.h"
#include "platform/audio/ManualClock.h"
#include "platform/network/HttpDownload.h"
#include "listening/Downloader.h"
#include "views/PlayBar.h"
#include "views/PlaySermonView.h"
#include "views/Varelta.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace varelta;

namespace {

constexpr double TARGET_MS = 50;
constexpr int SAVE_EVERY_MS = 250;

struct Event {
    double atMs, tookMs;
    std::string what;
};

} // namespace

int main(int argc, char** argv) {
    bench::printLineByLine();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::stoll(argv[1]) : 200;

    QTemporaryDir dir;
    FileSystem::setDocumentsFolder(dir.path());
    bench::openDatabase(dir.path());
    bench::ServerThread server(megabytes << 20);
    ADM::instance().setParamValue(ADM::DOWNLOAD_HOST, server.address().toStdString());
    const std::shared_ptr<EmpThree> downloaded = bench::addItem("Sermon 1", 1, "S-1-1");
    const std::shared_ptr<EmpThree> stored = bench::addItem("Sermon 2", 2);
    {
        QByteArray bytes(qsizetype(megabytes) << 20, '\0');
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 131) >> 7);
        bench::storeRecording(stored, bytes);
    }
    const std::shared_ptr<EmpDetail> storedDetail = ADM::instance().getEmpDetail(stored->uid());

    ManualClock sound; // the bar's load plays and stops once; no device needed
    Varelta window;
    window.resize(480, 800);
    window.show();
    window.start();
    window.navigator()->push<PlaySermonView>(data::Value(data::EntityPtr(downloaded)));
    auto* view = qobject_cast<PlaySermonView*>(window.navigator()->activeView());
    auto* button = view ? view->findChild<QAbstractButton*>(QStringLiteral("butDownload")) : nullptr;
    if (!button || !view->downloader() ||
        !bench::runUntil([&] { return view->downloader()->internetConnected(); }, 5000)) {
        std::fprintf(stderr, "the play screen has no download to start\n");
        return 1;
    }
    bench::runFor(500); // the push's slide is over

    bench::FrameWatch watch(TARGET_MS / 2);
    std::vector<Event> events;
    QObject::connect(view->downloader(), &Downloader::downloadComplete, [&] {
        events.push_back({watch.sinceStartMs(), 0, "downloadComplete"});
    });
    QObject::connect(view->playBar(), &PlayBar::soundLoaded, [&] {
        events.push_back({watch.sinceStartMs(), 0, "bar loaded"});
    });
    // Bytes received as the download goes: the pieces committed inside a gap are the piece
    // boundaries the received count crossed in it (the downloader commits as a piece fills).
    std::vector<std::pair<double, qint64>> received;
    auto* request = view->downloader()->findChild<HttpDownload*>();
    if (!request) {
        std::fprintf(stderr, "the downloader has no request\n");
        return 1;
    }
    QObject::connect(request, &HttpDownload::progressed,
                     [&](qint64 loaded, qint64) { received.emplace_back(watch.sinceStartMs(), loaded); });
    const auto receivedAt = [&](double ms) {
        qint64 bytes = 0;
        for (const auto& [at, loaded] : received)
            if (at <= ms)
                bytes = loaded;
        return bytes;
    };
    QTimer saves;
    saves.setInterval(SAVE_EVERY_MS);
    int saved = 0;
    QObject::connect(&saves, &QTimer::timeout, [&] {
        ++saved;
        const double at = watch.sinceStartMs();
        storedDetail->setPosition(1000.0 * saved);
        ADM::DMan().update(storedDetail);
        const double mid = watch.sinceStartMs();
        ResumePoint::save({stored->uid(), "", 1000.0 * saved});
        const double end = watch.sinceStartMs();
        events.push_back({at, mid - at, "position save"});
        events.push_back({mid, end - mid, "checkpoint save"});
    });
    // Every frame asks for a repaint, so painting runs on the loop as it would on a display.
    QTimer paint;
    paint.setInterval(bench::FrameWatch::FRAME_MS);
    QObject::connect(&paint, &QTimer::timeout, [&] { window.update(); });

    watch.start();
    paint.start();
    saves.start();
    button->click();
    const double clickMs = watch.sinceStartMs();
    const bool loaded = bench::runUntil([&] { return view->playBar()->isEnabled(); }, 600000);
    bench::runFor(200);
    watch.stop();
    saves.stop();
    paint.stop();
    if (!loaded || !downloaded->hasFile()) {
        std::fprintf(stderr, "the download did not complete\n");
        return 1;
    }

    std::printf("%.1f MB downloaded and loaded in %.1f s (%d frames, %d position and checkpoint saves; the tap "
                "itself took %.1f ms)\n",
                server.lengthOf(QStringLiteral("S-1-1")) / 1048576.0, watch.sinceStartMs() / 1000, watch.ticks(), saved,
                clickMs);
    std::vector<double> saveMs;
    for (const Event& e : events)
        if (e.what == "position save")
            saveMs.push_back(e.tookMs);
    std::sort(saveMs.begin(), saveMs.end());
    if (!saveMs.empty())
        std::printf("position saves during the download: median %.2f ms, max %.2f ms\n", saveMs[saveMs.size() / 2],
                    saveMs.back());
    double loadedAt = -1;
    for (const Event& e : events)
        if (e.what == "bar loaded")
            loadedAt = e.atMs;
    if (!received.empty() && loadedAt > 0)
        std::printf("last byte received to the bar loaded (last piece, closing scan over the pieces, completing "
                    "transaction, the bar's load), all on the screen's thread: %.1f ms\n",
                    loadedAt - received.back().first);
    std::printf("longest frame gap: %.1f ms (target <= %.0f: %s); gaps over %.0f ms: %zu\n", watch.longestMs(),
                TARGET_MS, watch.longestMs() <= TARGET_MS ? "met" : "MISSED", TARGET_MS / 2, watch.gaps().size());
    std::vector<bench::FrameWatch::Gap> gaps = watch.gaps();
    std::sort(gaps.begin(), gaps.end(), [](const auto& x, const auto& y) { return x.lengthMs > y.lengthMs; });
    for (std::size_t i = 0; i < std::min<std::size_t>(gaps.size(), 8); ++i) {
        const auto& g = gaps[i];
        const qint64 piece = qint64(RecordingStore::PIECE_BYTES);
        const qint64 pieces = receivedAt(g.endMs) / piece - receivedAt(g.endMs - g.lengthMs) / piece;
        std::string inside = pieces > 0 ? " " + std::to_string(pieces) + " piece(s) committed;" : "";
        for (const Event& e : events)
            if (e.atMs >= g.endMs - g.lengthMs && e.atMs <= g.endMs)
                inside += " " + e.what + (e.tookMs > 0 ? " (" + std::to_string(int(e.tookMs + 0.5)) + " ms)" : "") + ";";
        std::printf("  %6.1f ms ending at %7.1f ms:%s\n", g.lengthMs, g.endMs, inside.empty() ? " (no save, no signal)" : inside.c_str());
    }
    return 0;
}
