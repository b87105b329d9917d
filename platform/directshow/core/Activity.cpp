/*
 * Keeps one process-wide count of busy streaming threads and a list of those parked in a wait, all
 * behind a single lock. Announce raises the count and Leave lowers it. In between, Wait lowers it
 * while a streaming thread blocks, and either Signal or the returning waiter raises it again.
 * WaitQuiet sleeps on a condition variable that is notified when the count falls to zero, so an
 * Announce without its Leave would keep it from ever seeing quiet.
 */
#include "platform/directshow/core/Activity.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/kernel/Handles.h"
#include "platform/kernel/Threads.h"

namespace kn::dshow {

namespace {

// Sits on the stack of the thread inside Wait, so it has to be off the list before that call
// returns.
struct Waiter {
    std::vector<HANDLE> handles; // empty once counted busy again
};

struct State {
    std::mutex lock;
    std::condition_variable quiet;
    int busy = 0;
    std::vector<Waiter*> waiting;
};

State& Shared() {
    static State* state = new State; // streaming threads may outlive static destruction
    return *state;
}

thread_local bool t_streaming = false;

void Idle(State& s) {
    if (--s.busy == 0)
        s.quiet.notify_all();
}

// Counts a waiter busy again and takes it off the list. Lock held.
void Wake(State& s, Waiter* w) {
    w->handles.clear();
    s.waiting.erase(std::remove(s.waiting.begin(), s.waiting.end(), w), s.waiting.end());
    ++s.busy;
}

} // namespace

void StreamingActivity::Announce() {
    State& s = Shared();
    std::lock_guard<std::mutex> g(s.lock);
    ++s.busy;
}

void StreamingActivity::Adopt() {
    t_streaming = true;
}

void StreamingActivity::Leave() {
    t_streaming = false;
    State& s = Shared();
    std::lock_guard<std::mutex> g(s.lock);
    Idle(s);
}

bool StreamingActivity::OnStreamingThread() {
    return t_streaming;
}

DWORD StreamingActivity::Wait(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (!t_streaming)
        return WaitForMultipleObjects(count, handles, waitAll, milliseconds);
    State& s = Shared();
    Waiter self;
    {
        std::lock_guard<std::mutex> g(s.lock);
        // Signal sets its events under this lock, so an event set before
        // this point is seen here and the thread never counts as idle.
        DWORD now = WaitForMultipleObjects(count, handles, waitAll, 0);
        if (now != WAIT_TIMEOUT || milliseconds == 0)
            return now;
        self.handles.assign(handles, handles + count);
        s.waiting.push_back(&self);
        Idle(s);
    }
    DWORD result = WaitForMultipleObjects(count, handles, waitAll, milliseconds);
    std::lock_guard<std::mutex> g(s.lock);
    // Still listed after a timeout or when the handle was set by a plain SetEvent. After Signal
    // the handles are empty, and counting again would leave the total one too high.
    if (!self.handles.empty())
        Wake(s, &self);
    return result;
}

void StreamingActivity::Signal(HANDLE event) {
    State& s = Shared();
    std::lock_guard<std::mutex> g(s.lock);
    std::vector<Waiter*> woken;
    // Matches are gathered first because Wake erases from s.waiting, which would invalidate this
    // loop's iterator.
    for (Waiter* w : s.waiting)
        if (std::find(w->handles.begin(), w->handles.end(), event) != w->handles.end())
            woken.push_back(w);
    for (Waiter* w : woken)
        Wake(s, w);
    // SetEvent fails on a semaphore handle, and that failure selects the release by one.
    if (!SetEvent(event))
        ReleaseSemaphore(event, 1, nullptr);
}

bool StreamingActivity::WaitQuiet(DWORD milliseconds) {
    State& s = Shared();
    std::unique_lock<std::mutex> g(s.lock);
    return s.quiet.wait_for(g, std::chrono::milliseconds(milliseconds), [&] { return s.busy <= 0; });
}

int StreamingActivity::Busy() {
    State& s = Shared();
    std::lock_guard<std::mutex> g(s.lock);
    return s.busy;
}

} // namespace kn::dshow
