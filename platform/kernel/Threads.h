#pragma once
// Threads, synchronisation objects, interlocked operations and clocks.
//
// Threads run on std::thread. A thread handle is waitable and becomes
// signalled when the thread's function returns; its result is the exit code.
// Events, mutexes and semaphores are kernel objects that work with
// WaitForSingleObject/WaitForMultipleObjects (Handles.h).
//
// Names: a named event is known inside this process only (a second
// CreateEvent with the same name returns a new handle to the same object and
// sets ERROR_ALREADY_EXISTS). Named mutexes and named semaphores are known to
// every program of the user (see Instance.h).
//
// Clocks: GetTickCount, GetTickCount64 and timeGetTime count milliseconds of
// the monotonic clock since the machine started, or follow the virtual clock
// installed by kn::SetTickSource. Sleep, QueryPerformanceCounter and the
// time-outs of the wait functions always use the real clock.

#include <functional>

#include "platform/base/Types.h"
#include "platform/kernel/Errors.h"

#ifndef _SECURITY_ATTRIBUTES_DEFINED
#define _SECURITY_ATTRIBUTES_DEFINED
// Accepted and ignored: handles are never inherited by child processes.
typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;
#endif

#define STILL_ACTIVE 259u
#define CREATE_SUSPENDED 0x00000004u

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);
typedef LPTHREAD_START_ROUTINE PTHREAD_START_ROUTINE;

// Starts a thread running start(parameter). With CREATE_SUSPENDED the thread
// waits until ResumeThread. The stack size is left to the system.
KN_EXPORT HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                              LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags, LPDWORD threadId);
// Lets a suspended thread run. Returns the previous suspend count (1 or 0),
// or (DWORD)-1 when the handle is not a thread.
KN_EXPORT DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE while the thread runs, then the value its function returned.
KN_EXPORT BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// The system's number of the calling thread, unique while it runs.
KN_EXPORT DWORD GetCurrentThreadId();
// A pseudo handle meaning "the calling thread", accepted by the priority
// functions; it needs no closing.
KN_EXPORT HANDLE GetCurrentThread();
// Thread priorities are remembered and reported back; the scheduler is not
// asked to change anything (raising a priority needs privileges on Linux).
KN_EXPORT BOOL SetThreadPriority(HANDLE thread, int priority);
KN_EXPORT int GetThreadPriority(HANDLE thread);

// Events. A manual-reset event stays signalled until ResetEvent; an
// auto-reset event lets exactly one wait through and resets itself.
KN_EXPORT HANDLE CreateEvent(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                             LPCSTR name);
KN_EXPORT BOOL SetEvent(HANDLE event);
KN_EXPORT BOOL ResetEvent(HANDLE event);

// Mutexes: owned by one thread at a time, recursively (a thread releases
// as often as it waited). A wait on a mutex takes ownership; ReleaseMutex by
// a thread that does not own it fails with ERROR_NOT_OWNER.
// A mutex without a name belongs to this process; when its owner ends
// without releasing it, it stays owned. A named mutex is one object for all
// the user's programs (Instance.h): CreateMutex of a name that exists in
// any of them returns a handle and sets ERROR_ALREADY_EXISTS (initialOwner
// is then ignored); a wait blocks until the holder in whichever program
// releases, and when the holder ends without releasing (its thread returns,
// its program is killed) the next wait takes it over and answers
// WAIT_ABANDONED. A named mutex is waited on alone (WaitForSingleObject).
KN_EXPORT HANDLE CreateMutex(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
KN_EXPORT BOOL ReleaseMutex(HANDLE mutex);

// Semaphores: a wait takes one count; ReleaseSemaphore gives counts back and
// fails with ERROR_TOO_MANY_POSTS beyond the maximum. With a name, see
// Instance.h for what is shared between programs.
KN_EXPORT HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount,
                                 LPCSTR name);
KN_EXPORT BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);

// Critical sections: recursive locks for threads of this process. The
// record holds a lock object that InitializeCriticalSection allocates and
// DeleteCriticalSection frees; the record itself must not be copied.
typedef struct _CRITICAL_SECTION {
    void* LockObject;    // the lock (allocated by InitializeCriticalSection)
    DWORD OwningThread;  // thread id of the owner, 0 when free
    LONG RecursionCount; // how often the owner has entered
} CRITICAL_SECTION, *LPCRITICAL_SECTION, *PCRITICAL_SECTION;

KN_EXPORT void InitializeCriticalSection(LPCRITICAL_SECTION section);
KN_EXPORT BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
KN_EXPORT void EnterCriticalSection(LPCRITICAL_SECTION section);
KN_EXPORT BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
KN_EXPORT void LeaveCriticalSection(LPCRITICAL_SECTION section);
KN_EXPORT void DeleteCriticalSection(LPCRITICAL_SECTION section);

// Interlocked operations on 32-bit values; each returns what the platform's
// functions return (the new value for increment/decrement, the old value for
// the others).
KN_EXPORT LONG InterlockedIncrement(LONG volatile* target);
KN_EXPORT LONG InterlockedDecrement(LONG volatile* target);
KN_EXPORT LONG InterlockedExchange(LONG volatile* target, LONG value);
KN_EXPORT LONG InterlockedExchangeAdd(LONG volatile* target, LONG value);
KN_EXPORT LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand);

// Sleeps on the real clock; Sleep(0) gives up the rest of the time slice.
KN_EXPORT void Sleep(DWORD milliseconds);
// Milliseconds since the machine started (or of the virtual clock); the
// 32-bit forms wrap after 49.7 days.
KN_EXPORT DWORD GetTickCount();
KN_EXPORT ULONGLONG GetTickCount64();
KN_EXPORT DWORD timeGetTime();
// A nanosecond counter of the monotonic clock; the frequency is 1e9.
KN_EXPORT BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
KN_EXPORT BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

namespace kn {

// Installs a virtual clock for the tick functions: they return source()
// milliseconds (truncated to 32 bits where the function is 32-bit). An empty
// function restores the real clock. Used by the GUI test driver; Sleep and
// waits are not affected.
KN_EXPORT void SetTickSource(std::function<ULONGLONG()> source);

} // namespace kn
