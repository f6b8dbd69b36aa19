#pragma once

#include "admin/AdminUI.h"

namespace varelta {

// The editor form of a playlist: name (required, unique) and description; no child lists.
class PlaylistAdmin : public AdminUI {
    Q_OBJECT
public:
    explicit PlaylistAdmin(QWidget* parent = nullptr) : AdminUI(parent) {}
};

} // namespace varelta
