#pragma once

#include "platform/ViewNavigator.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QParallelAnimationGroup;

namespace varelta {

// The area in which the navigator's active screen is shown, filling the widget. A slide moves a
// picture of the leaving screen out while the new screen moves in, so the leaving screen can be
// destroyed at once.
class NavigatorDisplay : public QWidget {
    Q_OBJECT
public:
    explicit NavigatorDisplay(ViewNavigator* navigator, QWidget* parent = nullptr);

    ViewNavigator* navigator() const { return _navigator; }
    static constexpr int SLIDE_MS = 200;
    bool isAnimating() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void grab(View* current, Transition t);
    void show(View* view, Transition t, ViewNavigator::Direction direction);

    ViewNavigator* _navigator;
    QPointer<View> _shown;
    QLabel* _snapshot;
    QPointer<QParallelAnimationGroup> _anim;
};

} // namespace varelta
