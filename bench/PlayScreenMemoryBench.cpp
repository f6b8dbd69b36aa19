// Memory of the play screen's road from a finished download to playing: the received bytes are
// stored in the detail row, the item is marked, and the bar loads and plays them. Each stage should
// hold the recording once (the download's block, shared by the entity and the decoder); what SQLite
// needs to write the row comes on top while the write lasts. Sound runs on a manual clock. Linux
// only: peaks are the kernel's high-water mark (VmHWM), reset through /proc/self/clear_refs.
//
//   PlayScreenMemoryBench [megabytes]   (default 60)

#include "ProcStatus.h"
#include "RecordingLibrary.h"
#include "dataobj/ADM.h"
#include "platform/FileSystem.h"
#include "platform/ViewNavigator.h"
#include "platform/audio/ManualClock.h"
#include "platform/audio/SoundChannel.h"
#include "views/Downloader.h"
#include "views/PlayBar.h"
#include "views/PlaySermonView.h"

#include <QApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

using namespace varelta;

namespace {

using varelta::bench::resetPeak;
using varelta::bench::statusMB;

template <class Fn> void measure(const char* what, Fn step) {
    resetPeak();
    const double before = statusMB("VmRSS:");
    step();
    const double peak = statusMB("VmHWM:"), after = statusMB("VmRSS:");
    std::printf("%-36s before %7.1f MB, peak %7.1f MB (+%.1f), after %7.1f MB\n", what, before, peak,
                peak - before, after);
}

bool write(const data::EntityPtr& e) {
    bool ok = false;
    data::Responder r;
    r.result = [&](const data::Value&, const data::Value&) { ok = true; };
    ADM::DMan().insert(e, &r);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::stoll(argv[1]) : 60;
    QTemporaryDir dir;
    FileSystem::setDocumentsFolder(dir.path());
    ADM::Setup setup;
    setup.shippedFile = dir.filePath("none.db");
    setup.workingFile = dir.filePath("com.orbekin.vr/com.orbekin.vr.db");
    ADM::instance(setup);
    // Nothing is downloaded: the bytes are handed in below. The downloader's reachability probe
    // goes to a loopback port of ours that never answers.
    QTcpServer silent;
    if (!silent.listen(QHostAddress::LocalHost, 0))
        return 1;
    ADM::instance().setParamValue(ADM::DOWNLOAD_HOST,
                                  QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()).toStdString());

    auto item = std::make_shared<EmpThree>();
    item->setType("S");
    item->setSeq(1);
    item->setName("Sermon 1");
    item->setDownload("S-1-1");
    auto detail = std::make_shared<EmpDetail>();
    if (!write(item))
        return 1;
    detail->setEtId(item->uid());
    if (!write(detail))
        return 1;

    ManualClock clock;
    QByteArray received = recordings::RecordingLibrary::fromCatalogue(
                              VARELTA_SOURCE_DIR "/src/dataobj/catalogue.csv",
                              VARELTA_SOURCE_DIR "/src/dataobj/samples", megabytes << 20)
                              .find("S-1-1")
                              ->bytes();
    std::printf("recording: %.1f MB held by the download\n", received.size() / 1048576.0);

    ViewNavigator nav;
    nav.push<PlaySermonView>(data::Value(data::EntityPtr(item)));
    auto* view = qobject_cast<PlaySermonView*>(nav.activeView());
    measure("store, mark and load into the bar", [&] { emit view->downloader()->downloadComplete(received); });
    if (!view->playBar()->isEnabled())
        return 1;
    received.clear(); // the download lets go; the entity and the sound share the block
    measure("play 30 s", [&] {
        view->playClicked();
        for (int i = 0; i < 30; ++i)
            clock.advance(1000);
    });
    std::printf("position %.0f ms of %.0f ms\n", view->playBar()->channel()->position(), view->playBar()->length());
    return 0;
}
