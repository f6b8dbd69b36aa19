#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace varelta {
class ManualClock;
class Varelta;
} // namespace varelta

namespace varelta::shots {

// What a shot gets: a fresh application window, shown at the shot size, on its first screen, with a
// data folder of its own. A shot brings the window into the state to show and returns the widget to
// photograph (normally the window).
struct Context {
    Varelta* window = nullptr;
    QSize size;
    QString dataDir;
};
using ShotFunc = std::function<QWidget*(Context&)>;

struct Shot {
    QString name;
    ShotFunc make;
};

int add(const QString& name, ShotFunc make);
const std::vector<Shot>& all();

// Runs the event loop for a while, so timers (pop-up centring, slides) and layouts settle.
void settle(int ms = 300);

// The one clock every shot's sound runs on, so no shot needs an audio device; it lives as long as
// the program.
ManualClock& clock();

// Makes the shot on a fresh window and data folder, hands its widget to `use`, and takes everything
// down again. False when the shot made nothing or `use` said so.
bool run(const Shot& shot, QSize size, const std::function<bool(QWidget* target, Context& ctx)>& use);

} // namespace varelta::shots

#define VARELTA_SHOT_CAT2(a, b) a##b
#define VARELTA_SHOT_CAT(a, b) VARELTA_SHOT_CAT2(a, b)
// Registers a picture: VARELTA_SHOT("home") { ...; return ctx.window; }
#define VARELTA_SHOT(name)                                                                                   \
    static QWidget* VARELTA_SHOT_CAT(shotFn_, __LINE__)(varelta::shots::Context & ctx);                      \
    static const int VARELTA_SHOT_CAT(shotReg_, __LINE__) =                                                  \
        varelta::shots::add(name, &VARELTA_SHOT_CAT(shotFn_, __LINE__));                                     \
    static QWidget* VARELTA_SHOT_CAT(shotFn_, __LINE__)([[maybe_unused]] varelta::shots::Context & ctx)
