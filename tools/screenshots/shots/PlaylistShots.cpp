// The playlist screens: the editor form new and edited, and a spinner button open.
#include "Shots.h"

#include "admin/PlaylistAdmin.h"
#include "dataobj/ADM.h"
#include "platform/ViewNavigator.h"
#include "ui/callout/CalloutNumericButton.h"
#include "ui/lookup/TextInputEx.h"
#include "views/Varelta.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace varelta;

namespace {

std::shared_ptr<PlayHead> storedPlaylist(const std::string& name, const std::string& description) {
    auto list = std::make_shared<PlayHead>();
    list->setName(name);
    list->setDescription(description);
    data::Responder r;
    ADM::DMan().insert(list, &r);
    return list;
}

} // namespace

VARELTA_SHOT("playlist-editor-new") {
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
    spinner->setMinimum(0);
    spinner->setMaximum(3);
    spinner->setValue(2);
    spinner->setFixedWidth(ctx.size.width() / 2);
    column->addWidget(spinner);
    w->show();
    shots::settle(50);
    spinner->openPopUp();
    return w;
}
