#pragma once

#include <QList>
#include <QString>

namespace varelta {

// One network interface of the device as the downloader sees it: a name and whether it carries
// traffic now.
struct NetworkInterfaceInfo {
    QString name;
    bool active = false;
};

// The device's network interfaces, in the order the system lists them. An interface whose kind is
// known is named after it ("wifi", "mobile"), as the phone platforms name them; any other keeps the
// system's own name.
class NetworkInterfaces {
public:
    static QList<NetworkInterfaceInfo> list();
    // The name given to an interface of the system's name and kind (a QNetworkInterface::InterfaceType).
    static QString nameFor(const QString& systemName, int type);
};

} // namespace varelta
