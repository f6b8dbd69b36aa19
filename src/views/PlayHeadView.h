#pragma once

#include "components/ListUI.h"

namespace varelta {

// The user's playlists by name: add, edit and delete them in the playlist form, open one to see its
// entries. Pushed with the last-played playlist entry as data object (the home menu's resume entry),
// it goes on at once to that entry's playlist, which plays it.
class PlayHeadView : public ListUI {
    Q_OBJECT
public:
    explicit PlayHeadView(QWidget* parent = nullptr);

protected:
    void onAddedToDisplay() override;
    void onActivated() override;
};

} // namespace varelta
