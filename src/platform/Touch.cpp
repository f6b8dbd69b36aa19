#include "platform/Touch.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QScroller>
#include <QScrollerProperties>

namespace varelta {

void enableKineticScrolling(QAbstractScrollArea* area) {
    if (!area)
        return;
    QWidget* target = area->viewport();
    // A target holds one scroller gesture only. The mouse gesture serves fingers too: Qt turns
    // touches that no widget accepts into mouse events, and then a press that does not move still
    // reaches the list as a click.
    QScroller::grabGesture(target, QScroller::LeftMouseButtonGesture);
    QScrollerProperties props = QScroller::scroller(target)->scrollerProperties();
    // Lists end where they end: no rubber band past the last row.
    props.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                          QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    props.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                          QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    QScroller::scroller(target)->setScrollerProperties(props);
    if (auto* view = qobject_cast<QAbstractItemView*>(area)) {
        // Pixel steps, so a flick moves smoothly instead of row by row.
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    }
}

} // namespace varelta
