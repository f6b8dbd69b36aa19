#pragma once

#include "ui/components/PopUp.h"

#include <QString>

class QLabel;

namespace varelta {

// A small hint anchored to a control: a title line over a few lines of text, white on the callout's
// dark frame. A tap on it, or anywhere else, closes it; so may its owner at any time.
class CalloutTitled : public PopUp {
    Q_OBJECT
public:
    static constexpr QRgb TEXT_COLOR = 0xFFFFFF;

    explicit CalloutTitled(QWidget* owner = nullptr);

    QString title() const { return _title; }
    // "\r" breaks lines.
    QString text() const { return _text; }
    // Sets the title and the text and opens the hint anchored to `owner`.
    void setCallout(const QString& title, const QString& text, QWidget* owner);

    QLabel* titleLabel() const { return _titleLabel; }
    QLabel* textLabel() const { return _textLabel; }

protected:
    QSize panelSize(const QSize& layer) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString _title;
    QString _text;
    QLabel* _titleLabel;
    QLabel* _textLabel;
};

} // namespace varelta
