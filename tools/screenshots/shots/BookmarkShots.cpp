// Bookmarks: the play screen just after one was added (its confirmation and the item's list), the
// note being typed, the span of a clip being chosen, and the Bookmarks screen over a few items.
#include "Shots.h"

#include "components/MediaButton.h"
#include "data/Constraints.h"
#include "dataobj/ADM.h"
#include "platform/ViewNavigator.h"
#include "platform/audio/ManualClock.h"
#include "views/BookmarkActions.h"
#include "views/BookmarkPanel.h"
#include "views/BookmarksView.h"
#include "views/PlayBar.h"
#include "views/PlaySermonView.h"
#include "views/Varelta.h"

using namespace varelta;

namespace {

std::shared_ptr<EmpThree> sermon(int seq) {
    std::shared_ptr<EmpThree> found;
    data::Responder r;
    r.result = [&](const data::Value& list, const data::Value&) {
        if (list.is(data::Value::Kind::List) && !list.asList().empty())
            found = std::dynamic_pointer_cast<EmpThree>(list.asList().front().asEntity());
    };
    auto query = ADM::DMan().getCriteriaQuery(EmpThree::entityClass());
    query.setConstraint(
        std::make_shared<data::AndConstraint>(std::make_shared<data::EqConstraint>("type", data::Value("S")),
                                              std::make_shared<data::EqConstraint>("seq", data::Value(seq))));
    query.execute(&r);
    return found;
}

// The first sermon playing, with two bookmarks added on the way.
PlaySermonView* marked(shots::Context& ctx) {
    // Made before the screen, so its sound runs on the manual clock also when this shot runs alone.
    shots::clock();
    const auto item = sermon(1);
    if (!item)
        return nullptr;
    ctx.window->navigator()->push<PlaySermonView>(data::Value(data::EntityPtr(item)), {}, Transition::None);
    shots::settle(100);
    auto* view = qobject_cast<PlaySermonView*>(ctx.window->navigator()->activeView());
    if (!view || !view->playBar()->isEnabled())
        return nullptr;
    view->butPlay()->click();
    shots::clock().advance(3100);
    view->bookmarkPanel()->addHere();
    shots::clock().advance(4000);
    if (!view->bookmarkPanel()->addHere())
        return nullptr;
    shots::settle(100);
    return view;
}

std::int64_t newest() {
    const auto all = ADM::instance().bookmarks(BookmarkStore::Order::Newest);
    return all.empty() ? 0 : all.front().id;
}

} // namespace

VARELTA_SHOT("play-bookmark-added") {
    return marked(ctx) ? ctx.window : nullptr;
}

VARELTA_SHOT("play-bookmark-note") {
    PlaySermonView* view = marked(ctx);
    if (!view || !view->bookmarkPanel()->actions()->editNote(newest()))
        return nullptr;
    shots::settle(100);
    return ctx.window;
}

VARELTA_SHOT("play-bookmark-clip") {
    PlaySermonView* view = marked(ctx);
    if (!view || !view->bookmarkPanel()->actions()->chooseClip(newest()))
        return nullptr;
    shots::settle(100);
    return ctx.window;
}

VARELTA_SHOT("bookmarks") {
    int n = 0;
    for (int seq = 1; seq <= 3; ++seq) {
        const auto item = sermon(seq);
        if (!item)
            continue;
        for (int k = 0; k < 3; ++k) {
            BookmarkStore::Bookmark b;
            b.uid = item->uid();
            b.rate = 22050;
            b.sample = 22050LL * (95 * k + 12 * seq);
            b.note = k == 1 ? std::string() : "The passage about the harbour, number " + std::to_string(++n);
            b.created = 1767225600000LL + n * 60000;
            ADM::instance().addBookmark(b);
        }
    }
    ctx.window->navigator()->push<BookmarksView>({}, {}, Transition::None);
    shots::settle(100);
    return ctx.window;
}
