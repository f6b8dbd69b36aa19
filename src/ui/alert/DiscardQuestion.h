#pragma once

#include <functional>

class QWidget;

namespace varelta {

class AlertBox;

// Back on a form with changes not saved: asks whether to throw them away, and calls `discard` on
// Yes only; No keeps the form open as it was. Returns the question.
AlertBox* askToDiscard(QWidget* owner, std::function<void()> discard);

} // namespace varelta
