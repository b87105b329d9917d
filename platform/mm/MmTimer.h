#pragma once
// Multimedia timers: callbacks at a period or once after a delay, on one
// timer thread, on the tick clock (timeGetTime, in kernel/Threads.h).
//
// A periodic timer keeps an absolute schedule (start + n x period): a tick
// that comes late runs once, at once, and the ticks it missed are dropped,
// so a callback that takes longer than its period neither overlaps itself
// nor runs in a burst. timeKillEvent returns only when no callback of that
// timer runs and none will follow; called inside that timer's own callback
// it returns at once.
//
// On the test driver's virtual clock the timer thread runs each tick when
// Advance reaches it, and Advance waits for the callback to return.

#include "platform/kernel/Threads.h"
#include "platform/mm/MmSystem.h"

#define TIMERR_NOERROR 0
#define TIMERR_BASE 96
#define TIMERR_NOCANDO (TIMERR_BASE + 1)
#define TIMERR_STRUCT (TIMERR_BASE + 33)

#define TIME_ONESHOT 0x0000
#define TIME_PERIODIC 0x0001
#define TIME_CALLBACK_FUNCTION 0x0000
#define TIME_CALLBACK_EVENT_SET 0x0010
#define TIME_CALLBACK_EVENT_PULSE 0x0020
#define TIME_KILL_SYNCHRONOUS 0x0100

typedef struct timecaps_tag {
    UINT wPeriodMin;
    UINT wPeriodMax;
} TIMECAPS, *PTIMECAPS, *LPTIMECAPS;

// (timer id, 0, user data, 0, 0).
typedef void(CALLBACK* LPTIMECALLBACK)(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1,
                                       DWORD_PTR reserved2);

// A timer of 1 to 1,000,000 ms (else 0). With TIME_CALLBACK_EVENT_SET or
// TIME_CALLBACK_EVENT_PULSE, callback is an event handle that each tick
// sets. The resolution is accepted and not needed. The timer's id, or 0.
KN_EXPORT UINT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);
// TIMERR_NOERROR, or MMSYSERR_INVALPARAM for an id that is not a timer.
KN_EXPORT MMRESULT timeKillEvent(UINT timerId);
KN_EXPORT MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size);
// The timers are always as fine as the clock; periods of 1 to 1,000,000 ms
// are accepted (TIMERR_NOCANDO otherwise) and counted.
KN_EXPORT MMRESULT timeBeginPeriod(UINT period);
KN_EXPORT MMRESULT timeEndPeriod(UINT period);
// The tick clock in milliseconds, as timeGetTime (wType TIME_MS).
KN_EXPORT MMRESULT timeGetSystemTime(LPMMTIME time, UINT size);
