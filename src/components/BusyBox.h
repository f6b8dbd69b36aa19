#pragma once

#include <QFrame>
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
class BusyBox : public QFrame {
    Q_OBJECT
public:
    static constexpr int WIDTH = 200;
    static constexpr int HEIGHT = 100;
    static constexpr int CORNER_RADIUS = 5;
    static constexpr int BORDER_WEIGHT = 4;

    explicit BusyBox(QWidget* parent = nullptr);

    QString label() const { return _label; }
    void setLabel(const QString& label);
    BusyIndicator* busyInd() const { return _busyInd; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void centre();

    QString _label;
    BusyIndicator* _busyInd;
    QLabel* _text;
};

} // namespace varelta
