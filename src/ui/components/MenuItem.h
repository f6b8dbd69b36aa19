#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace varelta {

// One entry of a menu: the fields id, name, description, action, enabled and icon, plus whatever
// else its maker put in. It announces every change of a field, so the row that shows it follows.
class MenuItem : public QObject {
    Q_OBJECT
public:
    static inline const QString ID = QStringLiteral("id");
    static inline const QString NAME = QStringLiteral("name");
    static inline const QString DESCRIPTION = QStringLiteral("description");
    static inline const QString ACTION = QStringLiteral("action");
    static inline const QString ENABLED = QStringLiteral("enabled");
    static inline const QString ICON = QStringLiteral("icon");

    explicit MenuItem(const QVariantMap& fields = {});
    static std::shared_ptr<MenuItem> make(const QVariantMap& fields = {});

    QString id() const { return field(ID).toString(); }
    QString name() const { return field(NAME).toString(); }
    QString description() const { return field(DESCRIPTION).toString(); }
    QVariant action() const { return field(ACTION); }
    // An entry without the field counts as enabled.
    bool isEnabled() const { return !has(ENABLED) || field(ENABLED).toBool(); }
    void setEnabled(bool enabled) { setField(ENABLED, enabled); }
    QIcon icon() const { return field(ICON).value<QIcon>(); }

    bool has(const QString& name) const { return _fields.contains(name); }
    QVariant field(const QString& name) const { return _fields.value(name); }
    // Sets a field and announces it, unless it already holds that value.
    void setField(const QString& name, const QVariant& value);
    const QVariantMap& fields() const { return _fields; }

signals:
    void changed(const QString& field);

private:
    QVariantMap _fields;
};

using MenuItemPtr = std::shared_ptr<MenuItem>;

} // namespace varelta
