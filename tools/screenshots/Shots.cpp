#include "Shots.h"

#include "dataobj/ADM.h"
#include "platform/FileSystem.h"
#include "platform/LaunchOptions.h"
#include "platform/audio/ManualClock.h"
#include "views/Varelta.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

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

ManualClock& clock() {
    static auto* c = new ManualClock;
    return *c;
}

void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool run(const Shot& shot, QSize size, const std::function<bool(QWidget* target, Context& ctx)>& use) {
    // Each shot starts from a fresh window and an empty data folder, so shots cannot disturb
    // one another.
    QTemporaryDir data;
    FileSystem::setDocumentsFolder(data.path());
    Context ctx;
    ctx.size = size;
    ctx.dataDir = data.path();
    auto* window = new Varelta;
    ctx.window = window;
    window->resize(size);
    window->show();
    window->start();
    settle(50);
    QWidget* target = shot.make(ctx);
    settle();
    const bool ok = target && use(target, ctx);
    if (target && target != window && !target->parent())
        delete target;
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The next shot bootstraps its own database in its own data folder.
    ADM::releaseInstance();
    LaunchOptions::reset();
    return ok;
}

} // namespace varelta::shots
