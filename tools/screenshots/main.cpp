#include "Shots.h"

#include "dataobj/ADM.h"
#include "platform/FileSystem.h"
#include "platform/LaunchOptions.h"
#include "platform/network/LoopbackOnly.h"
#include "ui/utils/UIManager.h"
#include "views/Varelta.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace varelta::shots {

namespace {
std::vector<Shot>& registry() {
    static std::vector<Shot> shots;
    return shots;
}
} // namespace

int add(const QString& name, ShotFunc make) {
    registry().push_back({name, std::move(make)});
    return static_cast<int>(registry().size());
}

const std::vector<Shot>& all() {
    return registry();
}

void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace varelta::shots

using namespace varelta;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName("varelta_screenshots");
    // A screen that watches the network must not reach the default download host from here.
    LoopbackOnly::apply();

    QCommandLineParser parser;
    parser.setApplicationDescription("Renders the program's screens and pop-ups to PNG files.");
    parser.addHelpOption();
    parser.addOption({"out", "Write the pictures into <dir>.", "dir", VARELTA_SHOTS_DIR});
    parser.addOption({"size", "Window size <w>x<h> in pixels.", "size", "480x800"});
    parser.addOption({"list", "List the shots and stop."});
    parser.addPositionalArgument("names", "Only these shots (default: all).", "[names...]");
    parser.process(app);

    std::vector<shots::Shot> wanted;
    for (const auto& s : shots::all())
        if (parser.positionalArguments().isEmpty() || parser.positionalArguments().contains(s.name))
            wanted.push_back(s);
    if (parser.isSet("list")) {
        for (const auto& s : shots::all())
            std::printf("%s\n", qPrintable(s.name));
        return 0;
    }
    const QStringList wh = parser.value("size").split('x');
    const QSize size(wh.value(0).toInt(), wh.value(1).toInt());
    if (size.isEmpty()) {
        std::fprintf(stderr, "varelta_screenshots: bad --size \"%s\"\n", qPrintable(parser.value("size")));
        return 2;
    }
    const QString out = parser.value("out");
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "varelta_screenshots: cannot create %s\n", qPrintable(out));
        return 1;
    }

    UIManager::applyTheme();
    int failed = 0;
    for (const auto& shot : wanted) {
        // Each shot starts from a fresh window and an empty data folder, so shots cannot disturb
        // one another.
        QTemporaryDir data;
        FileSystem::setDocumentsFolder(data.path());
        shots::Context ctx;
        ctx.size = size;
        ctx.dataDir = data.path();
        auto* window = new Varelta;
        ctx.window = window;
        window->resize(size);
        window->show();
        window->start();
        shots::settle(50);
        QWidget* target = shot.make(ctx);
        shots::settle();
        const QString file = out + "/" + shot.name + ".png";
        if (!target || !target->grab().save(file)) {
            std::fprintf(stderr, "varelta_screenshots: %s failed\n", qPrintable(shot.name));
            ++failed;
        } else {
            std::printf("%s\n", qPrintable(file));
        }
        if (target && target != window && !target->parent())
            delete target;
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The next shot bootstraps its own database in its own data folder.
        ADM::releaseInstance();
        LaunchOptions::reset();
    }
    return failed ? 1 : 0;
}
