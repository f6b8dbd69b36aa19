// The home menu (fresh, and with both resume entries), the Welcome screen and the Settings screen.
#include "Shots.h"

#include "components/BusyBox.h"
#include "data/Constraints.h"
#include "dataobj/ADM.h"
#include "platform/ViewNavigator.h"
#include "views/ConfigView.h"
#include "views/Varelta.h"
#include "views/VareltaHomeView.h"
#include "views/WelcomeView.h"

#include <QScrollArea>
#include <QScrollBar>

using namespace varelta;

namespace {

// The home screen is rebuilt from the settings whenever it is uncovered.
void rebuildHome(Varelta* window) {
    // The Welcome screen serves only as a cover here: popping it again uncovers the home screen,
    // which triggers the rebuild.
    window->navigator()->push<WelcomeView>({}, {}, Transition::None);
    window->navigator()->pop(Transition::None);
}

// Runs insert or update, chosen by the member pointer, and tells whether the result callback was
// called. Both the flag and the responder are locals, so this relies on the answer arriving before
// the call returns.
bool write(void (data::DataManager::*op)(const data::EntityPtr&, const data::Responder*),
           const data::EntityPtr& entity) {
    bool ok = false;
    data::Responder r;
    r.result = [&ok](const data::Value&, const data::Value&) { ok = true; };
    (ADM::DMan().*op)(entity, &r);
    return ok;
}

} // namespace

// Needs no steps of its own: run() has already started the window on its first screen.
VARELTA_SHOT("home-menu") {
    return ctx.window;
}

VARELTA_SHOT("home-menu-resume") {
    ADM& adm = ADM::instance();
    // A saying and a sermon whose recordings are stored, the sermon also in a playlist.
    std::shared_ptr<EmpThree> saying, sermon;
    // One responder serves both queries; the token that comes back with each result tells the
    // callback which variable to fill.
    data::Responder r;
    r.result = [&](const data::Value& list, const data::Value& token) {
        if (list.is(data::Value::Kind::List) && !list.asList().empty())
            (token.toString() == "Y" ? saying : sermon) =
                std::dynamic_pointer_cast<EmpThree>(list.asList().front().asEntity());
    };
    // Sorting by seq with a limit of one picks the lowest-numbered item of each type. The token
    // must be set before execute(): "Y" fills saying, "S" fills sermon.
    for (const char* type : {"Y", "S"}) {
        r.token = type;
        auto query = ADM::DMan().getCriteriaQuery(EmpThree::entityClass());
        query.setConstraint(std::make_shared<data::EqConstraint>("type", data::Value(type)));
        query.addSortField({"seq"});
        query.setMaxResults(1);
        query.execute(&r);
    }
    if (!saying || !sermon)
        return nullptr;
    for (const auto& item : {saying, sermon}) {
        // Only the flag is stored; no recording bytes are written for this picture.
        item->setHasFile(true);
        if (!write(&data::DataManager::update, item))
            return nullptr;
    }
    auto playlist = std::make_shared<PlayHead>();
    playlist->setName("Evening readings");
    auto entry = std::make_shared<PlayItem>();
    entry->setPlayHead(playlist);
    entry->setEmpThree(sermon);
    entry->setSeq(1);
    // The playlist goes in first because the entry refers to it; if that insert fails, the entry
    // isn't tried.
    if (!write(&data::DataManager::insert, playlist) || !write(&data::DataManager::insert, entry))
        return nullptr;
    // The saying is remembered by its own uid, the sermon by the uid of its playlist entry, which
    // gives the two resume entries. Both must be set before rebuildHome, as the screen reads them
    // while it is rebuilt.
    adm.setParamValue(ADM::LAST_PLAYED_EMPTHREE_UID, saying->uid());
    adm.setParamValue(ADM::LAST_PLAYED_PLAYITEM_UID, entry->uid());
    rebuildHome(ctx.window);
    return ctx.window;
}

VARELTA_SHOT("welcome") {
    ctx.window->navigator()->push<WelcomeView>({}, {}, Transition::None);
    return ctx.window;
}

VARELTA_SHOT("welcome-end") {
    ctx.window->navigator()->push<WelcomeView>({}, {}, Transition::None);
    // The scroll bar's maximum depends on the layout, so the event loop has to run before the view
    // can be moved to its end.
    shots::settle(50);
    if (auto* view = qobject_cast<WelcomeView*>(ctx.window->navigator()->activeView()))
        view->scroller()->verticalScrollBar()->setValue(view->scroller()->verticalScrollBar()->maximum());
    return ctx.window;
}

VARELTA_SHOT("settings") {
    ctx.window->openSettings();
    return ctx.window;
}

VARELTA_SHOT("settings-on") {
    ctx.window->openSettings();
    shots::settle(50);
    if (auto* view = qobject_cast<ConfigView*>(ctx.window->navigator()->activeView()))
        view->cbContPlay()->setChecked(true);
    return ctx.window;
}

VARELTA_SHOT("home-menu-busy") {
    // What shows for the moment between a tap and the next screen.
    if (auto* home = qobject_cast<VareltaHomeView*>(ctx.window->navigator()->activeView())) {
        // raise() puts the box above its sibling widgets, which could otherwise cover it.
        home->busyBox()->show();
        home->busyBox()->raise();
    }
    return ctx.window;
}
