// The catalogue lists of each kind, a search with results and one with none, and the press-and-hold
// menu on the playlists list.
#include "Shots.h"

#include "components/ListUI.h"
#include "dataobj/ADM.h"
#include "platform/ViewNavigator.h"
#include "ui/components/ItemList.h"
#include "views/PlayHeadView.h"
#include "views/SermonsView.h"
#include "views/Varelta.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>

using namespace varelta;

namespace {

// Pushes a SermonsView with the kind letter as its data and no transition, settles, then hands
// back whatever view is active. The cast gives null if that is not a SermonsView, and the callers
// turn this into a null shot.
SermonsView* openKind(Varelta* window, const char* type) {
    window->navigator()->pushView([] { return new SermonsView; }, {}, data::Value(type), Transition::None);
    shots::settle(100);
    return qobject_cast<SermonsView*>(window->navigator()->activeView());
}

// Types the text as a user does and lets the search run.
QWidget* searched(shots::Context& ctx, const char* type, const QString& text) {
    SermonsView* view = openKind(ctx.window, type);
    if (!view)
        return nullptr;
    view->searchTxt()->setFocus();
    view->searchTxt()->setText(text);
    shots::settle(400);
    return ctx.window;
}

} // namespace

VARELTA_SHOT("list-sermons") {
    return openKind(ctx.window, "S") ? ctx.window : nullptr;
}

VARELTA_SHOT("list-letters") {
    return openKind(ctx.window, "L") ? ctx.window : nullptr;
}

VARELTA_SHOT("list-sayings") {
    return openKind(ctx.window, "Y") ? ctx.window : nullptr;
}

VARELTA_SHOT("list-search-results") {
    return searched(ctx, "S", QStringLiteral("12"));
}

VARELTA_SHOT("list-search-none") {
    return searched(ctx, "L", QStringLiteral("harbour"));
}

VARELTA_SHOT("list-press-and-hold-menu") {
    // The playlists screen, its second playlist held.
    for (const char* name : {"Evening", "Journey", "Morning"}) {
        // A new object for each name, so three separate playlists are stored before the view is
        // pushed.
        auto list = std::make_shared<PlayHead>();
        list->setName(name);
        data::Responder r;
        ADM::DMan().insert(list, &r);
    }
    ctx.window->navigator()->push<PlayHeadView>({}, {}, Transition::None);
    shots::settle(100);
    auto* view = qobject_cast<ListUI*>(ctx.window->navigator()->activeView());
    // The press lands on row 1, so at least two items must have arrived; with fewer, the shot
    // gives up with null.
    if (!view || view->items().size() < 2)
        return nullptr;
    ItemList* list = view->itemListUI();
    // Rows count from 0, so index 1 is the second playlist. visualRect answers in viewport
    // coordinates, which is why the event is built for the viewport and sent there, not to the
    // list itself.
    const QPoint at = list->visualRect(list->model()->index(1, 0)).center();
    QContextMenuEvent press(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    // sendEvent delivers before it returns, so the event can live on the stack.
    QApplication::sendEvent(list->viewport(), &press);
    shots::settle(100);
    return ctx.window;
}
