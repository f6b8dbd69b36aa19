/*
 * Runs a chain of single HEAD requests: probe() sends one, its end reaches probed(), and that arms
 * the single-shot timer for the next. _reply holds the open request and keeps a second from
 * starting beside it.
 */
#include "platform/network/ReachabilityMonitor.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace varelta {

ReachabilityMonitor::ReachabilityMonitor(const QUrl& address, QObject* parent)
    : QObject(parent), _address(address), _manager(new QNetworkAccessManager(this)) {
    _interval.setInterval(DEFAULT_INTERVAL_MS);
    _interval.setSingleShot(true);
    connect(&_interval, &QTimer::timeout, this, &ReachabilityMonitor::probe);
}

void ReachabilityMonitor::start() {
    if (_running)
        return;
    _running = true;
    probe();
}

void ReachabilityMonitor::stop() {
    _running = false;
    _interval.stop();
    if (_reply) {
        // Disconnected first, because abort() emits finished() and would have probed() report the
        // dropped request as unreachable.
        _reply->disconnect(this);
        _reply->abort();
        _reply->deleteLater();
    }
}

void ReachabilityMonitor::probe() {
    if (!_running || _reply)
        return;
    QNetworkRequest request(_address);
    request.setTransferTimeout(_probeTimeout);
    // Only whether something answers matters; a cached answer would tell nothing.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    _reply = _manager->head(request);
    connect(_reply, &QNetworkReply::finished, this, &ReachabilityMonitor::probed);
}

void ReachabilityMonitor::probed() {
    QNetworkReply* reply = _reply;
    _reply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();
    // A 404 sets an error but carries a status, so it counts as answered; a timeout before any
    // response has neither.
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() ||
                          reply->error() == QNetworkReply::NoError;
    // Armed before the signal, so a slot that calls stop() cancels the next probe too.
    if (_running)
        _interval.start();
    if (_reported && answered == _available)
        return;
    _reported = true;
    _available = answered;
    emit statusChanged(_available);
}

} // namespace varelta
