/*
 * Copies a button's tooltip into its accessible name, from an event filter that remembers its last
 * copy to recognise a name set elsewhere.
 */
#include "ui/utils/ToolTipName.h"

#include <QEvent>
#include <QWidget>

namespace varelta {

ToolTipName::ToolTipName(QWidget* button) : QObject(button) {}

void ToolTipName::apply(QWidget* button) {
    if (!button || button->findChild<ToolTipName*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    // The button owns the filter as its child, which is also how a second apply() finds it and
    // stops.
    auto* filter = new ToolTipName(button);
    button->installEventFilter(filter);
    filter->follow(button);
}

void ToolTipName::follow(QWidget* button) {
    const QString name = button->accessibleName();
    if (!name.isEmpty() && name != _copied)
        return; // a name of its own
    _copied = button->toolTip();
    button->setAccessibleName(_copied);
}

bool ToolTipName::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTipChange)
        follow(static_cast<QWidget*>(watched));
    return false;
}

} // namespace varelta
