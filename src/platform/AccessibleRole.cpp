#include "platform/AccessibleRole.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace varelta {

namespace {

const char* const ROLE_PROPERTY = "varelta_accessibleRole";

class RoleAccessible : public QAccessibleWidget {
public:
    explicit RoleAccessible(QWidget* widget) : QAccessibleWidget(widget) {}
    QAccessible::Role role() const override {
        bool ok = false;
        const int role = widget()->property(ROLE_PROPERTY).toInt(&ok);
        return ok ? static_cast<QAccessible::Role>(role) : QAccessibleWidget::role();
    }
};

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->property(ROLE_PROPERTY).isValid())
        return new RoleAccessible(widget);
    return nullptr;
}

} // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(ROLE_PROPERTY, static_cast<int>(role));
}

} // namespace varelta
