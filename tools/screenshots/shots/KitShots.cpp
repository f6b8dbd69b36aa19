// The component kit on its own: button states, a menu with a disabled entry, the busy box and the
// message box in its three button rows and with a message too long for the window.
#include "Shots.h"

#include "components/BusyBox.h"
#include "ui/alert/AlertBox.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/MenuList.h"
#include "ui/utils/UIManager.h"
#include "views/Varelta.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace varelta;

namespace {

// A black stage the size of the window, shown, for pieces that need no screen around them.
QWidget* stage(const QSize& size) {
    auto* w = new QWidget;
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::black);
    w->setPalette(pal);
    w->resize(size);
    w->show();
    return w;
}

} // namespace

VARELTA_SHOT("kit-icons") {
    QWidget* w = stage(ctx.size);
    auto* grid = new QGridLayout(w);
    // Each icon with its file's name under it, so a picture can be told by what it is for.
    for (int i = 0; i < UIManager::ICON_COUNT; ++i) {
        auto* cell = new QWidget;
        auto* column = new QVBoxLayout(cell);
        auto* l = new QLabel;
        l->setPixmap(UIManager::icon(UIManager::Icon(i)).pixmap(48, 48));
        l->setAlignment(Qt::AlignCenter);
        auto* name = new QLabel(UIManager::iconPath(UIManager::Icon(i)).section('/', -1).section('.', 0, 0));
        name->setAlignment(Qt::AlignCenter);
        name->setStyleSheet("color: #A0A0A0; font-size: 11px;");
        column->addWidget(l);
        column->addWidget(name);
        grid->addWidget(cell, i / 4, i % 4);
    }
    return w;
}

VARELTA_SHOT("kit-buttons") {
    QWidget* w = stage(ctx.size);
    auto* grid = new QGridLayout(w);
    grid->setAlignment(Qt::AlignTop);
    auto* normal = new ButtonEx(UIManager::icon(UIManager::PLAY_ICON), "Play");
    auto* pressed = new ButtonEx(UIManager::icon(UIManager::PAUSE_ICON), "Pressed");
    pressed->setChromeColor(pressed->pressedColor());
    auto* icon = new ButtonEx(UIManager::icon(UIManager::DELETE_ICON), "");
    icon->setToolTip("Delete");
    auto* black = new ButtonEx(UIManager::icon(UIManager::EXIT_ICON), "");
    black->setToolTip("Exit");
    black->setChromeColor(QColor(QRgb(0x000000)));
    auto* disabled = new ButtonEx("Disabled");
    disabled->setEnabled(false);
    grid->addWidget(normal, 0, 0);
    grid->addWidget(pressed, 0, 1);
    grid->addWidget(icon, 0, 2);
    grid->addWidget(black, 1, 0);
    grid->addWidget(disabled, 1, 1);
    return w;
}

VARELTA_SHOT("kit-menu-disabled") {
    QWidget* w = stage(ctx.size);
    auto* list = new MenuList(w);
    list->setGeometry(w->rect());
    list->setIconFunc([](const MenuItem& m) {
        return UIManager::icon(m.id() == "OFF" ? UIManager::DOWNLOAD_ICON24 : UIManager::PLAY_ICON24);
    });
    list->addMenuItem("ONE", "Selected entry", "Drawn in the selection colour");
    list->addMenuItem("TWO", "Plain entry", "A description line that is far too long to fit on the row");
    list->addMenuItem("OFF", "Disabled entry", "Cannot be chosen, never highlighted");
    list->addMenuItem("NODESC", "Entry without description");
    list->disableMenuItem("OFF");
    list->setSelectedIndex(0);
    list->show();
    return w;
}

VARELTA_SHOT("kit-busy-box") {
    QWidget* w = stage(ctx.size);
    auto* busy = new BusyBox(w);
    busy->setLabel("Loading…");
    busy->show();
    return w;
}

VARELTA_SHOT("kit-question-cancel") {
    AlertBox::Question(ctx.window, "Save the changes to this playlist before leaving?", "Playlist", true);
    return ctx.window;
}

VARELTA_SHOT("kit-long-message") {
    QString text;
    for (int i = 1; i <= 60; ++i)
        text += QString("Line %1 of a long report that has to scroll\r").arg(i);
    AlertBox::Show(ctx.window, text, "Error");
    return ctx.window;
}
