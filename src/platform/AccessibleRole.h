#pragma once

#include <QAccessible>

class QWidget;

namespace varelta {

// Gives a plain widget the role a screen reader should announce it with (a message box is a dialog,
// not a panel). Qt takes the role from the widget's class; a widget of ours that stands for something
// else says so here, at any time: the role is read each time it is asked for.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

} // namespace varelta
