#include "views/PlayBarAccessible.h"

#include "views/PlayBar.h"

namespace varelta {

namespace {

QAccessibleInterface* barFactory(const QString&, QObject* object) {
    if (auto* bar = qobject_cast<PlayBar*>(object))
        return new PlayBarAccessible(bar);
    return nullptr;
}

} // namespace

void PlayBarAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(barFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

PlayBarAccessible::PlayBarAccessible(PlayBar* bar) : QAccessibleWidget(bar, QAccessible::Slider) {}

PlayBar* PlayBarAccessible::bar() const {
    return static_cast<PlayBar*>(widget());
}

void* PlayBarAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString PlayBarAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Description || t == QAccessible::Value) {
        if (bar()->length() <= 0)
            return QAccessibleWidget::text(t);
        return PlayBar::tr("%1 of %2")
            .arg(PlayBar::formatTime(bar()->position()), PlayBar::formatTime(bar()->length()));
    }
    return QAccessibleWidget::text(t);
}

QVariant PlayBarAccessible::currentValue() const {
    return bar()->position() / 1000.0;
}

void PlayBarAccessible::setCurrentValue(const QVariant& value) {
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    if (ok && bar()->isEnabled())
        bar()->seekTo(seconds * 1000.0);
}

QVariant PlayBarAccessible::maximumValue() const {
    return bar()->length() / 1000.0;
}

QVariant PlayBarAccessible::minimumValue() const {
    return 0.0;
}

QVariant PlayBarAccessible::minimumStepSize() const {
    return PlayBar::KEY_STEP_MS / 1000.0;
}

} // namespace varelta
