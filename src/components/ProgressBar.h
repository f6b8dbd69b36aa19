#pragma once

#include <QWidget>

class QVariantAnimation;

namespace varelta {

class FillBox;

// A whole-number percentage shown as the filled part of a framed strip. A new value moves the fill
// smoothly from where the last move was heading to its new width.
class ProgressBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int ANIMATION_MS = 250;
    static constexpr int DEFAULT_HEIGHT = 14;

    explicit ProgressBar(QWidget* parent = nullptr);

    int valuePcent() const { return _pcent; }
    // Clamped to 0..100. The fill's target width is taken from the frame's width now; a later
    // resize of the frame does not move it until the next value.
    void setValuePcent(int pcent);
    int cornerRadius() const { return _cornerRadius; }
    void setCornerRadius(int radius);
    int borderWidth() const { return _borderWidth; }

    // The frame; its corners and border follow cornerRadius and borderWidth.
    FillBox* frame() const { return _bCon; }
    FillBox* fill() const { return _fBox; }
    QVariantAnimation* changeWidth() const { return _changeWidth; }
    int widthFrom() const { return _widthFrom; }
    int widthTo() const { return _widthTo; }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeFill(int width);

    FillBox* _bCon;
    FillBox* _fBox;
    QVariantAnimation* _changeWidth;
    int _pcent = 0;
    int _widthFrom = 0;
    int _widthTo = 0;
    int _cornerRadius = 3;
    int _borderWidth = 1;
};

} // namespace varelta
