#pragma once

namespace varelta {

// The application-wide busy pointer. Showing it twice and removing it once leaves it removed: callers
// show it before a slow step and whoever finishes the step removes it (a message box once placed).
class BusyPointer {
public:
    static void show();
    static void remove();
    static bool isShown();
};

} // namespace varelta
