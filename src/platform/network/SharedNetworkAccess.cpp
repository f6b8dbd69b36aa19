#include "platform/network/SharedNetworkAccess.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>

namespace varelta {

QNetworkAccessManager* sharedNetworkAccess() {
    thread_local QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager;
        QThread* thread = QThread::currentThread();
        // Gone with the application, or with the thread's event loop: never after either.
        if (QCoreApplication* app = QCoreApplication::instance(); app && app->thread() == thread)
            manager->setParent(app);
        else
            QObject::connect(thread, &QThread::finished, manager.data(), &QObject::deleteLater);
    }
    return manager;
}

} // namespace varelta
