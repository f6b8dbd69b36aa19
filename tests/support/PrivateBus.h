#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

namespace varelta::testing {

// A D-Bus session bus of the test's own: a dbus-daemon started on a private socket, stopped again
// with the object. available() is false (and reason() says why) when dbus-daemon is not installed.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool available() const { return !_address.isEmpty(); }
    const QString& reason() const { return _reason; }
    // The address, as DBUS_SESSION_BUS_ADDRESS would hold it.
    const QString& address() const { return _address; }
    // A connection of its own to the bus, under `name`; closed with the bus.
    QDBusConnection connect(const QString& name);

private:
    QProcess _daemon;
    QString _address;
    QString _reason;
    QStringList _names;
};

} // namespace varelta::testing
