#include "platform/FreedMemory.h"

#include <QThreadPool>

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace varelta {

void FreedMemory::giveBack() {
#if defined(__GLIBC__)
    // Every pool, not only the calling thread's: the free pages inside them go back too.
    malloc_trim(0);
#endif
}

void FreedMemory::giveBackSoon() {
    QThreadPool::globalInstance()->start(&FreedMemory::giveBack);
}

void FreedMemory::sharePools() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_ARENA_MAX, POOLS); });
#endif
}

} // namespace varelta
