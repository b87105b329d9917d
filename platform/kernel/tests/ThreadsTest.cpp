/*
 * Exercises Win32-style events, threads, mutexes, semaphores, critical sections, interlocked
 * operations and clocks within one process. Waits with a time-out of 0 read an object's state
 * without blocking, and those of 5000 ms are limits that are not reached when the wake-up works.
 * Where ownership matters, a second std::thread makes the call, because mutexes and critical
 * sections belong to a thread. The tests that change the thread's priority or the tick source put
 * them back at their end, since later tests run in the same process.
 */
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Threads.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps a change of the system time out of the measurement. The cast drops
// fractions, so 59.9 ms counts as 59.
long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// One row of the event table: how the event is created and what two polls in a row must return.
struct EventCase {
    const char* what;
    BOOL manual;
    BOOL initial;
    DWORD first;  // a wait right after creation
    DWORD second; // a second wait, nothing set in between
};

class EventStates : public ::testing::TestWithParam<EventCase> {};

// A successful wait clears an auto-reset event, while a manual-reset event stays set until
// ResetEvent. So auto_set gives WAIT_OBJECT_0 and then WAIT_TIMEOUT, but manual_set gives
// WAIT_OBJECT_0 twice.
TEST_P(EventStates, WaitsSeeTheResetRule) {
    const EventCase& c = GetParam();
    HANDLE e = CreateEvent(nullptr, c.manual, c.initial, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), c.first);
    EXPECT_EQ(WaitForSingleObject(e, 0), c.second);
    ASSERT_TRUE(SetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), c.manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    // The auto-reset event is already clear here, so ResetEvent must also succeed on an event that
    // is not set.
    ASSERT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(e));
}

// The lambda names each instance after its what text, which must therefore be unique and consist
// of letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Threads, EventStates,
                         ::testing::Values(EventCase{"manual_set", TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},
                                           EventCase{"manual_clear", TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
                                           EventCase{"auto_set", FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},
                                           EventCase{"auto_clear", FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(Threads, AutoResetEventReleasesOneWaiterPerSet) {
    HANDLE e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(e, 5000) == WAIT_OBJECT_0)
                ++woken;
        });
    // Gives both threads time to block. The test also holds if one comes late, because the event
    // stays set until a waiter takes it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SetEvent(e);
    // Polls for up to 5 s (1000 times 5 ms) until the first waiter is through. The further 30 ms
    // give a wrongly released second waiter time to show up in the count.
    for (int i = 0; i < 1000 && woken.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(woken.load(), 1) << "one set, one waiter through";
    // Without this second set, the remaining waiter would run into its 5 s time-out and woken
    // would stay at 1.
    SetEvent(e);
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), 2);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT) << "each set was used by one waiter";
    CloseHandle(e);
}

TEST(Threads, WaitsTimeOutOrEndWhenSignalled) {
    HANDLE e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    auto start = Clock::now();
    EXPECT_EQ(WaitForSingleObject(e, 60), WAIT_TIMEOUT);
    long long waited = MillisecondsSince(start);
    // The limit is 59 rather than 60 because MillisecondsSince truncates; the upper one leaves
    // room for a busy machine.
    EXPECT_GE(waited, 59);
    EXPECT_LT(waited, 1000);

    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SetEvent(e);
    });
    start = Clock::now();
    EXPECT_EQ(WaitForSingleObject(e, 5000), WAIT_OBJECT_0);
    EXPECT_LT(MillisecondsSince(start), 2000);
    // Joined before the handle is closed, so that SetEvent cannot run on a closed handle.
    setter.join();
    CloseHandle(e);
}

// Shared by a test and the thread running WaitThenReturn. It lives on the test's stack, so the
// thread must have ended before the test returns.
struct ThreadArgs {
    HANDLE go;
    // A plain field is enough, because the test reads it only after the wait on the thread handle
    // has succeeded.
    DWORD seenId = 0;
    DWORD result;
};

DWORD WaitThenReturn(LPVOID p) {
    auto* args = static_cast<ThreadArgs*>(p);
    args->seenId = GetCurrentThreadId();
    WaitForSingleObject(args->go, INFINITE);
    return args->result;
}

TEST(Threads, ThreadHandleIsSignalledWithTheExitCode) {
    ThreadArgs args{CreateEvent(nullptr, TRUE, FALSE, nullptr), 0, 42};
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, 0, WaitThenReturn, &args, 0, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    // The thread is held by the go event, which is still clear, so neither this check nor the 20
    // ms time-out below depends on timing.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);
    SetEvent(args.go);
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0) << "an ended thread stays signalled";
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(args.seenId, id) << "the id given out is the one the thread sees";
    CloseHandle(t);
    CloseHandle(args.go);
}

DWORD SetFlag(LPVOID p) {
    static_cast<std::atomic<int>*>(p)->store(1);
    return 7;
}

TEST(Threads, SuspendedThreadRunsOnlyAfterResume) {
    std::atomic<int> flag{0};
    HANDLE t = CreateThread(nullptr, 0, SetFlag, &flag, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(t, nullptr);
    // The 30 ms also give a thread that was wrongly started the time to set the flag.
    EXPECT_EQ(WaitForSingleObject(t, 30), WAIT_TIMEOUT);
    EXPECT_EQ(flag.load(), 0);
    // ResumeThread returns the suspend count from before the call: 1 for a thread created
    // suspended, and 0 further down, where nothing is left to resume.
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(flag.load(), 1);
    EXPECT_EQ(ResumeThread(t), 0u);
    CloseHandle(t);
}

// The parameter carries the number itself instead of an address: 10 passed as a pointer comes back
// as exit code 10.
DWORD ReturnParameter(LPVOID p) {
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p));
}

TEST(Threads, WaitAllOnSeveralThreads) {
    HANDLE threads[3];
    for (int i = 0; i < 3; ++i)
        threads[i] = CreateThread(nullptr, 0, ReturnParameter, reinterpret_cast<LPVOID>(uintptr_t(10 + i)), 0,
                                  nullptr);
    // TRUE asks for all three handles, so once this wait succeeds the exit codes 10, 11 and 12 are
    // final and can be read without further waiting.
    EXPECT_EQ(WaitForMultipleObjects(3, threads, TRUE, 5000), WAIT_OBJECT_0);
    for (int i = 0; i < 3; ++i) {
        DWORD code = 0;
        GetExitCodeThread(threads[i], &code);
        EXPECT_EQ(code, DWORD(10 + i));
        CloseHandle(threads[i]);
    }
}

TEST(Threads, PriorityIsRemembered) {
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
    EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), 7));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // The priority belongs to the thread, which goes on to run other tests, so the normal level is
    // put back.
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
}

TEST(Threads, MutexIsOwnedRecursivelyByOneThread) {
    // TRUE makes this thread the owner from the start, with a count of 1. The wait below raises it
    // to 2, two releases bring it to 0, and a third is refused.
    HANDLE m = CreateMutex(nullptr, TRUE, nullptr);
    ASSERT_NE(m, nullptr);
    // Joining at once runs the steps strictly one after the other, so each check sees the
    // ownership left by the step before it.
    auto fromOtherThread = [&](auto f) {
        std::thread t(f);
        t.join();
    };
    fromOtherThread([&] {
        EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
        EXPECT_FALSE(ReleaseMutex(m));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));
    });
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "the owner may take it again";
    EXPECT_TRUE(ReleaseMutex(m));
    fromOtherThread([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT) << "still held once"; });
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m)) << "released more often than taken";
    fromOtherThread([&] {
        EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(m));
    });
    CloseHandle(m);
}

TEST(Threads, NamedObjectsAreSharedInTheProcess) {
    HANDLE a = CreateEvent(nullptr, TRUE, FALSE, "kn.test.event");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    // The name exists already, so the auto-reset and initially-set arguments have no effect; b is
    // a second handle to the event behind a.
    HANDLE b = CreateEvent(nullptr, FALSE, TRUE, "kn.test.event");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT) << "the existing event keeps its state";
    SetEvent(a);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0) << "and its manual reset";

    // Events and mutexes share one set of names, so a mutex cannot take a name that an event still
    // holds.
    EXPECT_EQ(CreateMutex(nullptr, FALSE, "kn.test.event"), nullptr) << "a name of another kind";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    CloseHandle(a);
    CloseHandle(b);
    // With a and b closed, this creates a new event, which starts clear as requested.
    HANDLE c = CreateEvent(nullptr, FALSE, FALSE, "kn.test.event");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS)) << "the name went away with its last handle";
    EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_TIMEOUT);
    CloseHandle(c);
}

TEST(Threads, SemaphoreCountsAndRefusesTooManyPosts) {
    // Starts at 2 with a limit of 3: two waits use up the count and the third times out.
    HANDLE s = CreateSemaphore(nullptr, 2, 3, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 10), WAIT_TIMEOUT);
    LONG previous = -1;
    // Goes from 0 straight to the limit of 3, so releasing one more would make 4 and is refused.
    EXPECT_TRUE(ReleaseSemaphore(s, 3, &previous));
    EXPECT_EQ(previous, 0);
    previous = -1;
    EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TOO_MANY_POSTS));
    EXPECT_EQ(previous, -1) << "a refused release reports nothing";
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0) << "the count was not changed by the refused release";
    CloseHandle(s);

    // An initial count above the limit is refused, and so is a limit of 0 below.
    EXPECT_EQ(CreateSemaphore(nullptr, 2, 1, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CreateSemaphore(nullptr, 0, 0, nullptr), nullptr);
}

TEST(Threads, CriticalSectionIsRecursiveAndExclusive) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    // A successful try counts like an enter, so two enters and one try make 3, and three leaves
    // are needed to free the section.
    EXPECT_EQ(cs.RecursionCount, 3);
    EXPECT_EQ(cs.OwningThread, GetCurrentThreadId());
    // The try needs its own thread, because the owner's would succeed by recursion. A thread that
    // gets in leaves again before it ends; otherwise the section would stay owned by a finished
    // thread.
    auto otherTry = [&] {
        BOOL got = FALSE;
        std::thread t([&] {
            got = TryEnterCriticalSection(&cs);
            if (got)
                LeaveCriticalSection(&cs);
        });
        t.join();
        return got;
    };
    EXPECT_FALSE(otherTry());
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    EXPECT_FALSE(otherTry()) << "entered three times, left twice";
    LeaveCriticalSection(&cs);
    EXPECT_EQ(cs.OwningThread, 0u);
    EXPECT_TRUE(otherTry());

    // Exclusion: unguarded increments of a plain counter would lose updates.
    long counter = 0;
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            for (int k = 0; k < 20000; ++k) {
                EnterCriticalSection(&cs);
                // Reading and writing back in separate steps widens the gap in which another
                // thread could slip in if the lock failed.
                long v = counter;
                counter = v + 1;
                LeaveCriticalSection(&cs);
            }
        });
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(counter, 80000);
    // Deleted only after the joins, because no thread may still be using the section.
    DeleteCriticalSection(&cs);
    EXPECT_EQ(cs.LockObject, nullptr);
}

TEST(Threads, InterlockedOperationsReturnThePlatformsValues) {
    LONG volatile v = 5;
    // Increment and decrement return the new value, while the exchange functions return the old
    // one: with v at 9, adding 3 returns 9 and leaves 12.
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
    EXPECT_EQ(v, 12);
    // The new value comes before the comparand: v is 12 and is compared with 4, so the 1 is not
    // stored.
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 4), 12) << "no match: old value, unchanged";
    EXPECT_EQ(v, 12);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
    EXPECT_EQ(v, 1);
    LONG volatile wrap = 0x7FFFFFFF;
    EXPECT_EQ(InterlockedIncrement(&wrap), LONG(0x80000000u)) << "wraps like the 32-bit machine word";

    LONG volatile shared = 0;
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            for (int k = 0; k < 20000; ++k)
                InterlockedIncrement(&shared);
        });
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(shared, 80000);
}

TEST(Threads, RealTickCountsAdvanceWithTime) {
    // The tick readings enclose the counter readings, and both enclose the sleep of 30 ms. The
    // lower limits allow 1 ms for the coarse resolution of the ticks.
    ULONGLONG t0 = GetTickCount64();
    LARGE_INTEGER c0, c1, f;
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    ASSERT_GT(f.QuadPart, 0);
    QueryPerformanceCounter(&c0);
    Sleep(30);
    QueryPerformanceCounter(&c1);
    ULONGLONG t1 = GetTickCount64();
    EXPECT_GE(t1 - t0, 29u);
    EXPECT_LT(t1 - t0, 2000u);
    double seconds = double(c1.QuadPart - c0.QuadPart) / double(f.QuadPart);
    EXPECT_GE(seconds, 0.029);
    EXPECT_LT(seconds, 2.0);
}

TEST(Threads, VirtualTickSourceDrivesTheTickFunctionsOnly) {
    ULONGLONG virtualNow = 0x100000005ull; // past the 32-bit wrap
    // The source captures virtualNow by reference, so adding to the variable moves the clock.
    // GetTickCount and timeGetTime keep the low 32 bits, which turns 0x100000005 into 5.
    kn::SetTickSource([&] { return virtualNow; });
    EXPECT_EQ(GetTickCount64(), 0x100000005ull);
    EXPECT_EQ(GetTickCount(), 5u);
    EXPECT_EQ(timeGetTime(), 5u);
    virtualNow += 1000;
    EXPECT_EQ(GetTickCount(), 1005u);

    auto start = Clock::now();
    Sleep(20);
    EXPECT_GE(MillisecondsSince(start), 19) << "Sleep keeps the real clock";
    EXPECT_EQ(GetTickCount(), 1005u) << "virtual time moves only when the source says so";

    // Null brings the real clock back. This must happen before the test returns, because the
    // source refers to a local variable and would otherwise be called with a dangling reference.
    kn::SetTickSource(nullptr);
    ULONGLONG real = GetTickCount64();
    Sleep(5);
    EXPECT_GT(GetTickCount64(), real);
    EXPECT_NE(GetTickCount64(), 0x100000005ull + 1000);
}

} // namespace
