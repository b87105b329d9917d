/*
 * Holds the window layer's process-wide state and carries messages to window procedures. Handles
 * are resolved through the table in State, and a thread's queue is made on first use and
 * registered there by thread id. Work is put on a queue under its mutex, followed by a wake; the
 * owning thread runs sent messages through CallProc in ProcessSentMessages, and Complete then
 * releases the sender in WaitForReply. State's mutex is not recursive, so the lookups must not be
 * called while holding it.
 */
#include "platform/user/WindowManager.h"

#include <pthread.h>

#include <atomic>
#include <chrono>

#include "platform/kernel/Process.h"
#include "platform/kernel/Threads.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"

namespace kn::user {

namespace {
bool g_virtualTime = false;
// The program's own process id, asked of the system once: every message
// sent checks it. A forked child asks again.
std::atomic<DWORD> g_ownProcess{0};
} // namespace

DWORD OwnProcessId() {
    DWORD pid = g_ownProcess.load(std::memory_order_relaxed);
    if (pid == 0) {
        // The static registers the fork handler once. It runs in the child, where the cached id
        // would still be the parent's.
        [[maybe_unused]] static const int forget =
            pthread_atfork(nullptr, nullptr, [] { g_ownProcess.store(0, std::memory_order_relaxed); });
        pid = GetCurrentProcessId();
        g_ownProcess.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

UserState& State() {
    // Created on first use and never destroyed: windows may outlive static
    // destruction order in programs that exit without destroying them.
    static UserState* state = new UserState;
    return *state;
}

DWORD CurrentThreadId() {
    return GetCurrentThreadId();
}

ULONGLONG Now() {
    return GetTickCount64();
}

void SetVirtualTime(bool on) {
    g_virtualTime = on;
}
bool VirtualTime() {
    return g_virtualTime;
}

// The upper 32 bits of a handle hold its process id: 0x0000001200000005 belongs to process 0x12.
DWORD ProcessOfHandle(HWND hwnd) {
    return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(hwnd) >> 32);
}

bool IsForeign(HWND hwnd) {
    DWORD pid = ProcessOfHandle(hwnd);
    return pid != 0 && pid != OwnProcessId();
}

std::shared_ptr<Window> Find(HWND hwnd) {
    if (!hwnd)
        return nullptr;
    UserState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.windows.find(reinterpret_cast<ULONG_PTR>(hwnd));
    if (it == s.windows.end() || it->second->destroyed)
        return nullptr;
    return it->second;
}

// The pointer does not keep the window alive; code that may destroy the window while using it has
// to hold Find's result, as CallProc does.
Window* Get(HWND hwnd) {
    return Find(hwnd).get();
}

std::shared_ptr<MessageQueue> CurrentQueue() {
    thread_local std::shared_ptr<MessageQueue> queue;
    if (!queue) {
        queue = std::make_shared<MessageQueue>();
        queue->threadId = CurrentThreadId();
        UserState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        // The table keeps only a weak reference, so QueueOfThread returns null once the queue's
        // last owner is gone.
        s.queues[queue->threadId] = queue;
    }
    return queue;
}

std::shared_ptr<MessageQueue> QueueOfThread(DWORD threadId) {
    UserState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.queues.find(threadId);
    return it == s.queues.end() ? nullptr : it->second.lock();
}

void Wake(MessageQueue& queue) {
    queue.wake.notify_all();
}

void PostToQueue(MessageQueue& queue, const MSG& msg) {
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.posted.push_back(msg);
    }
    Wake(queue);
}

void PostInput(MessageQueue& queue, const MSG& msg) {
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.input.push_back(msg);
    }
    Wake(queue);
}

LRESULT CallProc(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!w || w->destroyed)
        return 0;
    // The procedure or a hook may destroy the window, so this reference holds the Window until the
    // call returns.
    std::shared_ptr<Window> keep = Find(w->hwnd);
    if (!keep)
        return 0;
    WNDPROC proc = w->proc;
    if (!proc)
        return 0;
    if (HasHook(WH_CALLWNDPROC)) {
        CWPSTRUCT cwp{lParam, wParam, message, w->hwnd};
        LRESULT ignored = 0;
        CallHook(WH_CALLWNDPROC, HC_ACTION, 0, reinterpret_cast<LPARAM>(&cwp), &ignored);
    }
    return proc(w->hwnd, message, wParam, lParam);
}

// The result must be stored before this. For a sender's queue, done is set under the mutex
// WaitForReply checks it with, so the wake cannot fall between its check and its wait.
static void Complete(SentMessage& sm) {
    if (sm.doneMutex) {
        std::lock_guard<std::mutex> lock(*sm.doneMutex);
        sm.done = true;
        sm.doneSignal->notify_all();
    } else if (sm.sender) {
        std::lock_guard<std::mutex> lock(sm.sender->mutex);
        sm.done = true;
        sm.sender->wake.notify_all();
    } else {
        sm.done = true;
    }
}

// Stores no result, so the answer must already be in sm. Setting replied stops ProcessSentMessages
// from overwriting it with the procedure's return value.
void CompleteSent(SentMessage& sm) {
    sm.replied = true;
    Complete(sm);
}

bool ProcessSentMessages(MessageQueue& queue) {
    bool any = false;
    for (;;) {
        std::shared_ptr<SentMessage> sm;
        {
            std::lock_guard<std::mutex> lock(queue.mutex);
            if (queue.sent.empty())
                return any;
            // Taken off under the lock but run without it, so the procedure can use this queue
            // itself.
            sm = queue.sent.front();
            queue.sent.pop_front();
        }
        any = true;
        LPARAM lParam = sm->lParam;
        if (sm->remoteCopyData) {
            sm->copyData.lpData = sm->payload.empty() ? nullptr : sm->payload.data();
            sm->copyData.cbData = static_cast<DWORD>(sm->payload.size());
            lParam = reinterpret_cast<LPARAM>(&sm->copyData);
        }
        Window* w = Get(sm->hwnd);
        queue.inSend.push_back(sm.get());
        LRESULT result = 0;
        // An action runs even when the window is gone; a plain message to a gone window gives 0,
        // so its sender is still released.
        if (sm->action)
            result = sm->action();
        else
            result = w ? CallProc(w, sm->message, sm->wParam, lParam) : 0;
        queue.inSend.pop_back();
        if (!sm->replied) {
            sm->result = result;
            Complete(*sm);
        }
    }
}

bool WaitForReply(MessageQueue& queue, SentMessage& sent, DWORD timeoutMs) {
    // Fixed once, so messages handled during the wait do not extend the timeout.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        ProcessSentMessages(queue);
        std::unique_lock<std::mutex> lock(queue.mutex);
        if (sent.done)
            return true;
        // A message may have arrived after ProcessSentMessages returned; its wake is already past,
        // and its sender may be waiting on this thread.
        if (!queue.sent.empty())
            continue;
        if (timeoutMs == INFINITE) {
            queue.wake.wait(lock);
        } else if (queue.wake.wait_until(lock, deadline) == std::cv_status::timeout && !sent.done &&
                   queue.sent.empty()) {
            return false;
        }
    }
}

} // namespace kn::user
