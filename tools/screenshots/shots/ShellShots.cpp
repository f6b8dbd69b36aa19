// The application shell: the first screen, its options menu, the About box, the exit question,
// the library's backup and restore, and the start-up picture.
#include "Shots.h"

#include "platform/Splash.h"
#include "ui/alert/AlertBox.h"
#include "ui/callout/CalloutMenuButton.h"
#include "ui/components/MenuList.h"
#include "ui/components/PopUp.h"
#include "views/Varelta.h"

#include <QColor>
#include <QFile>
#include <QEventLoop>
#include <QTimer>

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

namespace {
// Until the window's backup copy or restore check has ended (10 s at most).
void waitForLibraryTask(Varelta* window) {
    if (!window->libraryTaskRunning())
        return;
    QEventLoop loop;
    QObject::connect(window, &Varelta::libraryTaskDone, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

VARELTA_SHOT("shell-backup-chooser") {
    ctx.window->chooseBackup();
    return ctx.window;
}

VARELTA_SHOT("shell-restore-question") {
    // A backup of the shot's own library, offered back.
    const QString backup = ctx.dataDir + QStringLiteral("/Varelta library.db");
    ctx.window->backUpTo(backup);
    waitForLibraryTask(ctx.window);
    if (AlertBox* box = ctx.window->libraryBox())
        box->closeWindow();
    ctx.window->restoreFrom(backup);
    waitForLibraryTask(ctx.window);
    return ctx.window;
}

VARELTA_SHOT("shell-restore-refused") {
    const QString notes = ctx.dataDir + QStringLiteral("/notes.db");
    QFile file(notes);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray("not a library\n").repeated(100));
    file.close();
    ctx.window->restoreFrom(notes);
    waitForLibraryTask(ctx.window);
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
