// The catalogue list screen over the shipped catalogue: (a) opening the Sayings list (420 items) and
// painting its first screen, beside the bare criteria query for the same rows; (b) one search
// keystroke over all 807 items, from the changed text to the repainted list.

#include "components/ListUI.h"
#include "data/Constraints.h"
#include "dataobj/ADM.h"
#include "platform/ViewNavigator.h"
#include "ui/utils/UIManager.h"
#include "views/SermonsView.h"

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

using namespace varelta;

namespace {

// A phone-sized frame that shows the navigator's screens.
struct Stage {
    ViewNavigator nav;
    QWidget frame;
    Stage() {
        frame.resize(480, 800);
        QObject::connect(&nav, &ViewNavigator::viewCreated, &frame, [this](View* v) {
            v->setParent(&frame);
            v->setGeometry(frame.rect());
            v->show();
        });
        frame.show();
        nav.pushView([] { return new View; });
    }
};

// The database's folder, made with the database by the first benchmark; main removes it.
std::unique_ptr<QTemporaryDir>& dataDirSlot() {
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

QTemporaryDir* dataDir() {
    if (!dataDirSlot()) {
        dataDirSlot() = std::make_unique<QTemporaryDir>();
        ADM::Setup setup;
        setup.workingFile = dataDirSlot()->filePath("com.orbekin.vr/com.orbekin.vr.db");
        ADM::instance(setup);
    }
    return dataDirSlot().get();
}

void OpenSayingsAndPaintFirstScreen(benchmark::State& state) {
    dataDir();
    Stage stage;
    std::size_t rows = 0;
    for (auto _ : state) {
        stage.nav.pushView([] { return new SermonsView; }, {}, data::Value("Y"), Transition::None);
        auto* view = qobject_cast<SermonsView*>(stage.nav.activeView());
        rows = view->items().size();
        QPixmap first = stage.frame.grab();
        benchmark::DoNotOptimize(first);
        // Leaving the screen is not part of opening it; the popped screen is deleted later.
        state.PauseTiming();
        stage.nav.pop(Transition::None);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(OpenSayingsAndPaintFirstScreen)->Unit(benchmark::kMillisecond);

void BareSayingsQuery(benchmark::State& state) {
    dataDir();
    std::size_t rows = 0;
    data::Responder r;
    r.result = [&rows](const data::Value& list, const data::Value&) { rows = list.asList().size(); };
    for (auto _ : state) {
        data::CriteriaQuery query = ADM::DMan().getCriteriaQuery(EmpThree::entityClass());
        query.setConstraint(std::make_shared<data::EqConstraint>("type", data::Value("Y")));
        query.addSortField({.name = "seq", .caseInsensitive = true, .numeric = true});
        query.execute(&r);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BareSayingsQuery)->Unit(benchmark::kMillisecond);

void SearchKeystrokeOverWholeCatalogue(benchmark::State& state) {
    dataDir();
    Stage stage;
    stage.nav.pushView(
        [] {
            auto* list = new SermonsView;
            return list;
        },
        {}, {}, Transition::None);
    auto* view = qobject_cast<SermonsView*>(stage.nav.activeView());
    std::size_t before = view->items().size();
    // Typing "2" after "1", then taking it back: each step is one keystroke and one query.
    bool longer = false;
    std::size_t rows = 0;
    for (auto _ : state) {
        longer = !longer;
        view->searchTxt()->setText(longer ? QStringLiteral("12") : QStringLiteral("1"));
        view->getList();
        rows = view->items().size();
        QPixmap painted = view->itemListUI()->viewport()->grab();
        benchmark::DoNotOptimize(painted);
    }
    state.counters["all"] = static_cast<double>(before);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(SearchKeystrokeOverWholeCatalogue)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The application's palette, style sheet and fonts, so rows are painted as the user sees them.
    UIManager::applyTheme();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ADM::releaseInstance();
    dataDirSlot().reset();
    return 0;
}
