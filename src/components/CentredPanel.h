#pragma once

#include <QFrame>

namespace varelta {

// A framed dark panel that keeps itself centred in its parent, also when the parent is resized or
// the panel moves to another parent. The busy box and the progress box are such panels.
class CentredPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int CORNER_RADIUS = 5;
    static constexpr int BORDER_WEIGHT = 4;

    explicit CentredPanel(QWidget* parent = nullptr);

protected:
    // Puts the panel in the middle of its parent; a panel whose size follows the parent's sizes
    // itself first.
    virtual void centre();

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace varelta
