// The play screen's listening comfort: the speed control at 1.5x, the skip buttons and a sleep
// timer running down. Sound runs on the shots' manual clock.
#include "Shots.h"

#include "components/MediaButton.h"
#include "data/Constraints.h"
#include "dataobj/ADM.h"
#include "platform/ViewNavigator.h"
#include "platform/audio/ManualClock.h"
#include "ui/components/ButtonEx.h"
#include "views/PlayBar.h"
#include "views/PlaySermonView.h"
#include "listening/SleepTimer.h"
#include "views/Varelta.h"

using namespace varelta;

namespace {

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

} // namespace

VARELTA_SHOT("play-comfort") {
    ManualClock& clock = shots::clock();
    const std::shared_ptr<EmpThree> item = firstSermon();
    if (!item)
        return nullptr;
    ctx.window->navigator()->push<PlaySermonView>(data::Value(data::EntityPtr(item)), {}, Transition::None);
    shots::settle(100);
    auto* view = qobject_cast<PlaySermonView*>(ctx.window->navigator()->activeView());
    if (!view || !view->playBar()->isEnabled())
        return nullptr;
    view->setSpeed(1.5);
    // The choice is remembered; later shots start at the usual speed.
    ADM::instance().setParamValue(PlaySermonView::PLAYBACK_SPEED, "1.0");
    view->butSleep()->click(); // 15 minutes
    view->butPlay()->click();
    clock.advance(2000);
    view->sleepTimer()->elapse(3 * 60000 + 21000);
    view->playBar()->frame();
    shots::settle(100);
    return ctx.window;
}
