#pragma once

#include <QAccessibleWidget>

namespace varelta {

class PlayBar;

// The position slider as a screen reader sees it: its value is the point of the recording in
// seconds (the bar's own value is a percentage, which reads as "65"), its description says it as a
// time ("01:05 of 40:00"), and a value set through the interface seeks there, as the thumb does.
class PlayBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit PlayBarAccessible(PlayBar* bar);

    // Makes PlayBars known to the accessibility framework; called by every bar, acts once.
    static void install();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text t) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    PlayBar* bar() const;
};

} // namespace varelta
