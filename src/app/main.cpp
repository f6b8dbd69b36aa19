#include "dataobj/ADM.h"
#include "dataobj/ResumePoint.h"
#include "listening/ListeningSession.h"
#include "platform/FirstPaint.h"
#include "platform/LaunchOptions.h"
#include "platform/PictureCache.h"
#include "platform/SingleInstance.h"
#include "platform/Splash.h"
#include "platform/Translations.h"
#include "platform/ViewNavigator.h"
#include "platform/media/MediaSession.h"
#include "ui/file/SDCard.h"
#include "ui/utils/UIManager.h"
#include "views/PlayBar.h"
#include "views/PlaySermonView.h"
#include "views/Varelta.h"
#include "views/VareltaHomeView.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QScreen>
#include <QThreadPool>

#include <cstdio>

using namespace varelta;

namespace {

// The desktop's media controls. A play screen on show answers them itself; on the home menu, Play
// resumes the last recording as the "Resume" entry would: by its play screen, or with "Keep
// playing" on by the session alone.
void connectMediaControls(Varelta& window) {
    MediaSession& media = MediaSession::instance();
    auto resume = [&window] {
        // A session that holds an item, or the last one kept playing, answers the controls itself,
        // from every screen.
        if (window.session()->hasItem() || window.session()->isCued())
            return;
        ViewNavigator* nav = window.navigator();
        auto* home = nav ? qobject_cast<VareltaHomeView*>(nav->activeView()) : nullptr;
        if (!home || !home->lastEmpThree() || !home->lastEmpThree()->hasFile())
            return;
        nav->push<PlaySermonView>(data::Value(data::EntityPtr(home->lastEmpThree())), {}, Transition::None);
        auto* play = qobject_cast<PlaySermonView*>(nav->activeView());
        if (play && play->playBar()->isEnabled())
            play->playClicked();
    };
    QObject::connect(&media, &MediaSession::playRequested, &window, resume);
    QObject::connect(&media, &MediaSession::playPauseRequested, &window, resume);
    QObject::connect(&media, &MediaSession::raiseRequested, &window, [&window] {
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.show();
        window.raise();
        window.activateWindow();
    });
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(Varelta::APP_TITLE);
    QCoreApplication::setApplicationVersion(Varelta::VERSION);

    QCommandLineParser parser;
    parser.setApplicationDescription("Varelta Audio Player");
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    LaunchOptions::addTo(parser);

    // --help and --version are answered before the window system starts, so they work without a
    // display. Anything else waits for QApplication, which takes out the toolkit's own options.
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw.append(QString::fromLocal8Bit(argv[i]));
    if (parser.parse(raw)) {
        if (parser.isSet(help)) {
            std::fputs(qPrintable(parser.helpText().replace("<executable_name>", "varelta")), stdout);
            return 0;
        }
        if (parser.isSet(version)) {
            std::printf("%s %s\n", qPrintable(Varelta::APP_TITLE), qPrintable(Varelta::VERSION));
            return 0;
        }
    }

    QApplication app(argc, argv);
    // Qt's raster engine spreads a large translucent fill (the home menu's ground over its picture)
    // over the global thread pool, whose threads would then idle on for half a minute: idle ones go
    // after a second.
    QThreadPool::globalInstance()->setExpiryTimeout(1000);
    Translations::installForSystem();
    parser.process(app);
    if (const QString error = LaunchOptions::apply(parser); !error.isEmpty()) {
        std::fprintf(stderr, "varelta: %s\n", qPrintable(error));
        // Started from a desktop launcher, nobody reads standard error.
        const QString platform = QGuiApplication::platformName();
        if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
            QMessageBox::critical(nullptr, Varelta::APP_TITLE, error);
        return 2;
    }

#if !defined(Q_OS_ANDROID)
    // One copy per library: a second one would open the same database file. Decided before
    // anything is written to it.
    SingleInstance instance(SDCard::getDataPath(QString::fromLatin1(ADM::DB_PATH)));
    switch (instance.claim()) {
    case SingleInstance::Claim::Activated:
        return 0;
    case SingleInstance::Claim::Refused: {
        std::fprintf(stderr, "varelta: %s\n", qPrintable(instance.error()));
        const QString platform = QGuiApplication::platformName();
        if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
            QMessageBox::critical(nullptr, Varelta::APP_TITLE, instance.error());
        return 1;
    }
    case SingleInstance::Claim::Unguarded:
        // Without the guard the program still runs rather than not at all, and says why.
        std::fprintf(stderr, "varelta: a second copy on this data folder will not be noticed: %s\n",
                     qPrintable(instance.error()));
        break;
    case SingleInstance::Claim::Running:
        instance.holdUntilExit();
        if (!instance.error().isEmpty())
            std::fprintf(stderr, "varelta: a second start on this data folder cannot bring this window to the front: %s\n",
                         qPrintable(instance.error()));
        break;
    }
#endif

    // A play screen that never got to be left (the program was killed) left its place behind: the
    // home menu's "Resume" is to offer it.
    if (ADM::instance().startupError().isEmpty())
        ResumePoint::applyPending();

    UIManager::applyTheme();

#if defined(Q_OS_ANDROID)
    const QSize windowSize = QGuiApplication::primaryScreen()->size();
#else
    // A phone-shaped window on the desktop; it can be resized freely.
    const QSize windowSize(UIManager::dp(480), UIManager::dp(800));
#endif
    // The start-up pictures are drawn once and read back at later starts.
    PictureCache::setFolder(SDCard::getDataPath(Varelta::DATA_FOLDER + QStringLiteral("/pictures")));
    const QColor background(Varelta::BACKGROUND_COLOR);
    // Gone once it has closed: its picture is no use after the start.
    auto* splash = new Splash(Splash::screenPicture(windowSize, background), windowSize, background);
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
    app.processEvents();

    Varelta window;
    window.resize(windowSize);
    window.start();
#if !defined(Q_OS_ANDROID)
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.show();
        window.raise();
        window.activateWindow();
    });
#endif
    splash->finishWhenReady(&window);
    // The desktop's media controls come once the home menu is on screen (watched from before the
    // window is shown, which may paint it at once): the session bus is not
    // needed for its first paint.
    FirstPaint::after(&window, &window, [&window] { connectMediaControls(window); });
    // Last installed, first to see the paint: the mark comes before the work that waited for it.
    if (qEnvironmentVariableIsSet("VARELTA_FIRST_PAINT_MARK"))
        FirstPaint::after(&window, &window, [] {
            std::fputs("first paint\n", stdout);
            std::fflush(stdout);
        });
#if defined(Q_OS_ANDROID)
    window.showFullScreen();
#else
    window.show();
#endif
    return app.exec();
}
