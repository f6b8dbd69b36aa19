// The playlist items screen on a playlist of 1 000 entries: opening it up to its first painted frame,
// one move up (the exchange of two places and the query that shows it), and scrolling it a page at a
// time. All run the real screen in the application's window on the offscreen platform against a
// database file in a temporary folder.

#include "dataobj/ADM.h"
#include "platform/FileSystem.h"
#include "platform/ViewNavigator.h"
#include "ui/components/ItemList.h"
#include "ui/utils/UIManager.h"
#include "views/PlayItemsView.h"
#include "views/Varelta.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace varelta;

namespace {

constexpr int ENTRIES = 1000;

// A database with 1 500 catalogue items of the three kinds and one playlist holding the first 1 000.
struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<PlayHead> playlist;
    std::unique_ptr<Varelta> window;

    Fixture() {
        ADM::Setup setup;
        setup.shippedFile = dir.filePath("none.db");
        setup.workingFile = dir.filePath("com.orbekin.vr/com.orbekin.vr.db");
        ADM::instance(setup);
        playlist = std::make_shared<PlayHead>();
        playlist->setName("Long");
        playlist->setDescription("A thousand entries");
        data::Responder r;
        ADM::DMan().insert(playlist, &r);
        auto& dm = ADM::DMan();
        dm.executeSQL("BEGIN IMMEDIATE");
        const char* kinds[] = {"S", "L", "Y"};
        for (int i = 0; i < 1500; ++i) {
            const std::string uid = "ITEM-" + std::to_string(i);
            dm.executeSQL(
                "INSERT INTO empThree (uid, version, type, seq, part, name, title, download, hasFile) "
                "VALUES (:uid, 1, :type, :seq, 1, :name, :title, :dl, :has)",
                std::vector<std::string>{":uid", ":type", ":seq", ":name", ":title", ":dl", ":has"},
                {uid, kinds[i % 3], i / 3 + 1, "Name of item " + std::to_string(i),
                 "A somewhat longer title line of item " + std::to_string(i), uid, i % 2 ? "TRUE" : "FALSE"});
            if (i < ENTRIES)
                dm.executeSQL("INSERT INTO playItem (uid, version, playHead_uid, empThree_uid, seq) "
                              "VALUES (:uid, 1, :head, :item, :seq)",
                              std::vector<std::string>{":uid", ":head", ":item", ":seq"},
                              {"ENTRY-" + std::to_string(i), playlist->uid(), uid, i + 1});
        }
        dm.executeSQL("COMMIT");

        // The window on its home screen, as the user sees it before tapping the playlist.
        FileSystem::setDocumentsFolder(dir.path());
        window = std::make_unique<Varelta>();
        window->resize(480, 800);
        window->show();
        window->start();
        QCoreApplication::processEvents();
    }
    ~Fixture() {
        window.reset();
        ADM::releaseInstance();
    }

    ViewNavigator& nav() { return *window->navigator(); }

    // Pushed, laid out (the posted layout requests and the list's delayed item layout) and painted.
    PlayItemsView* open() {
        nav().push<PlayItemsView>(data::Value(data::EntityPtr(playlist)), data::Value("VIEW"),
                                  Transition::None);
        auto* view = qobject_cast<PlayItemsView*>(nav().activeView());
        QCoreApplication::processEvents();
        window->repaint();
        // PLAYLIST_BENCH_SHOT=file.png keeps a picture of the painted frame, to see what was measured.
        if (qEnvironmentVariableIsSet("PLAYLIST_BENCH_SHOT"))
            window->grab().save(qEnvironmentVariable("PLAYLIST_BENCH_SHOT"));
        return view;
    }
};

// Made by the first benchmark that needs it; main closes it while the application is still there
// (a window that outlived it crashed the run on its way out).
std::unique_ptr<Fixture>& fixtureSlot() {
    static std::unique_ptr<Fixture> f;
    return f;
}

Fixture& fixture() {
    if (!fixtureSlot())
        fixtureSlot() = std::make_unique<Fixture>();
    return *fixtureSlot();
}

void BM_OpenPlaylistToFirstPaint(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        PlayItemsView* view = f.open();
        if (!view || view->items().size() != ENTRIES) {
            state.SkipWithError("the playlist did not open with all its entries");
            break;
        }
        state.PauseTiming();
        f.nav().pop(Transition::None);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenPlaylistToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_MoveUpOnce(benchmark::State& state) {
    Fixture& f = fixture();
    PlayItemsView* view = f.open();
    if (!view) {
        state.SkipWithError("no screen");
        return;
    }
    const int index = ENTRIES / 2;
    for (auto _ : state) {
        LongPressMenuEvent event;
        event.id = PlayItemsView::UP;
        event.selectedIndex = index;
        event.selectedItem = view->items()[index];
        view->longPressMenuItemSelected(event);
    }
    if (view->items().size() != ENTRIES)
        state.SkipWithError("entries lost");
    f.nav().pop(Transition::None);
}
BENCHMARK(BM_MoveUpOnce)->Unit(benchmark::kMillisecond);

void BM_ScrollOnePage(benchmark::State& state) {
    Fixture& f = fixture();
    PlayItemsView* view = f.open();
    if (!view) {
        state.SkipWithError("no screen");
        return;
    }
    QScrollBar* bar = view->itemListUI()->verticalScrollBar();
    const int page = view->itemListUI()->viewport()->height();
    for (auto _ : state) {
        // Down the list a page at a time, back to the top at its end; each page painted.
        bar->setValue(bar->value() + page > bar->maximum() ? 0 : bar->value() + page);
        f.window->repaint();
    }
    f.nav().pop(Transition::None);
}
BENCHMARK(BM_ScrollOnePage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The styles decide the fonts the rows are laid out with.
    UIManager::applyTheme();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixtureSlot().reset();
    return 0;
}
