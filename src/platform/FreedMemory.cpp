#include "platform/FreedMemory.h"

#include <QThreadPool>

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

} // namespace varelta
