// The Downloads screen with 240 entries, from the push to its first painted screen: (a) the
// Downloads page over a queue of 240 waiting items (the queue paused by a full disk, so nothing is
// fetched); (b) the Storage page over 240 stored recordings.

#include "data/Blob.h"
#include "dataobj/ADM.h"
#include "listening/DownloadQueue.h"
#include "platform/FileSystem.h"
#include "platform/ViewNavigator.h"
#include "ui/utils/UIManager.h"
#include "views/DownloadsView.h"

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace varelta;

namespace {

constexpr int ENTRIES = 240;

// A phone-sized frame that shows the navigator's screens, with the queue handed to them.
struct Stage {
    ViewNavigator nav;
    QWidget frame;
    explicit Stage(DownloadQueue* queue) {
        frame.resize(480, 800);
        QObject::connect(&nav, &ViewNavigator::viewCreated, &frame, [this, queue](View* v) {
            v->setParent(&frame);
            v->setGeometry(frame.rect());
            v->show();
            DownloadsView::giveQueue(v, queue);
        });
        frame.show();
        nav.pushView([] { return new View; });
    }
};

// The shipped catalogue in a folder of its own; the first 240 sermons, in catalogue order.
std::vector<std::string> sermons() {
    static QTemporaryDir dir;
    static std::vector<std::string> uids = [] {
        ADM::Setup setup;
        setup.workingFile = dir.filePath("com.orbekin.vr/com.orbekin.vr.db");
        ADM::instance(setup);
        std::vector<std::string> out;
        const data::DataResult rows =
            ADM::DMan().executeSQL("SELECT uid FROM empThree WHERE type = 'S' AND hasFile <> 'TRUE' ORDER BY "
                                   "CAST(seq AS INTEGER), part "
                                   "LIMIT 240");
        for (const auto& row : rows.sqlResult->rows)
            out.push_back(row->get("uid").toString());
        return out;
    }();
    return uids;
}

void openAndPaint(benchmark::State& state, Stage& stage, DownloadsView::Page page) {
    std::size_t rows = 0;
    for (auto _ : state) {
        stage.nav.pushView([] { return new DownloadsView; }, {}, {}, Transition::None);
        auto* view = qobject_cast<DownloadsView*>(stage.nav.activeView());
        view->showPage(page);
        rows = view->rows().size();
        QPixmap first = stage.frame.grab();
        benchmark::DoNotOptimize(first);
        state.PauseTiming();
        stage.nav.pop(Transition::None);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void OpenDownloadsPageWith240Entries(benchmark::State& state) {
    const std::vector<std::string> uids = sermons();
    // Too little room: the queue holds its items and starts none.
    FileSystem::setSpaceProbe([](const QString&) {
        return FileSystem::Space{qint64(1) << 34, qint64(10) << 20};
    });
    DownloadQueue queue;
    queue.enqueue(uids);
    Stage stage(&queue);
    openAndPaint(state, stage, DownloadsView::Page::Queue);
    queue.cancelAll();
    FileSystem::setSpaceProbe({});
}
BENCHMARK(OpenDownloadsPageWith240Entries)->Unit(benchmark::kMillisecond);

void OpenStoragePageWith240Recordings(benchmark::State& state) {
    const std::vector<std::string> uids = sermons();
    ADM& adm = ADM::instance();
    const QByteArray bytes(20000, 'r');
    for (const std::string& uid : uids) {
        adm.restartRecording(uid, bytes.size(), "");
        adm.appendRecording(uid, data::Blob::copyOf(bytes.constData(), std::size_t(bytes.size())));
    }
    DownloadQueue queue;
    Stage stage(&queue);
    openAndPaint(state, stage, DownloadsView::Page::Storage);
    adm.removeRecordings(uids);
    adm.vacuum().wait(60000);
}
BENCHMARK(OpenStoragePageWith240Recordings)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UIManager::applyTheme();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ADM::releaseInstance();
    return 0;
}
