/*
 * Turns a minimum, a maximum and a step into the choices of the spinner button. Each setter
 * recomputes the whole list through rebuild(), so the setters can be called in any order, and the
 * value already held is left as it is.
 */
#include "ui/callout/CalloutNumericButton.h"

#include <cmath>

namespace varelta {

CalloutNumericButton::CalloutNumericButton(QWidget* parent)
    : CalloutSpinnerButton(InitialValue::AsWritten, parent) {}

void CalloutNumericButton::setMinimum(double v) {
    _minimum = v;
    rebuild();
}

void CalloutNumericButton::setMaximum(double v) {
    _maximum = v;
    rebuild();
}

void CalloutNumericButton::setStepSize(double v) {
    _stepSize = v;
    rebuild();
}

data::List CalloutNumericButton::ndp() const {
    data::List out;
    if (!_minimum || !_maximum || !(_stepSize > 0))
        return out;
    const bool whole = std::floor(*_minimum) == *_minimum && std::floor(_stepSize) == _stepSize;
    // Counted by index, so repeated addition cannot drift past the last number.
    const double span = (*_maximum - *_minimum) / _stepSize;
    // The 1e-9 makes up for rounding: from 0 to 0.3 in steps of 0.1 the span comes out just under
    // 3, yet the count is 4. A maximum below the minimum gives 0.
    const int count = span < 0 ? 0 : std::min(MAX_CHOICES, static_cast<int>(std::floor(span + 1e-9)) + 1);
    for (int i = 0; i < count; ++i) {
        const double n = *_minimum + i * _stepSize;
        if (whole)
            out.emplace_back(static_cast<std::int64_t>(n));
        else
            out.emplace_back(n);
    }
    return out;
}

void CalloutNumericButton::rebuild() {
    setDataProvider(ndp());
}

} // namespace varelta
