#pragma once

#include "components/CentredPanel.h"

#include <QString>

class QLabel;

namespace varelta {

class ButtonEx;
class ProgressBar;

// A caption, a progress bar and a cancel button in a framed box centred in its parent. The box
// gives the button no action: its owner connects to it.
class ProgBarBox : public CentredPanel {
    Q_OBJECT
public:
    static constexpr int MIN_WIDTH = 200;

    explicit ProgBarBox(QWidget* parent = nullptr);

    QString label() const { return _label; }
    void setLabel(const QString& label);
    int valuePcent() const;
    void setValuePcent(int pcent);

    ProgressBar* progBar() const { return _progBar; }
    ButtonEx* butCancelLoad() const { return _butCancelLoad; }

protected:
    // As wide as its caption asks, at least MIN_WIDTH, at most the parent's width.
    void centre() override;

private:

    QString _label;
    QLabel* _caption;
    ProgressBar* _progBar;
    ButtonEx* _butCancelLoad;
};

} // namespace varelta
