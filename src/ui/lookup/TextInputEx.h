#pragma once

#include <QLineEdit>

namespace varelta {

// The kit's single-line text input: black text on the light, rounded field of a mobile text input.
// Gaining the focus puts the caret after the last character with nothing selected, so a tap into a
// filled field goes on typing instead of replacing it.
class TextInputEx : public QLineEdit {
    Q_OBJECT
public:
    explicit TextInputEx(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void focusInEvent(QFocusEvent* event) override;
};

} // namespace varelta
