/*
 * Has the system pick a free loopback port, closes it again and makes it the HTTP proxy for the
 * whole application.
 */
#include "platform/network/LoopbackOnly.h"

#include <QNetworkProxy>
#include <QTcpServer>

namespace varelta {

void LoopbackOnly::apply() {
    QTcpServer free;
    free.listen(QHostAddress::LocalHost, 0);
    const quint16 port = free.serverPort();
    free.close();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
}

} // namespace varelta
