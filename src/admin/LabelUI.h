#pragma once

#include <QLabel>

namespace varelta {

// A caption of the editor form: a label with 12 pixels of space above its text, so each caption
// starts a new group with the editor below it.
class LabelUI : public QLabel {
    Q_OBJECT
public:
    static constexpr int SPACE_ABOVE = 12;
    static inline const QString STYLE = QStringLiteral("formCaptionStyle");

    explicit LabelUI(const QString& text = {}, QWidget* parent = nullptr);
};

} // namespace varelta
