#pragma once

#include <QColor>
#include <QFrame>
#include <QList>

namespace varelta {

// A bordered box filled with a two-colour linear gradient, top to bottom. The play screen puts its
// controls on it and the progress bar uses one as its moving fill.
class FillBox : public QFrame {
    Q_OBJECT
public:
    static constexpr QRgb DEFAULT_GRAD1 = 0x3A3A3A;
    static constexpr QRgb DEFAULT_GRAD2 = 0x121212;

    explicit FillBox(QWidget* parent = nullptr);

    QColor grad1() const { return _grad1; }
    QColor grad2() const { return _grad2; }
    // Exactly two colours become the two stops; a list of any other length is ignored.
    void setFillColours(const QList<QRgb>& colours);

    int cornerRadius() const { return _cornerRadius; }
    void setCornerRadius(int radius);
    // A border of width 0 draws none.
    int borderWidth() const { return _borderWidth; }
    void setBorderWidth(int width);
    QColor borderColor() const { return _borderColor; }
    void setBorderColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _grad1{DEFAULT_GRAD1};
    QColor _grad2{DEFAULT_GRAD2};
    int _cornerRadius = 0;
    int _borderWidth = 0;
    QColor _borderColor{0x5A5A5A};
};

} // namespace varelta
