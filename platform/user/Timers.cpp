// Timers of windows and threads. A timer is due when its time has come;
// WM_TIMER is made from the earliest due timer only when the queue has
// nothing else, and taking it sets the timer's next time from now, so a
// late timer fires once, not once per missed period.

#include <algorithm>

#include "platform/kernel/Errors.h"
#include "platform/user/Messages.h"
#include "platform/user/Timers.h"
#include "platform/user/Window.h"
#include "platform/user/WindowManager.h"

using namespace kn::user;

namespace {

// SetTimer takes ids for timers without a window from here and counts on past ids that the queue
// already uses.
UINT_PTR g_nextThreadTimer = 0x7F00;

// Decides whether a timer passes the window filter of a message request; no filter lets every
// timer through.
bool Matches(const Timer& t, HWND filter) {
    if (!filter)
        return true;
    // A filter of -1 asks for timers that belong to the thread and to no window.
    if (filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)))
        return t.hwnd == nullptr;
    // Timers of windows below the filter window count as well, as far down as IsChild reaches.
    return t.hwnd == filter || IsChild(filter, t.hwnd);
}

// Without a window the caller's own queue is meant; a handle that names no window gives null,
// which callers must test.
std::shared_ptr<MessageQueue> QueueFor(HWND hwnd) {
    if (!hwnd)
        return CurrentQueue();
    Window* w = Get(hwnd);
    return w ? w->queue : nullptr;
}

} // namespace

namespace kn::user {

// Scans for the smallest due time that has come. The comparison is strict, so of two timers due at
// the same moment the one stored first wins. With `remove` false the timer stays due and the next
// call finds it again.
bool NextTimer(MessageQueue& q, HWND filter, bool remove, MSG* msg) {
    ULONGLONG now = Now();
    Timer* best = nullptr;
    for (Timer& t : q.timers)
        if (t.due <= now && Matches(t, filter) && (!best || t.due < best->due))
            best = &t;
    if (!best)
        return false;
    *msg = MSG{};
    msg->hwnd = best->hwnd;
    msg->message = WM_TIMER;
    msg->wParam = best->id;
    msg->lParam = reinterpret_cast<LPARAM>(best->proc);
    msg->time = static_cast<DWORD>(now);
    msg->pt = State().cursorPos;
    // With a due time of 100, a period of 50 and a call at 230, the next time is 280, not 150.
    if (remove)
        best->due = now + best->elapse;
    return true;
}

// Leaves `*due` untouched and returns false when there are no timers; `any` keeps the first
// comparison from reading a value the caller never set.
bool NextTimerDue(MessageQueue& q, ULONGLONG* due) {
    bool any = false;
    for (const Timer& t : q.timers)
        if (!any || t.due < *due) {
            *due = t.due;
            any = true;
        }
    return any;
}

// A WM_TIMER carries its procedure in lParam. This tells whether a timer with that window, id and
// procedure still exists, so one killed or given another procedure since no longer counts.
bool IsLiveTimerProc(HWND hwnd, UINT_PTR id, TIMERPROC proc) {
    std::shared_ptr<MessageQueue> q = QueueFor(hwnd);
    if (!q)
        return false;
    for (const Timer& t : q->timers)
        if (t.hwnd == hwnd && t.id == id && t.proc == proc)
            return true;
    return false;
}

// Finds the queue through the window handle, so FreeWindow calls it while the handle still
// resolves.
void FreeWindowTimers(HWND hwnd) {
    std::shared_ptr<MessageQueue> q = QueueFor(hwnd);
    if (!q)
        return;
    q->timers.erase(
        std::remove_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
        q->timers.end());
}

} // namespace kn::user

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    std::shared_ptr<MessageQueue> q = QueueFor(hwnd);
    if (!q) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Only the thread that owns a window may set its timers.
    if (hwnd && q->threadId != CurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    // A period of 0 becomes 10 ms.
    elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    if (!hwnd) {
        // Without a window the given id counts only if such a timer already runs; otherwise it is
        // replaced by a fresh one.
        bool exists = id && std::any_of(q->timers.begin(), q->timers.end(),
                                        [&](const Timer& t) { return !t.hwnd && t.id == id; });
        if (!exists) {
            do {
                id = g_nextThreadTimer++;
            } while (
                std::any_of(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.id == id; }));
        }
    }
    for (Timer& t : q->timers)
        if (t.hwnd == hwnd && t.id == id) {
            // Replacing keeps the timer's place in the list but starts its period again from now.
            t.elapse = elapse;
            t.proc = proc;
            t.due = Now() + elapse;
            return hwnd ? (id ? id : 1) : id;
        }
    q->timers.push_back({hwnd, id, elapse, proc, Now() + elapse});
    Wake(*q);
    // A window timer may have id 0; it is stored as 0, but 1 is returned because 0 means failure.
    return hwnd ? (id ? id : 1) : id;
}

// Window and id must both match the stored ones.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    std::shared_ptr<MessageQueue> q = QueueFor(hwnd);
    if (!q)
        return FALSE;
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == q->timers.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    q->timers.erase(it);
    return TRUE;
}
