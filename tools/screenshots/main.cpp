/*
 * Renders the registered shots to PNG files, one per shot, named after the shot. The shots
 * register themselves during static initialisation through VARELTA_SHOT, so main finds the list
 * complete. It prepares the platform, the network limit, the language and the theme before the
 * first window is built, then passes each chosen shot to shots::run with a callback that saves the
 * picture.
 */
#include "Shots.h"

#include "platform/Translations.h"
#include "platform/network/LoopbackOnly.h"
#include "ui/utils/UIManager.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include <cstdio>

using namespace varelta;

int main(int argc, char** argv) {
    // Qt picks its platform plugin in the QApplication constructor, so this has to come first. A
    // value already set in the environment wins.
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
    parser.addOption({"language",
                      "Show the program in <language> (its translation, and right to left for such a "
                      "language; qps_ploc: the pseudo-translation).",
                      "language"});
    parser.addPositionalArgument("names", "Only these shots (default: all).", "[names...]");
    parser.process(app);

    // Pictures are made in registration order, whatever the order of the names on the command
    // line.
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
    // A missing or unreadable part becomes 0, and isEmpty() is true when either side is 0 or less:
    // "480" gives 480x0 and is refused.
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

    if (parser.isSet("language"))
        Translations::install({parser.value("language")});
    UIManager::applyTheme();
    int failed = 0;
    for (const auto& shot : wanted) {
        const QString file = out + "/" + shot.name + ".png";
        // The picture has to be taken inside the callback, because run() destroys the window
        // before it returns. A failed shot is counted and the rest still run.
        if (shots::run(shot, size, [&](QWidget* target, shots::Context&) { return target->grab().save(file); })) {
            std::printf("%s\n", qPrintable(file));
        } else {
            std::fprintf(stderr, "varelta_screenshots: %s failed\n", qPrintable(shot.name));
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
