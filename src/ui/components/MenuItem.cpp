#include "ui/components/MenuItem.h"

namespace varelta {

namespace {

// Pictures have no equality of their own; two copies of one icon share its cache key.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.metaType() != b.metaType())
        return false;
    if (a.metaType() == QMetaType::fromType<QIcon>())
        return a.value<QIcon>().cacheKey() == b.value<QIcon>().cacheKey();
    return a == b;
}

} // namespace

MenuItem::MenuItem(const QVariantMap& fields) : _fields(fields) {}

std::shared_ptr<MenuItem> MenuItem::make(const QVariantMap& fields) {
    return std::make_shared<MenuItem>(fields);
}

void MenuItem::setField(const QString& name, const QVariant& value) {
    const auto it = _fields.constFind(name);
    if (it != _fields.constEnd() && sameValue(*it, value))
        return;
    _fields.insert(name, value);
    emit changed(name);
}

} // namespace varelta
