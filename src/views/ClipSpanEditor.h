#pragma once

#include "ui/components/PopUp.h"

class QSpinBox;

namespace varelta {

class ButtonEx;

// Before a clip is saved: how many seconds before the bookmark and after it, as last chosen.
// chosen() carries both; a dismissal saves nothing.
class ClipSpanEditor : public PopUp {
    Q_OBJECT
public:
    static constexpr int MAX_SECONDS = 600;

    ClipSpanEditor(QWidget* owner, int before, int after);

    QSpinBox* before() const { return _before; }
    QSpinBox* after() const { return _after; }
    ButtonEx* butSave() const { return _butSave; }
    ButtonEx* butCancel() const { return _butCancel; }

signals:
    void chosen(int beforeSeconds, int afterSeconds);

private:
    QSpinBox* _before;
    QSpinBox* _after;
    ButtonEx* _butSave;
    ButtonEx* _butCancel;
};

} // namespace varelta
