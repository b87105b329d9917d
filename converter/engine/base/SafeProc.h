#pragma once
// A guard that keeps an event handler from running inside itself (through
// message processing while it runs). A handler calls SafeEnter and returns
// at once when it says true; otherwise it runs its body and calls SafeLeave
// at the end, also when the body fails.

#include "platform/base/Types.h"

namespace framemill {

struct QSafeRec {
    BOOL busy = 0;
    BOOL foundBusy = 0;
};

void SafeInit(QSafeRec& guard);
// True when the guarded code is already running.
bool SafeEnter(QSafeRec& guard);
// True when the matching enter had found the guard free.
bool SafeLeave(QSafeRec& guard);
bool SafeIsFree(const QSafeRec& guard);

} // namespace framemill
