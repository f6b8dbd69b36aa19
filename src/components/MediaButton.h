#pragma once

#include "ui/components/ButtonEx.h"

namespace varelta {

// The play screen's icon button (Play, Pause, Stop, Reset): a black kit button, so the press
// colour stands out against it.
class MediaButton : public ButtonEx {
    Q_OBJECT
public:
    static constexpr int WIDTH = 62;
    static constexpr int HEIGHT = 64;
    static constexpr QRgb CHROME_COLOR = 0x000000;
    // The picture's side; the main action of a row may take a larger one.
    static constexpr int ICON = 32;
    static constexpr int MAIN_ICON = 44;

    explicit MediaButton(const QIcon& icon = {}, QWidget* parent = nullptr);
};

} // namespace varelta
