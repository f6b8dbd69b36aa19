/*
 * Takes a fresh snapshot of the system's interfaces on each call and keeps no state between calls.
 * list() works out activity from the flags and leaves the name to nameFor(), which goes by the
 * reported kind first and by name prefixes after that.
 */
#include "platform/network/NetworkInterfaces.h"

#include <QNetworkInterface>

namespace varelta {

QList<NetworkInterfaceInfo> NetworkInterfaces::list() {
    QList<NetworkInterfaceInfo> result;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        // Loopback stays in the list but never counts as active, since it is up even without a
        // network.
        const bool active = flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
                            !flags.testFlag(QNetworkInterface::IsLoopBack);
        result.append({nameFor(iface.name(), iface.type()), active});
    }
    return result;
}

QString NetworkInterfaces::nameFor(const QString& systemName, int type) {
    if (type == QNetworkInterface::Wifi || type == QNetworkInterface::Ieee80211)
        return QStringLiteral("wifi");
    // Linux reports wireless links as Ethernet; their names tell them apart. Android names its
    // cellular links after the modem driver.
    static const char* const wifiPrefixes[] = {"wlan", "wlp", "wifi"};
    static const char* const mobilePrefixes[] = {"rmnet", "ccmni", "pdp", "wwan", "mobile"};
    // Lower case serves the comparison alone: "WLAN0" gives "wifi", while "Eth0" matches no prefix
    // and comes back as "Eth0".
    const QString lower = systemName.toLower();
    for (const char* prefix : wifiPrefixes)
        if (lower.startsWith(QLatin1String(prefix)))
            return QStringLiteral("wifi");
    for (const char* prefix : mobilePrefixes)
        if (lower.startsWith(QLatin1String(prefix)))
            return QStringLiteral("mobile");
    return systemName;
}

} // namespace varelta
