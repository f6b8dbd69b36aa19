#pragma once

namespace varelta {

// Memory the program has freed but the C library keeps for later: after a download, the megabyte
// buffers that its threads let go stay in per-thread pools and count as held.
class FreedMemory {
public:
    // Hands what the pools hold free back to the system (where the C library can); takes a few
    // milliseconds, so it belongs on a thread that no frame waits for.
    static void giveBack();
    // The same, on a pool thread, without waiting for it.
    static void giveBackSoon();
};

} // namespace varelta
