/*
 * Keeps a busy flag and what the latest enter found there in the caller's record, so a nested call
 * can return at once.
 */
#include "converter/engine/base/SafeProc.h"

namespace framemill {

void SafeInit(QSafeRec& guard) {
    guard.busy = 0;
    guard.foundBusy = 0;
}

bool SafeEnter(QSafeRec& guard) {
    guard.foundBusy = guard.busy;
    guard.busy = -1;
    return guard.foundBusy != 0;
}

bool SafeLeave(QSafeRec& guard) {
    guard.busy = 0;
    return guard.foundBusy == 0;
}

bool SafeIsFree(const QSafeRec& guard) {
    return guard.busy == 0;
}

} // namespace framemill
