#pragma once

#include <optional>
#include <string>

namespace varelta {

// The place a listener has reached, kept in a small table of its own while a recording sounds, so a
// program killed by the system or a crash loses at most a few seconds. It is never the detail row:
// any update of a row that holds a recording rewrites the whole recording. Leaving the play screen
// normally clears it; a checkpoint still there at the next start is applied to the detail row and to
// the last-played setting, so the home menu's "Resume" offers that point.
//
// Its table is made by createResumePointTable (CatalogueClasses.h). Writes go through ADM's data
// manager; a failed one is reported by the return value only.
class ResumePoint {
public:
    std::string empThreeUid;
    // Empty when the item was not played from a playlist.
    std::string playItemUid;
    double position = 0;

    // Replaces the one checkpoint; true when written.
    static bool save(const ResumePoint& point);
    static std::optional<ResumePoint> load();
    static bool clear();
    // Moves a checkpoint left by a program that did not leave its play screen into the detail row's
    // position and the matching last-played setting, then clears it. True when one was applied.
    static bool applyPending();
};

} // namespace varelta
