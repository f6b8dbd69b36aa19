#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QSlider;

namespace varelta {

class ButtonEx;

// The play screen's volume: a speaker picture over a row of two step buttons and a vertical
// slider. Every change the user makes is announced with the new volume; a change made in code is not.
class VolumeControlVert : public QWidget {
    Q_OBJECT
public:
    // The slider counts in hundredths, so a step of 0.1 is exact.
    static constexpr int SCALE = 100;
    static constexpr double STEP = 0.1;

    explicit VolumeControlVert(QWidget* parent = nullptr);

    // 0 (silent) to 1 (full); writing it moves the slider and announces nothing.
    double volume() const;
    void setVolume(double volume);

    // What the slider's tip shows for a volume: 0.5 gives "50%".
    static QString dataTip(double volume);

    QSlider* volumeSlider() const { return _volumeSlider; }
    ButtonEx* stepUpButton() const { return _up; }
    ButtonEx* stepDownButton() const { return _down; }

signals:
    void volumeChange(double volume);

private:
    void step(double by);
    void showTip();

    QLabel* _image;
    ButtonEx* _up;
    ButtonEx* _down;
    QSlider* _volumeSlider;
    bool _quiet = false;
};

} // namespace varelta
