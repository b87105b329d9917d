// Sending, posting, retrieving and dispatching messages.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/base/Strings.h"
#include "platform/kernel/Errors.h"
#include "platform/kernel/Threads.h"
#include "platform/user/CrossProcess.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/InputScript.h"
#include "platform/user/Paint.h"
#include "platform/user/Reply.h"
#include "platform/user/ScreenLink.h"
#include "platform/user/Window.h"
#include "platform/user/WindowManager.h"

using namespace kn::user;

namespace {

// Sends to a window of another program give up after this long, so that a
// program that hangs cannot hang its peers.
constexpr DWORD kRemoteSendTimeout = 30000;
// With the virtual clock nothing but another thread or program can end a
// wait; a thread that waits this long in a test has lost its script.
constexpr int kVirtualStallSeconds = 30;

// Called by Retrieve and WaitMessage when they have found nothing to deliver. A true result makes
// them look at the queue again instead of sleeping, so the hook must return false once it has
// nothing more to add.
kn::IdleHook g_idleHook = nullptr;
void* g_idleContext = nullptr;

// Two zeros mean no filter. Otherwise both ends belong to the range.
bool InFilter(UINT message, UINT min, UINT max) {
    if (min == 0 && max == 0)
        return true;
    return message >= min && message <= max;
}

// A filter of -1 picks only messages without a window, such as those from PostThreadMessageA. A
// real window also takes in the messages of its descendants.
bool WindowMatches(HWND msgHwnd, HWND filter) {
    if (!filter)
        return true;
    if (filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)))
        return msgHwnd == nullptr;
    return msgHwnd == filter || IsChild(filter, msgHwnd);
}

// The caller must hold the queue's mutex. Takes the oldest message that passes both filters; those
// skipped keep their place. Erasing invalidates the iterator, so the function returns straight
// after.
bool FindInDeque(std::deque<MSG>& q, HWND filter, UINT min, UINT max, bool remove, MSG* out) {
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (WindowMatches(it->hwnd, filter) && InFilter(it->message, min, max)) {
            *out = *it;
            if (remove)
                q.erase(it);
            return true;
        }
    }
    return false;
}

// Handles are collected under the lock but used after it is released, since a window procedure may
// create or destroy windows. One destroyed in between is caught by the lookup in the send or post.
void BroadcastLocal(bool send, UINT message, WPARAM wParam, LPARAM lParam) {
    std::vector<HWND> targets;
    {
        UserState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        for (Window* w : s.topLevel)
            if (!w->destroyed && !w->messageOnly)
                targets.push_back(w->hwnd);
    }
    for (HWND h : targets) {
        if (send)
            SendMessageA(h, message, wParam, lParam);
        else
            PostMessageA(h, message, wParam, lParam);
    }
}

// One pass over the queue in the platform's order. True when a message was found.
bool TryRetrieve(MessageQueue& q, LPMSG msg, HWND filter, UINT min, UINT max, bool remove) {
    // Runs again whenever a step used something up without yielding a message: a device event, or
    // input that was swallowed. The order of the steps is the priority: sent, posted, quit, input,
    // paint, timer.
    for (;;) {
        // Sent messages are handled here and not returned to the caller. The mutex is not held,
        // because window procedures run inside this call.
        ProcessSentMessages(q);
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            if (FindInDeque(q.posted, filter, min, max, remove, msg))
                return true;
            // Quit is a flag, looked at only when no posted message matches, so messages posted
            // before or after it still come first. It ignores the filters, and a peek without
            // removal leaves it set.
            if (q.quit) {
                *msg = MSG{};
                msg->message = WM_QUIT;
                msg->wParam = static_cast<WPARAM>(q.quitCode);
                msg->time = static_cast<DWORD>(Now());
                if (remove)
                    q.quit = false;
                return true;
            }
        }
        MSG in{};
        bool haveInput = false;
        std::function<void()> device;
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            haveInput = FindInDeque(q.input, filter, min, max, remove, &in);
            // Raw device events wait until the finished input is used up, and are taken one per
            // pass. The event is moved out under the lock but run without it; the next pass then
            // looks at the queue afresh.
            if (!haveInput && q.input.empty() && !q.deviceInput.empty()) {
                device = std::move(q.deviceInput.front());
                q.deviceInput.pop_front();
            }
        }
        if (device) {
            device();
            continue;
        }
        if (haveInput) {
            // Input may be swallowed by a hook or turned into another message.
            if (!PrepareInputMessage(&in, remove)) {
                // Input that no window can take (a key while no window has
                // the focus) is taken out by a peek too, as a removal would
                // (the key state still sees it), or the peek would find it
                // again forever.
                if (!remove) {
                    MSG taken{};
                    bool found = false;
                    {
                        std::lock_guard<std::mutex> lock(q.mutex);
                        found = FindInDeque(q.input, filter, min, max, true, &taken);
                    }
                    if (found)
                        PrepareInputMessage(&taken, true);
                }
                continue;
            }
            *msg = in;
            return true;
        }
        // WM_PAINT is made up on the spot and stored in no queue, so remove makes no difference:
        // it is reported for as long as FindWindowToPaint names a window.
        if (InFilter(WM_PAINT, min, max)) {
            if (Window* w = FindWindowToPaint(q, filter)) {
                *msg = MSG{};
                msg->hwnd = w->hwnd;
                msg->message = WM_PAINT;
                msg->time = static_cast<DWORD>(Now());
                return true;
            }
        }
        // Timers come last, so a steady stream of other messages holds them back.
        if (InFilter(WM_TIMER, min, max) && NextTimer(q, filter, remove, msg))
            return true;
        return false;
    }
}

// With wait set it returns only once it has a message; without it, after one try. The shared
// pointer keeps the queue alive for the whole call.
bool Retrieve(LPMSG msg, HWND filter, UINT min, UINT max, UINT flags, bool wait) {
    std::shared_ptr<MessageQueue> queue = CurrentQueue();
    MessageQueue& q = *queue;
    bool remove = (flags & PM_REMOVE) != 0;
    for (;;) {
        if (TryRetrieve(q, msg, filter, min, max, remove)) {
            // GetMessageTime and GetMessagePos report these values, so a mere peek must not change
            // them.
            if (remove) {
                q.lastTime = msg->time;
                q.lastPos = msg->pt;
            }
            // The hook gets the caller's own MSG and may rewrite it, so callers have to read the
            // message after this point.
            if (HasHook(WH_GETMESSAGE)) {
                LRESULT ignored = 0;
                CallHook(WH_GETMESSAGE, HC_ACTION, remove ? PM_REMOVE : PM_NOREMOVE,
                         reinterpret_cast<LPARAM>(msg), &ignored);
            }
            return true;
        }
        if (!wait)
            return false;
        if (!VirtualTime())
            kn::user::StartInputScriptAtIdle();
        if (g_idleHook && g_idleHook(g_idleContext))
            continue;
        // Only a wait without any filter advances the script here; a filtered one goes on to
        // sleep.
        if (!VirtualTime() && !filter && min == 0 && max == 0 && kn::user::RunInputScriptAtIdle())
            continue;
        // What was drawn goes to the screen before the thread waits.
        FlushPresentation();
        // Looks again at what may have arrived since the pass above. The lock is then held until
        // the wait itself releases it, so a message queued in between is not slept through.
        std::unique_lock<std::mutex> lock(q.mutex);
        if (!q.sent.empty() || !q.posted.empty() || !q.input.empty() || !q.deviceInput.empty() || q.quit)
            continue;
        // Counts only real sleeps, since the checks above have already sent the other cases back
        // to the top.
        ++q.idleWaits;
        ULONGLONG due = 0;
        bool timer = !VirtualTime() && NextTimerDue(q, &due);
        // Under the virtual clock no timer can end the sleep by itself. If the time runs out with
        // nothing queued, the process is aborted, so a test fails instead of hanging.
        if (VirtualTime()) {
            if (q.wake.wait_for(lock, std::chrono::seconds(kVirtualStallSeconds)) ==
                    std::cv_status::timeout &&
                q.sent.empty() && q.posted.empty() && q.input.empty() && !q.quit) {
                std::fprintf(stderr, "window layer: the message loop waits for input that never comes "
                                     "(the test gave no more input)\n");
                std::abort();
            }
        } else if (timer) {
            ULONGLONG now = Now();
            // The values are unsigned: with due at 1000 and now at 1005 the difference would wrap
            // to a huge wait. An overdue timer skips the wait and is found by the next pass.
            if (due > now)
                q.wake.wait_for(lock, std::chrono::milliseconds(due - now));
        } else {
            // A wake-up without cause does no harm, as the loop tests everything again.
            q.wake.wait(lock);
        }
    }
}

} // namespace

namespace kn {
namespace user {
unsigned IdleWaits() {
    return CurrentQueue()->idleWaits;
}
} // namespace user

// A null hook switches the idle call off; the context is handed back to the hook unchanged.
void SetIdleHook(IdleHook hook, void* context) {
    g_idleHook = hook;
    g_idleContext = context;
}

bool RunIdleHook() {
    return g_idleHook && g_idleHook(g_idleContext);
}
} // namespace kn

// The result starts at 0, so a failed send looks the same as a window that answered 0. INFINITE
// holds for windows of this program; for others the remote limit replaces it.
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(hwnd, message, wParam, lParam, SMTO_NORMAL, INFINITE, &result);
    return static_cast<LRESULT>(result);
}

// Takes one of four ways: broadcast, a window of another program, a direct call on the window's
// own thread, or a queued request to another thread. Returns 1 when delivered and 0 on failure
// with the last error set; the window's answer goes only into result.
LRESULT SendMessageTimeoutA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT, UINT timeout,
                            PDWORD_PTR result) {
    if (result)
        *result = 0;
    // The windows' answers are dropped: result stays 0 and the call reports success.
    if (hwnd == HWND_BROADCAST) {
        BroadcastLocal(true, message, wParam, lParam);
        if (CrossesPrograms(message))
            RemoteBroadcast(true, message, wParam, lParam,
                            timeout == INFINITE ? kRemoteSendTimeout : timeout);
        return 1;
    }
    if (IsForeign(hwnd) || hwnd == HWND_BROADCAST) {
        if (!CrossesPrograms(message)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            if (hwnd != HWND_BROADCAST)
                return 0;
        }
    }
    if (IsForeign(hwnd)) {
        LRESULT r = 0;
        // Only INFINITE is replaced, by 30000 ms; a given timeout is passed on as it is. Any
        // failure is reported as a timeout.
        if (!RemoteSend(hwnd, message, wParam, lParam, timeout == INFINITE ? kRemoteSendTimeout : timeout,
                        &r)) {
            SetLastError(ERROR_TIMEOUT);
            return 0;
        }
        if (result)
            *result = static_cast<DWORD_PTR>(r);
        return 1;
    }
    std::shared_ptr<Window> w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // On the window's own thread the procedure is called at once, ahead of anything queued, and
    // the timeout does not apply. The shared pointer keeps the Window object alive even if the
    // procedure destroys the window.
    if (w->threadId == CurrentThreadId()) {
        LRESULT r = CallProc(w.get(), message, wParam, lParam);
        if (result)
            *result = static_cast<DWORD_PTR>(r);
        return 1;
    }
    // Shared between this call and the receiving queue, so the record survives if the sender times
    // out while the receiver still holds it.
    auto sm = std::make_shared<SentMessage>();
    sm->hwnd = hwnd;
    sm->message = message;
    sm->wParam = wParam;
    sm->lParam = lParam;
    std::shared_ptr<MessageQueue> self = CurrentQueue();
    sm->sender = self;
    {
        std::lock_guard<std::mutex> lock(w->queue->mutex);
        w->queue->sent.push_back(sm);
    }
    Wake(*w->queue);
    if (!WaitForReply(*self, *sm, timeout)) {
        SetLastError(ERROR_TIMEOUT);
        return 0;
    }
    if (result)
        *result = static_cast<DWORD_PTR>(sm->result);
    return 1;
}

// Waits for no other thread: the record is queued with notifyOnly set, and ReplyMessage refuses
// such a message. On the window's own thread it is still a direct call that finishes before
// returning, while broadcasts and foreign windows are served by posting.
BOOL SendNotifyMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST || IsForeign(hwnd))
        return PostMessageA(hwnd, message, wParam, lParam);
    std::shared_ptr<Window> w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (w->threadId == CurrentThreadId()) {
        CallProc(w.get(), message, wParam, lParam);
        return TRUE;
    }
    auto sm = std::make_shared<SentMessage>();
    sm->hwnd = hwnd;
    sm->message = message;
    sm->wParam = wParam;
    sm->lParam = lParam;
    sm->notifyOnly = true;
    {
        std::lock_guard<std::mutex> lock(w->queue->mutex);
        w->queue->sent.push_back(sm);
    }
    Wake(*w->queue);
    return TRUE;
}

// A null window means a message to the calling thread. A broadcast returns TRUE however many
// windows it reached, while a single target must exist.
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!hwnd)
        return PostThreadMessageA(CurrentThreadId(), message, wParam, lParam);
    if (hwnd == HWND_BROADCAST) {
        BroadcastLocal(false, message, wParam, lParam);
        if (CrossesPrograms(message) && message != WM_COPYDATA)
            RemoteBroadcast(false, message, wParam, lParam, kRemoteSendTimeout);
        return TRUE;
    }
    if (IsForeign(hwnd)) {
        // Posted data cannot outlive the call, and pointers mean nothing in
        // another program: such messages are refused.
        if (message == WM_COPYDATA || !CrossesPrograms(message)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return RemotePost(hwnd, message, wParam, lParam) ? TRUE : FALSE;
    }
    std::shared_ptr<Window> w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Time and cursor position are taken when posting, so the receiver later sees the moment of
    // the post, not that of the retrieval.
    MSG msg{hwnd, message, wParam, lParam, static_cast<DWORD>(Now()), State().cursorPos};
    PostToQueue(*w->queue, msg);
    return TRUE;
}

// Fails if the other thread has no queue. The message carries no window, so DispatchMessageA drops
// it and the receiving loop has to handle it itself.
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<MessageQueue> q =
        threadId == CurrentThreadId() ? CurrentQueue() : QueueOfThread(threadId);
    if (!q) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    MSG msg{nullptr, message, wParam, lParam, static_cast<DWORD>(Now()), State().cursorPos};
    PostToQueue(*q, msg);
    return TRUE;
}

// Sets a flag instead of queueing a message, which is what lets pending posted messages go first.
// A second call before the quit is retrieved replaces the exit code.
void PostQuitMessage(int exitCode) {
    std::shared_ptr<MessageQueue> q = CurrentQueue();
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        q->quit = true;
        q->quitCode = exitCode;
    }
    Wake(*q);
}

// There are three outcomes: 0 for WM_QUIT, -1 for a bad argument and 1 for any other message. A
// loop that tests only for nonzero takes -1 for a message.
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // The filter value -1 is not a window handle, so it must get past the IsWindow test.
    if (hwnd && hwnd != reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    Retrieve(msg, hwnd, filterMin, filterMax, PM_REMOVE, true);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

// WM_QUIT also counts as a message and gives TRUE, so the caller has to test for it. Of the flags
// only PM_REMOVE has an effect.
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg)
        return FALSE;
    return Retrieve(msg, hwnd, filterMin, filterMax, removeFlags, false) ? TRUE : FALSE;
}

// Goes through the same idle steps as Retrieve but takes nothing out: it returns as soon as there
// is something for a later GetMessageA or PeekMessageA to find.
BOOL WaitMessage() {
    std::shared_ptr<MessageQueue> queue = CurrentQueue();
    MessageQueue& q = *queue;
    for (;;) {
        // Sent messages are answered while waiting, but do not end the wait by themselves.
        ProcessSentMessages(q);
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            if (!q.posted.empty() || !q.input.empty() || !q.deviceInput.empty() || q.quit)
                return TRUE;
        }
        if (FindWindowToPaint(q, nullptr))
            return TRUE;
        ULONGLONG due = 0;
        if (NextTimerDue(q, &due) && due <= Now())
            return TRUE;
        if (!VirtualTime()) {
            kn::user::StartInputScriptAtIdle();
            // Asked again because a timer may have fallen due while the script was being started.
            if (NextTimerDue(q, &due) && due <= Now())
                return TRUE;
        }
        if (g_idleHook && g_idleHook(g_idleContext))
            continue;
        if (!VirtualTime() && kn::user::RunInputScriptAtIdle())
            continue;
        FlushPresentation();
        std::unique_lock<std::mutex> lock(q.mutex);
        if (!q.sent.empty() || !q.posted.empty() || !q.input.empty() || !q.deviceInput.empty() || q.quit)
            continue;
        ++q.idleWaits;
        if (VirtualTime()) {
            if (q.wake.wait_for(lock, std::chrono::seconds(kVirtualStallSeconds)) ==
                std::cv_status::timeout) {
                std::fprintf(stderr, "window layer: WaitMessage waits for input that never comes\n");
                std::abort();
            }
        } else if (NextTimerDue(q, &due)) {
            ULONGLONG now = Now();
            if (due > now)
                q.wake.wait_for(lock, std::chrono::milliseconds(due - now));
        } else {
            q.wake.wait(lock);
        }
    }
}

// Reports what is waiting now, limited to the requested flags, with the same bits in both halves:
// a posted message asked for with QS_POSTMESSAGE (8) gives 0x00080008.
DWORD GetQueueStatus(UINT flags) {
    std::shared_ptr<MessageQueue> queue = CurrentQueue();
    MessageQueue& q = *queue;
    DWORD status = 0;
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        if (!q.posted.empty() || q.quit)
            status |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
        if (!q.sent.empty())
            status |= QS_SENDMESSAGE;
        // Whatever is neither a key nor a mouse move counts as a button, the wheel included.
        for (const MSG& m : q.input) {
            if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST)
                status |= QS_KEY;
            else if (m.message == WM_MOUSEMOVE)
                status |= QS_MOUSEMOVE;
            else
                status |= QS_MOUSEBUTTON;
        }
    }
    if (FindWindowToPaint(q, nullptr))
        status |= QS_PAINT;
    ULONGLONG due = 0;
    if (NextTimerDue(q, &due) && due <= Now())
        status |= QS_TIMER;
    status &= flags;
    return (status << 16) | status;
}

BOOL GetInputState() {
    return (GetQueueStatus(QS_INPUT) & 0xFFFF) != 0;
}

// The position stored with the last message removed, not where the cursor is now. The x goes into
// the low word: (10, 20) gives 0x0014000A.
DWORD GetMessagePos() {
    std::shared_ptr<MessageQueue> q = CurrentQueue();
    return static_cast<DWORD>(MAKELONG(q->lastPos.x, q->lastPos.y));
}

// Milliseconds cut to 32 bits, so the value turns negative past 0x7FFFFFFF. Compare two times by
// their difference.
LONG GetMessageTime() {
    return static_cast<LONG>(CurrentQueue()->lastTime);
}

LPARAM GetMessageExtraInfo() {
    return 0;
}

// The inSend list works as a stack: a handler that triggers another send nests, and the last entry
// is the message being handled now.
BOOL InSendMessage() {
    return CurrentQueue()->inSend.empty() ? FALSE : TRUE;
}

// Lets the sender go on while the handler is still running. It works once per message; a second
// reply, or one to a notification, gives FALSE.
BOOL ReplyMessage(LRESULT result) {
    std::shared_ptr<MessageQueue> q = CurrentQueue();
    if (q->inSend.empty())
        return FALSE;
    SentMessage* sm = q->inSend.back();
    if (sm->replied || sm->notifyOnly)
        return FALSE;
    // The result must be in place before CompleteSent, since the sender reads it once its wait is
    // over.
    sm->result = result;
    CompleteSent(*sm);
    return TRUE;
}

DWORD InSendMessageEx(LPVOID) {
    std::shared_ptr<MessageQueue> q = CurrentQueue();
    if (q->inSend.empty())
        return ISMEX_NOSEND;
    return q->inSend.back()->notifyOnly ? ISMEX_NOTIFY : ISMEX_SEND;
}

// Timer messages with a procedure bypass the window altogether; the rest go to the window's
// procedure, whose answer is returned.
LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only timer procedures this thread set are called.
        if (!IsLiveTimerProc(msg->hwnd, msg->wParam, reinterpret_cast<TIMERPROC>(msg->lParam)))
            return 0;
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        // The procedure gets the current time as its fourth argument, not the message's lParam,
        // which held its own address.
        proc(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(Now()));
        return 0;
    }
    if (!msg->hwnd)
        return 0;
    // Holding the shared pointer lets the code below read the destroyed flag even if the procedure
    // has destroyed its window.
    std::shared_ptr<Window> w = Find(msg->hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LRESULT r = CallProc(w.get(), msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT && !w->destroyed)
        w->internalPaint = false;
    return r;
}

UINT RegisterWindowMessageA(LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // FNV-1a of the upper-case name: every program computes the same number
    // without having to ask anyone. A clash with another name in this
    // program moves on to the next free number.
    std::string key(name);
    // Only the ASCII letters are folded, without regard to the locale, so programs running under
    // different locales get the same key.
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    static std::mutex mutex;
    static std::map<std::string, UINT> byName;
    static std::map<UINT, std::string> byNumber;
    // Lookup and insertion share one lock, so two threads that register the same new name at once
    // get the same number.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = byName.find(key);
    if (it != byName.end())
        return it->second;
    uint32_t h = 2166136261u;
    for (unsigned char c : key) {
        h ^= c;
        h *= 16777619u;
    }
    // Maps the hash into 0xC000 to 0xFFFF, the range for registered messages: a remainder of 5
    // gives 0xC005.
    UINT number = 0xC000 + (h % 0x4000);
    while (byNumber.count(number))
        number = 0xC000 + ((number - 0xC000 + 1) % 0x4000);
    byName[key] = number;
    byNumber[number] = key;
    return number;
}

// Sends unless BSF_POSTMESSAGE is given. BSF_IGNORECURRENTTASK leaves out this program's windows
// but not those of other programs. The return value is 1 whatever the windows answered.
long BroadcastSystemMessageA(DWORD flags, LPDWORD recipients, UINT message, WPARAM wParam, LPARAM lParam) {
    if (recipients)
        *recipients = BSM_APPLICATIONS;
    bool send = (flags & BSF_POSTMESSAGE) == 0;
    if (!(flags & BSF_IGNORECURRENTTASK))
        BroadcastLocal(send, message, wParam, lParam);
    if (CrossesPrograms(message) && message != WM_COPYDATA)
        RemoteBroadcast(send, message, wParam, lParam, kRemoteSendTimeout);
    return 1;
}
