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
    // From now on threads share at most POOLS pools. Each pool of a thread of its own keeps
    // the end of its free memory for later (about twice the largest block it handed out), which
    // giveBack() cannot return; a shared pool's free memory it can. Once per process.
    static void sharePools();
    static constexpr int POOLS = 1;
};

} // namespace varelta
