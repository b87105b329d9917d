#pragma once
// Timers: WM_TIMER comes only when the thread's queue is otherwise empty,
// at most one per timer however late, and time follows GetTickCount (the
// test driver's virtual clock in tests).

#include "platform/user/UserTypes.h"

#define USER_TIMER_MINIMUM 0x0000000A
#define USER_TIMER_MAXIMUM 0x7FFFFFFF

// With a window, returns `id` (a timer of the same window and id is
// replaced); without one, a new id. 0 on failure.
KN_EXPORT UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
KN_EXPORT BOOL KillTimer(HWND hwnd, UINT_PTR id);
