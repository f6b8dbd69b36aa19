#pragma once

#include "components/CentredPanel.h"

#include <QString>

class QLabel;
class QTimer;

namespace varelta {

// A spinning ring; it turns only while it is visible.
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int STEP_MS = 40;
    static constexpr int STEPS = 12;

    explicit BusyIndicator(QWidget* parent = nullptr);
    bool isSpinning() const;
    int step() const { return _step; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* _timer;
    int _step = 0;
};

// The framed panel with a spinner and a line of text that a screen shows, centred over its content,
// while the next screen is being prepared or while it is being left. Hidden by default.
class BusyBox : public CentredPanel {
    Q_OBJECT
public:
    static constexpr int WIDTH = 200;
    static constexpr int HEIGHT = 100;

    explicit BusyBox(QWidget* parent = nullptr);

    QString label() const { return _label; }
    void setLabel(const QString& label);
    BusyIndicator* busyInd() const { return _busyInd; }

private:
    QString _label;
    BusyIndicator* _busyInd;
    QLabel* _text;
};

} // namespace varelta
