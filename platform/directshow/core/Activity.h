#pragma once
// Which streaming threads are at work, so that a test on the virtual clock
// moves time on only when every streaming thread waits.
//
// Threads started by CAMThread count as busy from the moment they are
// created until they end, except while they wait through Wait below. A
// wait on an event that is set through Signal counts the waiter busy again
// at the moment the event is set, so no wake-up can be missed between the
// signal and the waiter's return. Waits and signals of other threads and
// other code are plain kernel calls.

#include "platform/base/Types.h"

namespace kn::dshow {

class KN_EXPORT StreamingActivity {
public:
    // Called by the creator of a streaming thread before it starts, and by
    // the thread itself: Adopt at its start, Leave at its end.
    static void Announce();
    static void Adopt();
    static void Leave();
    // True on a thread started by CAMThread.
    static bool OnStreamingThread();

    // WaitForMultipleObjects that marks a streaming thread idle meanwhile.
    static DWORD Wait(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
    static DWORD Wait(HANDLE handle, DWORD milliseconds) { return Wait(1, &handle, FALSE, milliseconds); }
    // Sets an event (or releases a semaphore by one) and counts its waiters
    // busy.
    static void Signal(HANDLE eventOrSemaphore);

    // Waits on the real clock, at most `milliseconds`, until no streaming
    // thread is busy; false when some still were.
    static bool WaitQuiet(DWORD milliseconds);
    // The number of streaming threads at work now.
    static int Busy();
};

} // namespace kn::dshow
