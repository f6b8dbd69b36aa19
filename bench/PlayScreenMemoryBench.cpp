// Memory of the play screen's road from the download button to the end of the recording: the
// screen downloads a large recording from the loopback recording server (on a thread of its own)
// into the database, piece by piece, marks it and loads it into the bar; then the bar plays it
// through to its end, decoding every frame (sound on a manual clock, moved as fast as the decoder
// goes). Neither stage should hold the recording: the download keeps at most a few pieces in
// memory, playing one piece per reader. Linux only: peaks are the kernel's high-water mark (VmHWM),
// reset through /proc/self/clear_refs; the baseline is the resident size just before each stage.
//
//   PlayScreenMemoryBench [megabytes]   (default 200)

#include "BenchSupport.h"
#include "ProcStatus.h"
#include "dataobj/ADM.h"
#include "platform/FileSystem.h"
#include "platform/ViewNavigator.h"
#include "platform/audio/ManualClock.h"
#include "platform/audio/ManualClockOutput.h"
#include "platform/audio/SoundChannel.h"
#include "listening/Downloader.h"
#include "views/PlayBar.h"
#include "views/PlaySermonView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <string>

using namespace varelta;

namespace {

using varelta::bench::resetPeak;
using varelta::bench::statusMB;

constexpr double TARGET_MB = 32;

// Runs the stage; prints and returns its peak above the resident size before it.
template <class Fn> double measure(const char* what, Fn step) {
    malloc_trim(0);
    resetPeak();
    const double before = statusMB("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    if (!step()) {
        std::fprintf(stderr, "%s: failed\n", what);
        std::exit(1);
    }
    const double peak = statusMB("VmHWM:"), after = statusMB("VmRSS:");
    std::printf("%-40s %6.1f s: before %6.1f MB, peak %6.1f MB (+%.1f, target <= +%.0f: %s), after %6.1f MB\n", what,
                clock.elapsed() / 1000.0, before, peak, peak - before, TARGET_MB,
                peak - before <= TARGET_MB ? "met" : "MISSED", after);
    std::fflush(stdout);
    return peak - before;
}

} // namespace

int main(int argc, char** argv) {
    bench::printLineByLine();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::stoll(argv[1]) : 200;
    QTemporaryDir dir;
    FileSystem::setDocumentsFolder(dir.path());
    bench::openDatabase(dir.path());
    bench::ServerThread server(megabytes << 20);
    ADM::instance().setParamValue(ADM::DOWNLOAD_HOST, server.address().toStdString());
    const std::shared_ptr<EmpThree> item = bench::addItem("Sermon 1", 1, "S-1-1");
    std::printf("recording: %.1f MB served by the recording server\n",
                server.lengthOf(QStringLiteral("S-1-1")) / 1048576.0);

    ManualClock clock; // before the first channel: the bar's load plays and stops once
    ViewNavigator nav;
    nav.push<PlaySermonView>(data::Value(data::EntityPtr(item)));
    auto* view = qobject_cast<PlaySermonView*>(nav.activeView());
    auto* button = view ? view->findChild<QAbstractButton*>(QStringLiteral("butDownload")) : nullptr;
    if (!button || !view->downloader() ||
        !bench::runUntil([&] { return view->downloader()->internetConnected(); }, 5000)) {
        std::fprintf(stderr, "the play screen has no download to start\n");
        return 1;
    }

    measure("download, store, mark and load the bar", [&] {
        button->click();
        return bench::runUntil([&] { return view->playBar()->isEnabled(); }, 600000) && item->hasFile();
    });
    std::printf("stored: %.1f MB, %.0f s long\n", ADM::instance().recordingState(item->uid()).stored / 1048576.0,
                view->playBar()->length() / 1000);

    bool ended = false;
    QObject::connect(view->playBar(), &PlayBar::playedToEnd, [&] { ended = true; });
    measure("play it through to its end", [&] {
        view->playClicked();
        for (int guard = 0; !ended && guard < 1000000; ++guard)
            clock.advance(5000);
        return ended;
    });
    // What the output took shows the whole recording was decoded, not skipped.
    const ManualClockOutput* output = clock.latest();
    std::printf("PCM handed to the output: %.0f s of %.0f s\n", output ? output->pulledUSecs() / 1e6 : 0.0,
                view->playBar()->length() / 1000);
    return 0;
}
