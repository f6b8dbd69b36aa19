// The background downloads: the Downloads screen with a running, waiting and failed item, its row
// menu, its Storage page and a removal question; the catalogue list with rows in every download
// state; and the "Download all" question. The recordings come from a loopback recording server of
// the shot's own, which holds every body part way, so a running download stays where it is.
#include "Shots.h"

#include "RecordingServer.h"
#include "data/Blob.h"
#include "data/Constraints.h"
#include "dataobj/ADM.h"
#include "listening/DownloadQueue.h"
#include "platform/ViewNavigator.h"
#include "ui/alert/AlertBox.h"
#include "ui/callout/CalloutMenuButton.h"
#include "ui/components/ItemList.h"
#include "ui/components/MenuList.h"
#include "views/DownloadAll.h"
#include "views/DownloadsView.h"
#include "views/SermonsView.h"
#include "views/Varelta.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>

using namespace varelta;

namespace {

// Serves the catalogue's recordings, each body stopping after `holdAfter` bytes; the server goes
// with the window.
bool serve(shots::Context& ctx, qint64 holdAfter) {
    try {
        auto* server = new recordings::RecordingServer(
            recordings::RecordingLibrary::fromCatalogue(
                QStringLiteral(VARELTA_SOURCE_DIR "/src/dataobj/catalogue.csv"),
                QStringLiteral(VARELTA_SOURCE_DIR "/src/dataobj/samples")),
            ctx.window);
        if (!server->listen())
            return false;
        server->setFaults({.stallAfter = holdAfter});
        ADM::instance().setParamValue(ADM::DOWNLOAD_HOST, server->address().toStdString());
        ADM::instance().setParamValue(ADM::PROBE_ADDRESS, server->address().toStdString());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The uids of the sermons numbered `first` to `last`, in order.
std::vector<std::string> sermons(int first, int last) {
    std::vector<std::string> out;
    for (int seq = first; seq <= last; ++seq) {
        const data::DataResult row =
            ADM::DMan().executeSQL("SELECT uid FROM empThree WHERE type = 'S' AND seq = :s AND part = 1",
                                   std::vector<std::string>{":s"}, {data::Value(seq)});
        if (row.found())
            out.push_back(row.resultObject()->get("uid").toString());
    }
    return out;
}

// The host no longer has this item's recording: its download ends with the host's answer.
void retire(const std::string& uid) {
    ADM::DMan().executeSQL("UPDATE empThree SET download = 'retired' WHERE uid = :u",
                           std::vector<std::string>{":u"}, {data::Value(uid)});
}

bool waitFor(const std::function<bool()>& done, int ms = 8000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        shots::settle(30);
    return done();
}

// Sermon 4 fails, sermon 2 runs (held part way), sermons 3, 5 and 6 wait.
bool fillQueue(shots::Context& ctx) {
    if (!serve(ctx, 900000))
        return false;
    const std::vector<std::string> uids = sermons(2, 6);
    if (uids.size() != 5)
        return false;
    DownloadQueue* queue = ctx.window->queue();
    retire(uids[2]);
    queue->enqueue({uids[2]});
    if (!waitFor([&] { return queue->status(uids[2]) == DownloadQueue::Status::Failed; }))
        return false;
    queue->enqueue({uids[0], uids[1], uids[3], uids[4]});
    return waitFor([&] { return queue->entry(uids[0]).stored >= 900000; });
}

// Recordings of a few sermons, whole, two of them heard to the end.
void storeSome() {
    ADM& adm = ADM::instance();
    const std::vector<std::string> uids = sermons(8, 12);
    const qint64 sizes[] = {14200000, 9800000, 27500000, 640000, 18100000};
    for (std::size_t i = 0; i < uids.size(); ++i) {
        adm.restartRecording(uids[i], sizes[i], "");
        const QByteArray bytes(int(sizes[i]), '\0');
        adm.appendRecording(uids[i], data::Blob::copyOf(bytes.constData(), std::size_t(bytes.size())));
        if (auto item = adm.getEmpThree(uids[i]))
            adm.completeRecording(item, {});
    }
    adm.setPlayedThrough(uids[0], true);
    adm.setPlayedThrough(uids[3], true);
}

DownloadsView* openDownloads(shots::Context& ctx) {
    ctx.window->navigator()->pushView([] { return new DownloadsView; }, {}, {}, Transition::None);
    shots::settle(100);
    return qobject_cast<DownloadsView*>(ctx.window->navigator()->activeView());
}

void holdRow(ItemList* list, int row) {
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    QContextMenuEvent press(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &press);
    shots::settle(100);
}

} // namespace

VARELTA_SHOT("downloads-queue") {
    if (!fillQueue(ctx))
        return nullptr;
    return openDownloads(ctx) ? ctx.window : nullptr;
}

VARELTA_SHOT("downloads-queue-empty") {
    return openDownloads(ctx) ? ctx.window : nullptr;
}

VARELTA_SHOT("downloads-row-menu") {
    if (!fillQueue(ctx))
        return nullptr;
    DownloadsView* view = openDownloads(ctx);
    if (!view || view->rows().size() < 5)
        return nullptr;
    holdRow(view->list(), 4); // the failed one
    return view->list()->isMenuOpen() ? ctx.window : nullptr;
}

VARELTA_SHOT("downloads-storage") {
    storeSome();
    DownloadsView* view = openDownloads(ctx);
    if (!view)
        return nullptr;
    view->showPage(DownloadsView::Page::Storage);
    return ctx.window;
}

VARELTA_SHOT("downloads-remove-all-question") {
    storeSome();
    DownloadsView* view = openDownloads(ctx);
    if (!view)
        return nullptr;
    view->showPage(DownloadsView::Page::Storage);
    view->removeAll();
    shots::settle(200);
    return view->alert() ? ctx.window : nullptr;
}

VARELTA_SHOT("list-download-states") {
    // Sermon 1 is stored, 2 downloads, 3, 5 and 6 wait, 4 failed, 7 on is only at the host.
    if (!fillQueue(ctx))
        return nullptr;
    ctx.window->navigator()->pushView([] { return new SermonsView; }, {}, data::Value("S"), Transition::None);
    shots::settle(100);
    return qobject_cast<SermonsView*>(ctx.window->navigator()->activeView()) ? ctx.window : nullptr;
}

VARELTA_SHOT("download-all-question") {
    if (!serve(ctx, 0))
        return nullptr;
    ctx.window->navigator()->pushView([] { return new SermonsView; }, {}, data::Value("S"), Transition::None);
    shots::settle(100);
    auto* view = qobject_cast<SermonsView*>(ctx.window->navigator()->activeView());
    if (!view)
        return nullptr;
    // A search: sermon 3 and the thirties, eleven listed.
    view->searchTxt()->setText(QStringLiteral("Sermon 3"));
    shots::settle(400);
    QPointer<DownloadAll> run = view->downloadAll();
    if (!waitFor([&] { return run && run->alert() && run->alert()->isOpen(); }))
        return nullptr;
    return ctx.window;
}
