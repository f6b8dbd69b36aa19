/*
 * Starts a dbus-daemon for the test and reads the address it prints; an empty _address marks the
 * bus as unavailable, with the cause in _reason. connect() remembers each name so that the
 * destructor can close those connections before it stops the daemon.
 */
#include "support/PrivateBus.h"

#include <QStandardPaths>

namespace varelta::testing {

PrivateBus::PrivateBus() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        _reason = QStringLiteral("dbus-daemon is not installed (Debian package dbus-daemon)");
        return;
    }
    // The session configuration listens on a fresh socket; the address comes on the first line.
    _daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                           QStringLiteral("--print-address=1")});
    if (!_daemon.waitForStarted(5000)) {
        _reason = QStringLiteral("dbus-daemon did not start: ") + _daemon.errorString();
        return;
    }
    // The address may arrive in parts. The loop ends at a full line, or when the daemon exits or
    // stays silent for 5 seconds; readLine() then returns what there is, possibly nothing.
    while (!_daemon.canReadLine() && _daemon.waitForReadyRead(5000)) {
    }
    _address = QString::fromUtf8(_daemon.readLine()).trimmed();
    if (_address.isEmpty())
        _reason = QStringLiteral("dbus-daemon gave no address: ") + QString::fromUtf8(_daemon.readAllStandardError());
}

PrivateBus::~PrivateBus() {
    for (const QString& name : _names)
        QDBusConnection::disconnectFromBus(name);
    if (_daemon.state() != QProcess::NotRunning) {
        _daemon.terminate();
        if (!_daemon.waitForFinished(3000)) {
            _daemon.kill();
            _daemon.waitForFinished(3000);
        }
    }
}

QDBusConnection PrivateBus::connect(const QString& name) {
    _names << name;
    return QDBusConnection::connectToBus(_address, name);
}

} // namespace varelta::testing
