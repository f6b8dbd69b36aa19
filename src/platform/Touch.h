#pragma once

class QAbstractScrollArea;

namespace varelta {

// Makes a scrolling area follow the finger with kinetic scrolling; the mouse drags it the same way,
// so desktop and touch behave alike.
void enableKineticScrolling(QAbstractScrollArea* area);

} // namespace varelta
