#pragma once

#include "platform/View.h"

namespace varelta {

// The first screen, under the application's exit button and options menu.
class VareltaHomeView : public View {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Varelta Audio Player");

    explicit VareltaHomeView(QWidget* parent = nullptr);
};

} // namespace varelta
