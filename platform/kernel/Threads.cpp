/*
 * Provides the Windows thread, event, mutex, semaphore, critical section and clock calls on top of
 * the C++ library and POSIX. Kernel objects are shared_ptrs registered behind handles; later calls
 * look the handle up and report ERROR_INVALID_HANDLE when no fitting object is found. State that
 * waits depend on changes under WaitLock(), and NotifyStateChange() follows once that lock is
 * released. Named events share a table of weak references, while named mutexes and semaphores are
 * handed to their own creation functions. Critical sections use no handles: each record carries
 * its own recursive mutex.
 */
#include "platform/kernel/Threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <time.h>
#include <unistd.h>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/ThreadsObjects.h"

namespace kn {

bool Semaphore::Release(LONG n, LONG* previous) {
    {
        std::lock_guard<std::mutex> guard(WaitLock());
        // Compares with the room left instead of adding first, which could overflow. With a
        // maximum of 5 and a count of 3, releasing 2 succeeds; releasing 3 fails, with the count
        // and *previous untouched.
        if (n <= 0 || n > maximum_ - count_)
            return false;
        if (previous)
            *previous = count_;
        count_ += n;
    }
    // The new count is in place before this call, so a waiter that looks again finds it.
    NotifyStateChange();
    return true;
}

namespace {

// A thread started by CreateThread. done and exitCode are guarded by
// WaitLock(); the start gate by its own lock.
class ThreadObject : public KernelObject {
public:
    bool IsWaitable() const override { return true; }
    // Nothing sets done back to false, so an ended thread stays signaled for every later wait.
    bool IsSignaled() const override { return done; }

    bool done = false;
    // GetExitCodeThread succeeds for a running thread too and returns this value until the
    // thread's function has returned.
    DWORD exitCode = STILL_ACTIVE;
    // Only remembered for GetThreadPriority; the scheduler is not told. Atomic because it is read
    // and written without a lock.
    std::atomic<int> priority{THREAD_PRIORITY_NORMAL};

    // The new thread waits at this gate before calling its start routine, until ResumeThread
    // clears suspended.
    std::mutex gateLock;
    std::condition_variable gate;
    bool suspended = false;
};

// A manual event stays signaled until it is reset. An automatic one is cleared by the wait that
// acquires it, so one Set lets one wait through. Acquire takes no lock itself: its caller must
// hold WaitLock().
class Event : public KernelObject {
public:
    Event(bool manual, bool initial) : manual_(manual), signaled_(initial) {}
    bool IsWaitable() const override { return true; }
    bool IsSignaled() const override { return signaled_; }
    void Acquire() override {
        if (!manual_)
            signaled_ = false;
    }
    void Set(bool on) {
        {
            std::lock_guard<std::mutex> guard(WaitLock());
            signaled_ = on;
        }
        // Only switching on can satisfy a wait, so switching off wakes nobody.
        if (on)
            NotifyStateChange();
    }

private:
    bool manual_;
    bool signaled_;
};

// A recursive mutex owned by a thread id. A wait takes it when it is free or
// already the caller's.
class Mutex : public KernelObject {
public:
    bool IsWaitable() const override { return true; }
    // The answer depends on the calling thread, so this and Acquire must run on the thread that
    // waits, not on one acting for it.
    bool IsSignaled() const override { return count_ == 0 || owner_ == GetCurrentThreadId(); }
    void Acquire() override {
        owner_ = GetCurrentThreadId();
        // Each successful wait adds one, and each needs its own Release: after three waits the
        // mutex is free only at the third.
        ++count_;
    }
    bool Release() {
        {
            std::lock_guard<std::mutex> guard(WaitLock());
            if (count_ == 0 || owner_ != GetCurrentThreadId())
                return false;
            if (--count_ == 0)
                owner_ = 0;
        }
        NotifyStateChange();
        return true;
    }

private:
    DWORD owner_ = 0;
    LONG count_ = 0;
};

// Names of events and mutexes within this process. Entries hold weak
// references, so a name is forgotten when its object goes away.
struct NameTable {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<KernelObject>> objects;
};

NameTable& Names() {
    // Never destroyed, so detached threads can still use it while the process is shutting down.
    static NameTable* table = new NameTable; // lives until the process ends
    return *table;
}

// Returns a handle to the object of that name, making it with make() when
// there is none. A name used by an object of another kind fails with
// ERROR_INVALID_HANDLE, as on the platform.
template <class T, class Make> HANDLE CreateNamed(LPCSTR name, Make make) {
    if (!name || !*name) {
        // Cleared so that a caller can tell a new object from the ERROR_ALREADY_EXISTS case. An
        // object without a name gets no table entry.
        SetLastError(ERROR_SUCCESS);
        return RegisterHandle(make());
    }
    NameTable& t = Names();
    // Held from the lookup until the object is registered, so two threads asking for the same new
    // name end up with one object.
    std::lock_guard<std::mutex> guard(t.lock);
    auto& slot = t.objects[name];
    // A slot just added and one whose object has gone both give null here, and both lead to a new
    // object.
    if (auto existing = slot.lock()) {
        if (!std::dynamic_pointer_cast<T>(existing)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        HANDLE h = RegisterHandle(existing);
        // make() is not called on this path, so the manual-reset and initial-state arguments have
        // no effect on an event that already exists.
        SetLastError(ERROR_ALREADY_EXISTS);
        return h;
    }
    std::shared_ptr<T> object = make();
    // Must come before the sweep: an empty slot counts as expired and would be erased. The local
    // object keeps the new entry alive until its handle exists.
    slot = object;
    for (auto it = t.objects.begin(); it != t.objects.end();)
        it = it->second.expired() ? t.objects.erase(it) : std::next(it);
    SetLastError(ERROR_SUCCESS);
    return RegisterHandle(object);
}

// True when an object of this process other than a T holds the name.
template <class T> bool NameTakenByOtherKind(LPCSTR name) {
    // CreateMutex asks this first, because its named mutexes do not go through CreateNamed and its
    // kind check. An entry whose object has gone does not hold the name.
    NameTable& t = Names();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(name);
    if (it == t.objects.end())
        return false;
    auto existing = it->second.lock();
    return existing && !std::dynamic_pointer_cast<T>(existing);
}

thread_local std::shared_ptr<ThreadObject> t_self;    // the running thread's object, if we started it
thread_local int t_priority = THREAD_PRIORITY_NORMAL; // for threads we did not start

// A fixed marker that the priority functions compare against before any handle lookup; it stands
// for whichever thread is calling.
HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

struct TickSource {
    std::mutex lock;
    std::function<ULONGLONG()> source;
};

TickSource& Ticks() {
    static TickSource* ticks = new TickSource; // lives until the process ends
    return *ticks;
}

ULONGLONG MonotonicNanoseconds() {
    timespec ts;
    // This clock does not jump when the wall clock is set. Seconds and nanoseconds are joined: 2 s
    // and 5 ns give 2000000005.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000000000ull + static_cast<ULONGLONG>(ts.tv_nsec);
}

std::recursive_mutex* LockOf(LPCRITICAL_SECTION section) {
    return static_cast<std::recursive_mutex*>(section->LockObject);
}

} // namespace

void SetTickSource(std::function<ULONGLONG()> source) {
    std::lock_guard<std::mutex> guard(Ticks().lock);
    // An empty function puts GetTickCount64 back on the monotonic clock. The performance counter
    // does not use this source.
    Ticks().source = std::move(source);
}

} // namespace kn

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<kn::ThreadObject>();
    // Set before the thread exists, so the new thread cannot slip past the gate.
    object->suspended = (flags & CREATE_SUSPENDED) != 0;
    std::promise<DWORD> started;
    std::future<DWORD> id = started.get_future();
    try {
        // object is captured by value, so the record outlives a handle closed early. started is
        // captured by reference, which works only because the creator blocks in id.get() until the
        // value is set.
        std::thread([object, start, parameter, &started] {
            kn::t_self = object;
            // Sent before the gate: a thread created suspended would otherwise keep CreateThread
            // waiting for a resume that needs the handle it has not yet returned.
            started.set_value(GetCurrentThreadId()); // the creator's promise must not be touched after this
            {
                std::unique_lock<std::mutex> lock(object->gateLock);
                // Testing the flag covers both a wakeup without cause and a ResumeThread that came
                // before the wait began.
                object->gate.wait(lock, [&] { return !object->suspended; });
            }
            DWORD result = start(parameter);
            {
                // Both fields change under one lock, so whoever sees done also reads the final
                // exit code.
                std::lock_guard<std::mutex> guard(kn::WaitLock());
                object->exitCode = result;
                object->done = true;
            }
            kn::NotifyStateChange();
            kn::t_self.reset();
        }).detach();
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    DWORD tid = id.get();
    if (threadId)
        *threadId = tid;
    return kn::RegisterHandle(object);
}

DWORD ResumeThread(HANDLE thread) {
    auto object = kn::LookupHandleAs<kn::ThreadObject>(thread);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    std::lock_guard<std::mutex> lock(object->gateLock);
    // Suspension is a flag, not a count: the first resume of a thread created suspended returns 1
    // and lets it run, and later ones return 0.
    DWORD previous = object->suspended ? 1 : 0;
    object->suspended = false;
    object->gate.notify_all();
    return previous;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    auto object = kn::LookupHandleAs<kn::ThreadObject>(thread);
    if (!object || !exitCode) {
        // When both arguments are bad, the handle is the one reported.
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(kn::WaitLock());
    *exitCode = object->exitCode;
    return TRUE;
}

DWORD GetCurrentThreadId() {
    // The system is asked once per thread; later calls read the thread's own copy.
    static thread_local DWORD id = static_cast<DWORD>(gettid());
    return id;
}

HANDLE GetCurrentThread() {
    return kn::kCurrentThread;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    bool known = (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST) ||
                 priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL;
    if (!known) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Three cases follow: an object was found by handle or through t_self; the caller is a thread
    // not started by CreateThread, which has only t_priority; or the handle is unknown.
    std::shared_ptr<kn::ThreadObject> object =
        thread == kn::kCurrentThread ? kn::t_self : kn::LookupHandleAs<kn::ThreadObject>(thread);
    if (object)
        object->priority = priority;
    else if (thread == kn::kCurrentThread)
        kn::t_priority = priority;
    else {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

int GetThreadPriority(HANDLE thread) {
    std::shared_ptr<kn::ThreadObject> object =
        thread == kn::kCurrentThread ? kn::t_self : kn::LookupHandleAs<kn::ThreadObject>(thread);
    if (object)
        return object->priority;
    if (thread == kn::kCurrentThread)
        return kn::t_priority;
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
}

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
    return kn::CreateNamed<kn::Event>(
        name, [&] { return std::make_shared<kn::Event>(manualReset != FALSE, initialState != FALSE); });
}

BOOL SetEvent(HANDLE event) {
    auto object = kn::LookupHandleAs<kn::Event>(event);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->Set(true);
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    auto object = kn::LookupHandleAs<kn::Event>(event);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->Set(false);
    return TRUE;
}

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
    if (name && *name) {
        if (kn::NameTakenByOtherKind<kn::Mutex>(name)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        return kn::CreateNamedMutex(name, initialOwner != FALSE);
    }
    // Reached only without a name, so the mutex is new. If it is to start owned, the zero-length
    // wait takes it at once, with the same owner and count bookkeeping as any other wait.
    HANDLE h = kn::CreateNamed<kn::Mutex>(name, [] { return std::make_shared<kn::Mutex>(); });
    // An existing mutex is not taken over: only a new one starts owned.
    if (h && initialOwner && GetLastError() != ERROR_ALREADY_EXISTS)
        WaitForSingleObject(h, 0);
    return h;
}

BOOL ReleaseMutex(HANDLE mutex) {
    // 1 means released and 0 means held by someone else. Any other result passes the handle on to
    // the mutexes kept in this process.
    switch (kn::ReleaseNamedMutex(mutex)) {
    case 1:
        return TRUE;
    case 0:
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    default:
        break;
    }
    auto object = kn::LookupHandleAs<kn::Mutex>(mutex);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!object->Release()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCSTR name) {
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (name && *name)
        return kn::CreateNamedSemaphore(initialCount, maximumCount, name);
    SetLastError(ERROR_SUCCESS);
    return kn::RegisterHandle(std::make_shared<kn::Semaphore>(initialCount, maximumCount));
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount) {
    auto object = kn::LookupHandleAs<kn::Semaphore>(semaphore);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Semaphore::Release returns false for such counts as well; testing them first leaves its
    // false to mean only that the maximum would be passed.
    if (releaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!object->Release(releaseCount, previousCount)) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    return TRUE;
}

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
    // Owned by the record until DeleteCriticalSection frees it, so the two calls must be paired,
    // and the section must be initialized before it is entered.
    section->LockObject = new std::recursive_mutex;
    section->OwningThread = 0;
    section->RecursionCount = 0;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD) {
    // The spin count is ignored.
    InitializeCriticalSection(section);
    return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
    kn::LockOf(section)->lock();
    // These fields are written only while the lock is held, which is what protects them. Entering
    // twice from one thread gives a count of 2.
    section->OwningThread = GetCurrentThreadId();
    ++section->RecursionCount;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
    if (!kn::LockOf(section)->try_lock())
        return FALSE;
    section->OwningThread = GetCurrentThreadId();
    ++section->RecursionCount;
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    // Done before unlocking, because afterwards another thread may enter and write the same
    // fields. The owner is cleared only on the outermost leave.
    if (--section->RecursionCount == 0)
        section->OwningThread = 0;
    kn::LockOf(section)->unlock();
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    // No thread may hold or be waiting for the section now: destroying a locked mutex is
    // undefined.
    delete kn::LockOf(section);
    section->LockObject = nullptr;
    section->OwningThread = 0;
    section->RecursionCount = 0;
}

LONG InterlockedIncrement(LONG volatile* target) {
    // Gives the new value, whereas InterlockedExchangeAdd gives the old: starting at 5, an
    // increment returns 6 and adding 1 there returns 5.
    return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedDecrement(LONG volatile* target) {
    return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchange(LONG volatile* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchangeAdd(LONG volatile* target, LONG value) {
    return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
    // On a mismatch the builtin writes the value it found into comparand; on a match comparand
    // already equals it.
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand; // holds the value found, whether or not it was replaced
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

ULONGLONG GetTickCount64() {
    {
        kn::TickSource& ticks = kn::Ticks();
        std::unique_lock<std::mutex> guard(ticks.lock);
        if (ticks.source) {
            // Copied so that it stays valid if SetTickSource replaces it while the call runs
            // without the lock.
            std::function<ULONGLONG()> source = ticks.source;
            guard.unlock(); // the source may take its own locks
            return source();
        }
    }
    return kn::MonotonicNanoseconds() / 1000000ull;
}

DWORD GetTickCount() {
    // Keeps the low 32 bits, so the count wraps after 2^32 ms, about 49.7 days. Unsigned
    // differences survive a wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    return static_cast<DWORD>(GetTickCount64());
}
DWORD timeGetTime() {
    return static_cast<DWORD>(GetTickCount64());
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    count->QuadPart = static_cast<LONGLONG>(kn::MonotonicNanoseconds());
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Must match the nanosecond unit of QueryPerformanceCounter: a difference of 1500000 counts
    // divided by this is 0.0015 s.
    frequency->QuadPart = 1000000000ll;
    return TRUE;
}
