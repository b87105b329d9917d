/*
 * Holds the shared look record and a table of recursive mutexes, built on first use and indexed by
 * lock number. Numbers outside 0 to CRIT_MAX - 1 are ignored.
 */
#include "platform/mfc/AfxGlobals.h"

#include <array>
#include <mutex>

AUX_DATA afxData;

namespace {

std::array<std::recursive_mutex, CRIT_MAX>& Locks() {
    static std::array<std::recursive_mutex, CRIT_MAX> locks;
    return locks;
}

} // namespace

void AFXAPI AfxLockGlobals(int nLockType) {
    if (nLockType >= 0 && nLockType < CRIT_MAX)
        Locks()[static_cast<size_t>(nLockType)].lock();
}

void AFXAPI AfxUnlockGlobals(int nLockType) {
    if (nLockType >= 0 && nLockType < CRIT_MAX)
        Locks()[static_cast<size_t>(nLockType)].unlock();
}
