#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace varelta::testing {

// Records the PropertiesChanged signals an object sends over a bus, as a client of it would see them.
class PropertiesRecorder : public QObject {
    Q_OBJECT
public:
    PropertiesRecorder(QDBusConnection connection, const QString& path) {
        connection.connect(QString(), path, QStringLiteral("org.freedesktop.DBus.Properties"),
                           QStringLiteral("PropertiesChanged"), this,
                           SLOT(record(QString, QVariantMap, QStringList)));
    }
    // The changed values of each signal, oldest first.
    QList<QVariantMap> changes;
    // The last value announced for the property, or an invalid one.
    QVariant last(const QString& name) const {
        for (auto it = changes.rbegin(); it != changes.rend(); ++it)
            if (it->contains(name))
                return it->value(name);
        return {};
    }

signals:
    void recorded();

private slots:
    void record(const QString&, const QVariantMap& changed, const QStringList&) {
        changes << changed;
        emit recorded();
    }
};

} // namespace varelta::testing
