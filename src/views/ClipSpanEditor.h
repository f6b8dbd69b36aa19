#pragma once

#include "ui/components/PopUp.h"

class QLabel;

namespace varelta {

class ButtonEx;

// Before a clip is saved: how many seconds before the bookmark and after it, as last chosen, each
// changed in steps with − and + (large targets for a finger; no text to type). chosen() carries
// both; a dismissal saves nothing.
class ClipSpanEditor : public PopUp {
    Q_OBJECT
public:
    static constexpr int MAX_SECONDS = 600;
    static constexpr int STEP_SECONDS = 5;

    ClipSpanEditor(QWidget* owner, int before, int after);

    int before() const { return _before; }
    int after() const { return _after; }
    void setSpan(int before, int after);
    // [0]: fewer before, [1]: more before, [2]: fewer after, [3]: more after.
    ButtonEx* stepper(int index) const { return _steppers[index]; }
    ButtonEx* butSave() const { return _butSave; }
    ButtonEx* butCancel() const { return _butCancel; }

signals:
    void chosen(int beforeSeconds, int afterSeconds);

private:
    void show(int before, int after);

    int _before = 0;
    int _after = 0;
    QLabel* _beforeText;
    QLabel* _afterText;
    ButtonEx* _steppers[4];
    ButtonEx* _butSave;
    ButtonEx* _butCancel;
};

} // namespace varelta
