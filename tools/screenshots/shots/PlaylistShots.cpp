// The playlist screens: the playlists, one playlist's entries with its banner, the lookup that adds to
// it, the editor form new and edited, and a spinner button open.
#include "Shots.h"

#include "admin/PlaylistAdmin.h"
#include "data/Constraints.h"
#include "dataobj/ADM.h"
#include "platform/ViewNavigator.h"
#include "ui/callout/CalloutNumericButton.h"
#include "ui/lookup/TextInputEx.h"
#include "views/PlayHeadView.h"
#include "views/PlayItemsView.h"
#include "views/Varelta.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace varelta;

namespace {

// Inserts the playlist and returns the same object, so a caller can link entries to it or open it
// in the editor.
std::shared_ptr<PlayHead> storedPlaylist(const std::string& name, const std::string& description) {
    auto list = std::make_shared<PlayHead>();
    list->setName(name);
    list->setDescription(description);
    data::Responder r;
    ADM::DMan().insert(list, &r);
    return list;
}

// The first catalogue items of each kind, in the shipped order.
std::vector<std::shared_ptr<EmpThree>> catalogueItems(int perKind) {
    // One responder serves all three queries and appends to the same vector, so the result runs S,
    // then L, then Y, with at most perKind of each. The vector is returned right after the last
    // query, which relies on execute having delivered its results by then.
    std::vector<std::shared_ptr<EmpThree>> out;
    data::Responder r;
    r.result = [&](const data::Value& list, const data::Value&) {
        if (list.is(data::Value::Kind::List))
            for (const auto& v : list.asList())
                out.push_back(std::dynamic_pointer_cast<EmpThree>(v.asEntity()));
    };
    for (const char* type : {"S", "L", "Y"}) {
        auto query = ADM::DMan().getCriteriaQuery(EmpThree::entityClass());
        query.setConstraint(std::make_shared<data::EqConstraint>("type", data::Value(type)));
        // With the sort on seq, the limit keeps the first items in that order, not an arbitrary
        // few.
        query.addSortField({"seq"});
        query.setMaxResults(perKind);
        query.execute(&r);
    }
    return out;
}

// "Morning" with a few entries of every kind, and two more playlists.
std::shared_ptr<PlayHead> morningPlaylist() {
    // Stored before the loop below, so the entries refer to a playlist that has already been
    // inserted.
    auto morning = storedPlaylist("Morning", "Daily");
    storedPlaylist("Evening", "Before sleep");
    storedPlaylist("Journey", "Long drives");
    // Numbering runs on across the kinds: with two of each found, the S items get 1 and 2, the L
    // items 3 and 4, the Y items 5 and 6.
    int seq = 1;
    for (const auto& item : catalogueItems(2)) {
        auto entry = std::make_shared<PlayItem>();
        entry->setPlayHead(morning);
        entry->setEmpThree(item);
        entry->setSeq(seq++);
        data::Responder r;
        ADM::DMan().insert(entry, &r);
    }
    return morning;
}

} // namespace

VARELTA_SHOT("playlists") {
    // Called for what it stores; the returned playlist is not needed, since the view is pushed
    // without data.
    morningPlaylist();
    ctx.window->navigator()->push<PlayHeadView>({}, {}, Transition::None);
    return ctx.window;
}

VARELTA_SHOT("playlist-items") {
    auto morning = morningPlaylist();
    // The playlist travels as the view's data, the mode string as the second value.
    ctx.window->navigator()->push<PlayItemsView>(data::Value(data::EntityPtr(morning)), data::Value("VIEW"),
                                                 Transition::None);
    return ctx.window;
}

VARELTA_SHOT("playlist-lookup") {
    auto morning = morningPlaylist();
    ctx.window->navigator()->push<PlayItemsView>(data::Value(data::EntityPtr(morning)), data::Value("VIEW"),
                                                 Transition::None);
    // The next step calls a method on the pushed view itself, so it gets time to settle first; the
    // plain items shot makes no such call and returns at once.
    shots::settle(50);
    if (auto* view = qobject_cast<PlayItemsView*>(ctx.window->navigator()->activeView()))
        view->queryAvailable();
    return ctx.window;
}

VARELTA_SHOT("playlist-editor-new") {
    // A blank playlist that is not inserted here, paired with "ADD"; the edit shot stores its
    // playlist first and passes "UPDATE".
    ctx.window->navigator()->push<PlaylistAdmin>(data::Value(data::EntityPtr(std::make_shared<PlayHead>())),
                                                 data::Value("ADD"), Transition::None);
    return ctx.window;
}

VARELTA_SHOT("playlist-editor-edit") {
    auto list = storedPlaylist("Morning", "Daily readings before work");
    ctx.window->navigator()->push<PlaylistAdmin>(data::Value(data::EntityPtr(list)), data::Value("UPDATE"),
                                                 Transition::None);
    return ctx.window;
}

VARELTA_SHOT("spinner-open") {
    // Built as a window of its own, so the spinner stands without a screen around it; the shot
    // returns this widget instead of ctx.window.
    auto* w = new QWidget;
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(0xF4F4F4));
    w->setPalette(pal);
    w->resize(ctx.size);
    auto* column = new QVBoxLayout(w);
    column->setAlignment(Qt::AlignTop);
    auto* caption = new QLabel("Decimals:");
    caption->setStyleSheet("color: #000000;");
    column->addWidget(caption);
    auto* spinner = new CalloutNumericButton;
    // The range is set before the value, so 2 already lies within 0 to 3 when it arrives.
    spinner->setMinimum(0);
    spinner->setMaximum(3);
    spinner->setValue(2);
    // Half the shot's width in whole pixels: a width of 401 gives 200.
    spinner->setFixedWidth(ctx.size.width() / 2);
    column->addWidget(spinner);
    // Shown and settled before the pop-up opens, so the layout has given the button its final
    // place and size by then.
    w->show();
    shots::settle(50);
    spinner->openPopUp();
    return w;
}
