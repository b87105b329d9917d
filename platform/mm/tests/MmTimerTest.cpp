// Multimedia timers: on the virtual clock, and on the real clock where the
// test is about callbacks that take time.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kernel/Handles.h"
#include "platform/mm/MmTimer.h"
#include "platform/user/TestDriver.h"

namespace {

// What Record saw, one entry per call at the same index in all four vectors. The timer thread
// fills them while the test thread owns the object, so it must outlive the timer.
struct Calls {
    std::mutex lock;
    std::vector<DWORD> ticks;
    std::vector<DWORD> threads;
    std::vector<UINT> ids;
    std::vector<DWORD_PTR> users;
    size_t Count() {
        std::lock_guard<std::mutex> guard(lock);
        return ticks.size();
    }
};

// The user value carries the address of the test's Calls, which is how a plain callback function
// reaches it. All four entries are added under one lock, so Count cannot see a call half recorded.
void CALLBACK Record(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* calls = reinterpret_cast<Calls*>(user);
    std::lock_guard<std::mutex> guard(calls->lock);
    calls->ticks.push_back(timeGetTime());
    calls->threads.push_back(GetCurrentThreadId());
    calls->ids.push_back(id);
    calls->users.push_back(user);
}

// With a delay and period of 25 ms, 1000 ms of virtual time hold exactly 40 ticks: the first at
// 25, the last at 1000. Exact equality is possible because the clock moves only by Advance.
TEST(MmTimer, APeriodicTimerTicksOnItsScheduleOnTheTimerThread) {
    kn::TestDriver driver;
    Calls calls;
    const DWORD start = timeGetTime();
    UINT id = timeSetEvent(25, 25, &Record, reinterpret_cast<DWORD_PTR>(&calls), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    driver.Advance(1000);
    ASSERT_EQ(calls.ticks.size(), 40u);
    for (size_t i = 0; i < calls.ticks.size(); ++i) {
        EXPECT_EQ(calls.ticks[i] - start, 25u * (i + 1));
        EXPECT_EQ(calls.ids[i], id);
        EXPECT_EQ(calls.users[i], reinterpret_cast<DWORD_PTR>(&calls));
    }
    // The callbacks run on one and the same thread, which is not the one that set the timer.
    EXPECT_NE(calls.threads[0], GetCurrentThreadId());
    EXPECT_TRUE(std::all_of(calls.threads.begin(), calls.threads.end(),
                            [&](DWORD t) { return t == calls.threads[0]; }));
    EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(TIMERR_NOERROR));
    // Another 100 ms would have brought four more ticks. The second kill then fails because the id
    // is no longer known.
    driver.Advance(100);
    EXPECT_EQ(calls.ticks.size(), 40u);
    EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
}

// Runs both kinds of timer side by side: the one-shot is due at 70 ms, the periodic one at 40, 80,
// 120 and so on.
TEST(MmTimer, AOneShotTimerFiresOnceAndEventsAreSet) {
    kn::TestDriver driver;
    Calls calls;
    UINT id = timeSetEvent(70, 1, &Record, reinterpret_cast<DWORD_PTR>(&calls), TIME_ONESHOT);
    ASSERT_NE(id, 0u);
    // Auto-reset, so a successful wait clears it and the next success proves a new tick.
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    // With TIME_CALLBACK_EVENT_SET the callback argument is an event handle to set, not a function
    // to call.
    UINT periodic = timeSetEvent(40, 1, reinterpret_cast<LPTIMECALLBACK>(event), 0,
                                 TIME_PERIODIC | TIME_CALLBACK_EVENT_SET);
    ASSERT_NE(periodic, 0u);
    driver.Advance(39);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    driver.Advance(1);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    // Now at 80 ms: the second period has set the event again, and the one-shot has fired in
    // between at 70.
    driver.Advance(40);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    driver.Advance(500);
    EXPECT_EQ(calls.Count(), 1u);
    EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(MMSYSERR_INVALPARAM)); // gone once fired
    // Killed before the handle is closed, or a later tick would set a closed event.
    EXPECT_EQ(timeKillEvent(periodic), static_cast<MMRESULT>(TIMERR_NOERROR));
    CloseHandle(event);
}

TEST(MmTimer, RefusedArguments) {
    Calls calls;
    auto user = reinterpret_cast<DWORD_PTR>(&calls);
    EXPECT_EQ(timeSetEvent(0, 0, &Record, user, TIME_PERIODIC), 0u);
    // One above the longest period, 1000000, that timeGetDevCaps reports below.
    EXPECT_EQ(timeSetEvent(1000001, 0, &Record, user, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(10, 0, nullptr, user, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeKillEvent(0), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
    // No timer was created above, so this id belongs to none.
    EXPECT_EQ(timeKillEvent(0xFFFF0), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
    TIMECAPS caps{};
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), static_cast<MMRESULT>(TIMERR_NOERROR));
    EXPECT_EQ(caps.wPeriodMin, 1u);
    EXPECT_EQ(caps.wPeriodMax, 1000000u);
    // Four bytes hold just one of the two fields of TIMECAPS, so the call is refused.
    EXPECT_EQ(timeGetDevCaps(&caps, 4), static_cast<MMRESULT>(TIMERR_NOCANDO));
    EXPECT_EQ(timeBeginPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
    EXPECT_EQ(timeEndPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
    EXPECT_EQ(timeBeginPeriod(0), static_cast<MMRESULT>(TIMERR_NOCANDO));
    MMTIME t{};
    ASSERT_EQ(timeGetSystemTime(&t, sizeof t), static_cast<MMRESULT>(TIMERR_NOERROR));
    EXPECT_EQ(t.wType, static_cast<UINT>(TIME_MS));
}

// The rest runs on the real clock: what matters is how callbacks that take
// time meet the schedule and a kill.

struct Slow {
    // Number of callbacks running at this moment; a callback that finds it nonzero on entry counts
    // an overlap.
    std::atomic<int> inside{0};
    std::atomic<int> overlap{0};
    std::atomic<int> calls{0};
    std::atomic<bool> entered{false};
    std::atomic<bool> left{false};
    std::atomic<UINT> self{0};
    // Starts at a value other than TIMERR_NOERROR, so a kill that was not reached cannot pass for
    // a successful one.
    std::atomic<MMRESULT> killedInside{0xFFFF};
    // Guards starts; the atomics need no lock.
    std::mutex lock;
    std::vector<std::chrono::steady_clock::time_point> starts;
    // A plain int, so it has to be set before the timer starts.
    int sleepMs = 25;
};

// Sleeps in every call, with entered set before the sleep and left after it. Between the two a
// test knows that a callback is still running.
void CALLBACK SlowProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* s = reinterpret_cast<Slow*>(user);
    if (s->inside.fetch_add(1) != 0)
        ++s->overlap;
    {
        std::lock_guard<std::mutex> guard(s->lock);
        s->starts.push_back(std::chrono::steady_clock::now());
    }
    ++s->calls;
    s->entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(s->sleepMs));
    s->left = true;
    s->inside.fetch_sub(1);
}

void CALLBACK OnceSlowProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* s = reinterpret_cast<Slow*>(user);
    if (s->inside.fetch_add(1) != 0)
        ++s->overlap;
    {
        std::lock_guard<std::mutex> guard(s->lock);
        s->starts.push_back(std::chrono::steady_clock::now());
    }
    // The old value of the counter is tested, so the first call sleeps and the later ones return
    // at once.
    if (s->calls++ == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(s->sleepMs));
    s->inside.fetch_sub(1);
}

// The first call starts near 10 ms and ends near 110, while ten further ticks fall due. Real
// sleeps are inexact, so the checks are bounds and not exact counts.
TEST(MmTimer, ACallbackLongerThanItsPeriodNeitherOverlapsNorBursts) {
    Slow s;
    s.sleepMs = 100; // the first call takes ten periods
    UINT id = timeSetEvent(10, 10, &OnceSlowProc, reinterpret_cast<DWORD_PTR>(&s), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(TIMERR_NOERROR));
    EXPECT_EQ(s.overlap.load(), 0);
    std::lock_guard<std::mutex> guard(s.lock);
    ASSERT_GE(s.starts.size(), 3u);
    // After the slow call the late tick runs once and the schedule goes on:
    // the nine missed ticks do not follow in a burst.
    const auto end = s.starts[0] + std::chrono::milliseconds(100);
    // Counts the calls in the 12 ms after the slow one: the late tick and the next regular one
    // make two.
    int soon = 0;
    for (auto t : s.starts)
        if (t >= end && t < end + std::chrono::milliseconds(12))
            ++soon;
    EXPECT_LE(soon, 2);
    // One slow call and about 15 ticks from 110 to 250 ms make 16; with the nine missed ones made
    // up it would be 25.
    EXPECT_LE(s.starts.size(), 19u);
}

TEST(MmTimer, AKillFromAnotherThreadWaitsForTheRunningCallback) {
    Slow s;
    s.sleepMs = 120;
    UINT id = timeSetEvent(5, 1, &SlowProc, reinterpret_cast<DWORD_PTR>(&s), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    // Kills only once a callback is inside its 120 ms sleep, so the kill has something to wait
    // for.
    while (!s.entered)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    bool leftWhenKilled = false;
    std::thread killer([&] {
        EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(TIMERR_NOERROR));
        // Read right after the kill returns: true means the callback had got past its sleep by
        // then.
        leftWhenKilled = s.left;
    });
    // The join also makes the plain bool written by the other thread visible here.
    killer.join();
    EXPECT_TRUE(leftWhenKilled);
    const int calls = s.calls;
    // Six periods of 5 ms pass without a new call.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(s.calls.load(), calls);
}

// Here the kill comes from the callback it would have to wait for, so waiting would never end.
void CALLBACK KillsItself(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* s = reinterpret_cast<Slow*>(user);
    ++s->calls;
    s->killedInside = timeKillEvent(id);
    s->left = true;
}

TEST(MmTimer, AKillInsideItsOwnCallbackReturnsAtOnce) {
    kn::TestDriver driver;
    Slow s;
    UINT id = timeSetEvent(10, 1, &KillsItself, reinterpret_cast<DWORD_PTR>(&s), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    driver.Advance(100);
    // Ten ticks would fit into 100 ms; the kill in the first one stops the rest.
    EXPECT_EQ(s.calls.load(), 1);
    EXPECT_EQ(s.killedInside.load(), static_cast<MMRESULT>(TIMERR_NOERROR));
}

} // namespace
