/*
 * Shows the navigator's active view and animates changes between views. Before a change grab()
 * takes a picture of the leaving view; afterwards show() places the new one and slides both if a
 * picture was taken. The navigator must therefore announce the change while the old view can still
 * be drawn.
 */
#include "platform/NavigatorDisplay.h"

#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

namespace varelta {

NavigatorDisplay::NavigatorDisplay(ViewNavigator* navigator, QWidget* parent)
    : QWidget(parent), _navigator(navigator), _snapshot(new QLabel(this)) {
    setObjectName("navigatorDisplay");
    _snapshot->hide();
    connect(navigator, &ViewNavigator::viewCreated, this, [this](View* view) {
        // Each view becomes a child of this widget and stays hidden until show() makes it the
        // active one.
        view->setParent(this);
        view->setGeometry(rect());
        view->hide();
    });
    connect(navigator, &ViewNavigator::aboutToChangeView, this, &NavigatorDisplay::grab);
    connect(navigator, &ViewNavigator::activeViewChanged, this, &NavigatorDisplay::show);
}

bool NavigatorDisplay::isAnimating() const {
    return _anim && _anim->state() == QAbstractAnimation::Running;
}

void NavigatorDisplay::grab(View* current, Transition t) {
    // A change during a slide cuts it short. The finished handler does not run for an animation
    // stopped before its end, so the picture is hidden here.
    if (_anim)
        _anim->stop();
    _snapshot->hide();
    if (!current || t != Transition::Slide || !isVisible() || width() <= 0)
        return;
    _snapshot->setPixmap(current->grab());
    _snapshot->setGeometry(rect());
}

void NavigatorDisplay::show(View* view, Transition t, ViewNavigator::Direction direction) {
    // `_shown` turns null by itself when its view is destroyed, so a view that is already gone is
    // not touched.
    if (_shown && _shown != view)
        _shown->hide();
    _shown = view;
    view->setGeometry(rect());
    view->show();
    view->raise();
    // A null picture means that grab() had nothing to slide out; the new view then simply stays in
    // place.
    if (t != Transition::Slide || _snapshot->pixmap().isNull() || !isVisible()) {
        _snapshot->hide();
        return;
    }
    // Push: the new screen comes in from the right; pop: from the left.
    const int w = width();
    // With a width of 400, a push moves the view from 400 to 0 and the picture from 0 to -400; a
    // pop mirrors both, so the two stay edge to edge.
    const int sign = direction == ViewNavigator::Direction::Push ? 1 : -1;
    _snapshot->show();
    _snapshot->raise();
    view->raise();
    auto* group = new QParallelAnimationGroup(this);
    auto* in = new QPropertyAnimation(view, "pos", group);
    in->setStartValue(QPoint(sign * w, 0));
    in->setEndValue(QPoint(0, 0));
    auto* out = new QPropertyAnimation(_snapshot, "pos", group);
    out->setStartValue(QPoint(0, 0));
    out->setEndValue(QPoint(-sign * w, 0));
    for (auto* a : {in, out}) {
        a->setDuration(SLIDE_MS);
        a->setEasingCurve(QEasingCurve::OutCubic);
        group->addAnimation(a);
    }
    connect(group, &QAbstractAnimation::finished, this, [this] {
        _snapshot->hide();
        // Dropping the picture frees its memory and keeps a later change from sliding an outdated
        // one.
        _snapshot->setPixmap(QPixmap());
        if (_shown)
            _shown->move(0, 0);
    });
    _anim = group;
    // The group deletes itself once stopped, which also clears `_anim`.
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void NavigatorDisplay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_shown && !isAnimating())
        _shown->setGeometry(rect());
    else if (_shown)
        _shown->resize(size());
}

} // namespace varelta
