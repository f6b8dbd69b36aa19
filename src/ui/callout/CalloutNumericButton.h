#pragma once

#include "ui/callout/CalloutSpinnerButton.h"

#include <optional>

namespace varelta {

// A spinner button whose choices are a run of numbers from minimum to maximum in steps. It never
// picks a number by itself: it shows the value its owner wrote, or "Lookup..." without one.
class CalloutNumericButton : public CalloutSpinnerButton {
    Q_OBJECT
public:
    // More numbers than this are not offered: a spinner of them could not be used anyway.
    static constexpr int MAX_CHOICES = 10000;

    explicit CalloutNumericButton(QWidget* parent = nullptr);

    std::optional<double> minimum() const { return _minimum; }
    void setMinimum(double v);
    std::optional<double> maximum() const { return _maximum; }
    void setMaximum(double v);
    double stepSize() const { return _stepSize; }
    void setStepSize(double v);

    // The numbers from minimum to maximum in steps of stepSize; empty while either end is unset or
    // the step is not positive. Whole numbers are integers, so they show and store as digits.
    data::List ndp() const;

private:
    void rebuild();

    std::optional<double> _minimum;
    std::optional<double> _maximum;
    double _stepSize = 1;
};

} // namespace varelta
