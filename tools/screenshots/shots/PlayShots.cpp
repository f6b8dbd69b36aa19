// The play screen: the download panel, a download at 40 %, and a stored recording playing and
// paused. Sound runs on a manual clock, so nothing needs an audio device; the download goes to a
// loopback port of the shot's own that never answers.
#include "Shots.h"

#include "components/MediaButton.h"
#include "data/Constraints.h"
#include "dataobj/ADM.h"
#include "platform/ViewNavigator.h"
#include "platform/audio/ManualClock.h"
#include "ui/components/ButtonEx.h"
#include "listening/Downloader.h"
#include "views/PlayBar.h"
#include "views/PlaySermonView.h"
#include "views/Varelta.h"

#include <QHostAddress>
#include <QTcpServer>

using namespace varelta;

namespace {

// The first sermon (the shipped sample's) or the second (not downloaded).
std::shared_ptr<EmpThree> sermon(int seq) {
    std::shared_ptr<EmpThree> found;
    data::Responder r;
    r.result = [&](const data::Value& list, const data::Value&) {
        if (list.is(data::Value::Kind::List) && !list.asList().empty())
            found = std::dynamic_pointer_cast<EmpThree>(list.asList().front().asEntity());
    };
    auto query = ADM::DMan().getCriteriaQuery(EmpThree::entityClass());
    query.setConstraint(std::make_shared<data::AndConstraint>(
        std::make_shared<data::EqConstraint>("type", data::Value("S")),
        std::make_shared<data::EqConstraint>("seq", data::Value(seq))));
    query.execute(&r);
    return found;
}

PlaySermonView* open(shots::Context& ctx, const std::shared_ptr<EmpThree>& item) {
    if (!item)
        return nullptr;
    ctx.window->navigator()->push<PlaySermonView>(data::Value(data::EntityPtr(item)), {}, Transition::None);
    shots::settle(100);
    return qobject_cast<PlaySermonView*>(ctx.window->navigator()->activeView());
}

// The second sermon, not downloaded, with its host (and reachability probe) on a loopback port
// that accepts and never answers.
PlaySermonView* downloadPanel(shots::Context& ctx) {
    static QTcpServer silent;
    if (!silent.isListening() && !silent.listen(QHostAddress::LocalHost, 0))
        return nullptr;
    const QString host = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
    ADM::instance().setParamValue(ADM::DOWNLOAD_HOST, host.toStdString());
    ADM::instance().setParamValue(ADM::PROBE_ADDRESS, host.toStdString());
    return open(ctx, sermon(2));
}

PlaySermonView* playing(shots::Context& ctx, int ms) {
    shots::clock();
    PlaySermonView* view = open(ctx, sermon(1));
    if (!view)
        return nullptr;
    view->butPlay()->click();
    shots::clock().advance(ms);
    view->playBar()->frame();
    return view;
}

} // namespace

VARELTA_SHOT("play-download") {
    return downloadPanel(ctx) ? ctx.window : nullptr;
}

VARELTA_SHOT("play-downloading") {
    PlaySermonView* view = downloadPanel(ctx);
    if (!view || !view->downloader())
        return nullptr;
    view->butDownload()->click();
    emit view->downloader()->downloadProgress(40);
    shots::settle(400);
    return ctx.window;
}

VARELTA_SHOT("play-playing") {
    return playing(ctx, 4200) ? ctx.window : nullptr;
}

VARELTA_SHOT("play-paused") {
    PlaySermonView* view = playing(ctx, 2600);
    if (!view)
        return nullptr;
    view->butPause()->click();
    return ctx.window;
}
