/*
 * Guards Qt's stack of override cursors with one flag, so at most one cursor is pushed here and
 * each pop matches a push.
 */
#include "platform/BusyPointer.h"

#include <QCursor>
#include <QGuiApplication>

namespace varelta {

namespace {
bool g_shown = false;
}

void BusyPointer::show() {
    if (g_shown)
        return;
    g_shown = true;
    QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
}

void BusyPointer::remove() {
    if (!g_shown)
        return;
    g_shown = false;
    QGuiApplication::restoreOverrideCursor();
}

bool BusyPointer::isShown() {
    return g_shown;
}

} // namespace varelta
