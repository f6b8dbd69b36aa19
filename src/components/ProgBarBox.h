#pragma once

#include <QFrame>
#include <QString>

class QLabel;

namespace varelta {

class ButtonEx;
class ProgressBar;

// A caption, a progress bar and a cancel button in a framed box centred in its parent. The box
// gives the button no action: its owner connects to it.
class ProgBarBox : public QFrame {
    Q_OBJECT
public:
    static constexpr int MIN_WIDTH = 200;
    static constexpr int CORNER_RADIUS = 5;
    static constexpr int BORDER_WEIGHT = 4;

    explicit ProgBarBox(QWidget* parent = nullptr);

    QString label() const { return _label; }
    void setLabel(const QString& label);
    int valuePcent() const;
    void setValuePcent(int pcent);

    ProgressBar* progBar() const { return _progBar; }
    ButtonEx* butCancelLoad() const { return _butCancelLoad; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void centre();

    QString _label;
    QLabel* _caption;
    ProgressBar* _progBar;
    ButtonEx* _butCancelLoad;
};

} // namespace varelta
