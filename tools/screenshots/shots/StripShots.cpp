// "Keep playing after leaving the play screen" on: the now-playing strip below the home menu and
// below each list screen, a stored recording sounding behind them.
#include "Shots.h"

#include "components/ListUI.h"
#include "components/MediaButton.h"
#include "data/Constraints.h"
#include "dataobj/ADM.h"
#include "listening/ListeningSession.h"
#include "listening/Playback.h"
#include "platform/ViewNavigator.h"
#include "platform/audio/ManualClock.h"
#include "views/NowPlayingStrip.h"
#include "views/PlayBar.h"
#include "views/PlayHeadView.h"
#include "views/PlaySermonView.h"
#include "views/SermonsView.h"
#include "views/Varelta.h"

#include <algorithm>
#include <functional>

using namespace varelta;

namespace {

// The first sermon: the shipped sample's recording.
std::shared_ptr<EmpThree> firstSermon() {
    std::shared_ptr<EmpThree> found;
    data::Responder r;
    r.result = [&](const data::Value& list, const data::Value&) {
        if (list.is(data::Value::Kind::List) && !list.asList().empty())
            found = std::dynamic_pointer_cast<EmpThree>(list.asList().front().asEntity());
    };
    auto query = ADM::DMan().getCriteriaQuery(EmpThree::entityClass());
    query.setConstraint(std::make_shared<data::AndConstraint>(
        std::make_shared<data::EqConstraint>("type", data::Value("S")),
        std::make_shared<data::EqConstraint>("seq", data::Value(1))));
    query.execute(&r);
    return found;
}

// Over the screen `below` (none: the home menu), the first sermon played halfway (at most 83 s) and
// left with Back.
QWidget* stripOver(shots::Context& ctx, const std::function<void(ViewNavigator*)>& below,
                   const std::string& name = {}) {
    ManualClock& clock = shots::clock();
    ADM::instance().setParamValue(ListeningSession::KEEP_PLAYING, "TRUE", "STRING");
    ViewNavigator* nav = ctx.window->navigator();
    if (below) {
        below(nav);
        shots::settle(100);
    }
    // The screen below is made again when the play screen goes: the same kind comes back.
    const QMetaObject* under = nav->activeView()->metaObject();
    const std::shared_ptr<EmpThree> item = firstSermon();
    if (!item)
        return nullptr;
    if (!name.empty())
        item->setName(name);
    nav->push<PlaySermonView>(data::Value(data::EntityPtr(item)), {}, Transition::None);
    shots::settle(100);
    auto* play = qobject_cast<PlaySermonView*>(nav->activeView());
    if (!play || !play->playBar()->isEnabled())
        return nullptr;
    play->butPlay()->click();
    clock.advance(static_cast<int>(std::min(83000.0, ctx.window->session()->playback()->length() / 2)));
    play->leave(PlaySermonView::LeaveTo::Previous);
    shots::settle(PlaySermonView::LEAVE_DELAY_MS + 300);
    if (!nav->activeView() || nav->activeView()->metaObject() != under || !ctx.window->strip()->isVisible())
        return nullptr;
    ctx.window->strip()->refresh();
    shots::settle(100);
    return ctx.window;
}

void kind(ViewNavigator* nav, const char* type) {
    nav->pushView([] { return new SermonsView; }, {}, data::Value(type), Transition::None);
}

} // namespace

VARELTA_SHOT("strip-home") {
    return stripOver(ctx, {});
}

VARELTA_SHOT("strip-list-sermons") {
    return stripOver(ctx, [](ViewNavigator* nav) { kind(nav, "S"); });
}

VARELTA_SHOT("strip-list-letters") {
    return stripOver(ctx, [](ViewNavigator* nav) { kind(nav, "L"); });
}

VARELTA_SHOT("strip-list-sayings") {
    return stripOver(ctx, [](ViewNavigator* nav) { kind(nav, "Y"); });
}

VARELTA_SHOT("strip-list-playlists") {
    return stripOver(ctx, [](ViewNavigator* nav) { nav->push<PlayHeadView>({}, {}, Transition::None); });
}

VARELTA_SHOT("strip-long-name") {
    // A name longer than the strip is wide.
    return stripOver(ctx, [](ViewNavigator* nav) { kind(nav, "S"); },
                     "Sermon 1 \u2014 on the harbour wall at evening, with the lanterns lit one by one along the quay");
}
