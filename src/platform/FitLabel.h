#pragma once

#include <QLabel>

namespace varelta {

// A label whose text is fitted to its width by TextFit: smaller first, then, where the label is
// tall enough, on two lines, and cut only after that. text() stays the full text.
class FitLabel : public QLabel {
    Q_OBJECT
public:
    explicit FitLabel(QWidget* parent = nullptr);

    // As narrow as an ellipsis: a long text never widens the layout it sits in.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace varelta
