// A position save as the play bar makes it when it pauses or leaves (the detail row's position
// written through ADM::DMan().update), for an item with a large recording stored beside it and for
// one without, interleaved in the same run on the same database file. The recording lives in rows
// of its own, so the save should cost the same whether or not one is stored: the target is the
// median within 1.5 x of the item without one. Each save is a committed write of its own.
//
//   PositionSaveBench [--megabytes M] [--saves N]   (default 200 MB, 300 saves each)

#include "BenchSupport.h"
#include "dataobj/ADM.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace varelta;

namespace {

struct Figures {
    double median, p95, max;
};

Figures summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back()};
}

// Milliseconds of one save of the position; negative when it was not written.
double save(const std::shared_ptr<EmpDetail>& detail, double position) {
    detail->setPosition(position);
    bool ok = false;
    data::Responder r;
    r.result = [&](const data::Value&, const data::Value&) { ok = true; };
    QElapsedTimer t;
    t.start();
    ADM::DMan().update(detail, &r);
    const double ms = t.nsecsElapsed() / 1e6;
    return ok ? ms : -1;
}

} // namespace

int main(int argc, char** argv) {
    bench::printLineByLine();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int megabytes = 200, saves = 300;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--megabytes"))
            megabytes = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--saves"))
            saves = std::atoi(argv[++i]);
    }

    QTemporaryDir dir;
    bench::openDatabase(dir.path());
    const std::shared_ptr<EmpThree> with = bench::addItem("With a recording", 1);
    const std::shared_ptr<EmpThree> without = bench::addItem("Without one", 2);
    QByteArray recording(qsizetype(megabytes) << 20, '\0');
    for (qsizetype i = 0; i < recording.size(); ++i)
        recording[i] = static_cast<char>((i * 131) >> 7);
    bench::storeRecording(with, recording);
    recording = QByteArray();
    std::printf("recording stored: %.1f MB in %lld pieces\n", ADM::instance().recordingState(with->uid()).stored / 1048576.0,
                static_cast<long long>(ADM::instance().recordingState(with->uid()).stored / RecordingStore::PIECE_BYTES));

    // The detail rows as the play screen holds them.
    const std::shared_ptr<EmpDetail> a = ADM::instance().getEmpDetail(with->uid());
    const std::shared_ptr<EmpDetail> b = ADM::instance().getEmpDetail(without->uid());
    if (!a || !b) {
        std::fprintf(stderr, "the detail rows cannot be read\n");
        return 1;
    }
    std::vector<double> withMs, withoutMs;
    for (int i = 0; i < saves + 5; ++i) {
        const double position = 1000.0 * (i + 1);
        const double x = save(a, position), y = save(b, position);
        if (x < 0 || y < 0) {
            std::fprintf(stderr, "a position save failed\n");
            return 1;
        }
        if (i >= 5) { // the first few warm the file cache
            withMs.push_back(x);
            withoutMs.push_back(y);
        }
    }
    // The saves reached the file: a fresh read finds the last position.
    if (ADM::instance().getEmpDetail(with->uid())->position() != 1000.0 * (saves + 5)) {
        std::fprintf(stderr, "the saved position is not in the file\n");
        return 1;
    }
    const Figures w = summarise(withMs), o = summarise(withoutMs);
    std::printf("position save, %d each:\n", saves);
    std::printf("  beside a %d MB recording: median %.3f ms, p95 %.3f ms, max %.3f ms\n", megabytes, w.median, w.p95, w.max);
    std::printf("  without a recording:     median %.3f ms, p95 %.3f ms, max %.3f ms\n", o.median, o.p95, o.max);
    const double ratio = w.median / o.median;
    std::printf("  with / without (median): %.2f x (target <= 1.5: %s)\n", ratio, ratio <= 1.5 ? "met" : "MISSED");
    ADM::releaseInstance();
    return 0;
}
