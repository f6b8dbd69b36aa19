// The application shell: the first screen, its options menu, the About box, the exit question
// and the start-up picture.
#include "Shots.h"

#include "platform/Splash.h"
#include "ui/callout/CalloutMenuButton.h"
#include "ui/components/MenuList.h"
#include "ui/components/PopUp.h"
#include "views/Varelta.h"

#include <QColor>

#include <algorithm>

using namespace varelta;

VARELTA_SHOT("shell-home") {
    return ctx.window;
}

VARELTA_SHOT("shell-options-menu") {
    ctx.window->cMenu()->openDropDown();
    return ctx.window;
}

VARELTA_SHOT("shell-about") {
    ctx.window->showAbout();
    return ctx.window;
}

VARELTA_SHOT("shell-exit-question") {
    ctx.window->confirmExit();
    return ctx.window;
}

VARELTA_SHOT("shell-splash") {
    return new Splash(Splash::defaultPicture(ctx.size), ctx.size, QColor(Varelta::BACKGROUND_COLOR));
}

VARELTA_SHOT("shell-splash-landscape") {
    // The same window on its side, whichever way round the size was given.
    const QSize wide(std::max(ctx.size.width(), ctx.size.height()), std::min(ctx.size.width(), ctx.size.height()));
    return new Splash(Splash::defaultPicture(wide), wide, QColor(Varelta::BACKGROUND_COLOR));
}
