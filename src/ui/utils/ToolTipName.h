#pragma once

#include <QObject>

class QWidget;

namespace varelta {

// An icon-only button says what it does in its tooltip; apply() lets the same words name it for a
// screen reader, now and whenever the tooltip changes, unless the button is given a name of its own.
class ToolTipName : public QObject {
    Q_OBJECT
public:
    static void apply(QWidget* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ToolTipName(QWidget* button);
    void follow(QWidget* button);

    QString _copied; // the name last copied from the tooltip
};

} // namespace varelta
