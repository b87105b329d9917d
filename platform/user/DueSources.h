#pragma once
// Things that happen at moments of the tick clock besides window timers:
// multimedia timers, wave devices and sound buffers. While the test driver
// holds the virtual clock, such a source does its work only when Advance
// hands it time; Advance stops at each moment a source names, as it stops
// at timers, so that everything happens at its exact virtual time.
//
// A source is registered while it exists on the virtual clock and removed
// when it ends; the registry keeps it alive while a call into it runs.

#include <memory>

#include "platform/base/Types.h"

namespace kn {

class KN_EXPORT DueSource {
public:
    virtual ~DueSource();
    // The next moment (milliseconds of the tick clock, later than the time
    // it was last given) at which the source has work; false when it has
    // none. Waits until the source has finished what it is doing.
    virtual bool NextDue(ULONGLONG* due) = 0;
    // Does everything that is due up to and including `now`, and returns
    // when it has done it.
    virtual void RunUntil(ULONGLONG now) = 0;
};

KN_EXPORT void AddDueSource(std::shared_ptr<DueSource> source);
KN_EXPORT void RemoveDueSource(const DueSource* source);

// The earliest moment any source names; false when none has work.
KN_EXPORT bool NextSourceDue(ULONGLONG* due);
// Lets every source do what is due up to `now`.
KN_EXPORT void RunDueSources(ULONGLONG now);

// True while the tick clock is the test driver's virtual clock.
KN_EXPORT bool VirtualClockRunning();

// Waits of a program that blocks its thread for a while (a deck command,
// a pause between two device calls), on the tick clock. On the real clock
// they are Sleep and WaitForSingleObject. While the test driver holds the
// virtual clock, a wait on the driver's thread moves the virtual clock
// itself, as far as the wait lasts: clocked sources do what falls due
// meanwhile, while window timers and messages wait as they would for a busy
// program. TickWait returns WAIT_OBJECT_0 once `object` is signalled, else
// WAIT_TIMEOUT when the time is up (INFINITE waits as long as it takes).
KN_EXPORT DWORD TickWait(HANDLE object, DWORD ms);
KN_EXPORT void TickSleep(DWORD ms);

} // namespace kn
