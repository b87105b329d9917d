// Timers on the test driver's virtual clock.

#include <gtest/gtest.h>

#include "platform/kernel/Threads.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"

using namespace usertest;

namespace {

// Checks when timers fire, in what order with other messages, and how they are replaced and
// removed. Advance lets time pass and handles messages on the way; Skip moves the clock without
// handling any, like a busy program, and PumpUntilIdle then deals with what fell due. The recorder
// windows write what they receive to Log(), and two tests add marks of their own to the same log.
class TimersTest : public ::testing::Test {
protected:
    void TearDown() override { DestroyAllWindows(); }
    kn::TestDriver driver;
};

TEST_F(TimersTest, HundredMillisecondTimerFiresTenTimesInOneSecond) {
    HWND w = CreateRecorder(WS_POPUP, 0, 0, 10, 10);
    ASSERT_EQ(SetTimer(w, 280, 100, nullptr), 280u);
    ULONGLONG start = GetTickCount64();
    std::vector<DWORD> when;
    // Each tick is marked with the time it arrived. The null window and the extra message number
    // keep the marks apart from the recorded messages of w.
    SetHandler([](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_TIMER)
            Log().push_back({nullptr, WM_USER + 100, static_cast<WPARAM>(GetTickCount64()), 0});
        return false;
    });
    driver.Advance(1000);
    for (const Seen& s : Log())
        if (s.message == WM_USER + 100)
            when.push_back(static_cast<DWORD>(s.wParam - start));
    // The end of the span counts: the tick due at exactly 1000 still belongs to Advance(1000).
    EXPECT_EQ(when, (std::vector<DWORD>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
    EXPECT_EQ(GetTickCount64() - start, 1000u);
    EXPECT_TRUE(KillTimer(w, 280));
    Log().clear();
    driver.Advance(1000);
    EXPECT_TRUE(Messages(w, {WM_TIMER}).empty());
    // The timer is already gone, so a second kill reports failure.
    EXPECT_FALSE(KillTimer(w, 280));
}

TEST_F(TimersTest, TimerNeverFiresWhileMessagesArePending) {
    HWND w = CreateRecorder(WS_POPUP, 0, 0, 10, 10);
    SetTimer(w, 1, 100, nullptr);
    // Every timer tick posts a message; the next tick must wait for it.
    SetHandler([](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_TIMER) {
            // PM_NOREMOVE just looks, so the check leaves the queue as it was.
            MSG pending;
            // Nothing else may be waiting when a timer message is made.
            Log().push_back(
                {h, WM_USER + 50, PeekMessage(&pending, nullptr, 0, 0, PM_NOREMOVE) ? 1u : 0u, 0});
            PostMessage(h, WM_USER + 1, 0, 0);
            PostMessage(h, WM_USER + 2, 0, 0);
        }
        return false;
    });
    // Ticks fall at 100, 200 and 300; the remaining 50 milliseconds are too short for a fourth.
    driver.Advance(350);
    std::vector<UINT> order = Messages(w, {WM_TIMER, WM_USER + 1, WM_USER + 2});
    EXPECT_EQ(order, (std::vector<UINT>{WM_TIMER, WM_USER + 1, WM_USER + 2, WM_TIMER, WM_USER + 1,
                                        WM_USER + 2, WM_TIMER, WM_USER + 1, WM_USER + 2}));
    for (const Seen& s : Log()) {
        if (s.message == WM_USER + 50) {
            EXPECT_EQ(s.wParam, 0u);
        }
    }
}

TEST_F(TimersTest, PostedMessagesComeBeforePaintAndPaintBeforeTimers) {
    HWND w = CreateRecorder(WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
    // Handles the window's first paint now, so that the WM_PAINT seen later comes from
    // InvalidateRect.
    driver.PumpUntilIdle();
    SetTimer(w, 1, 50, nullptr);
    // The timer falls due first, then the paint is requested, then the message is posted. The
    // expected order is the reverse, so it must come from priority and not from arrival.
    driver.Skip(50);
    InvalidateRect(w, nullptr, TRUE);
    PostMessage(w, WM_USER, 0, 0);
    Log().clear();
    driver.PumpUntilIdle();
    EXPECT_EQ(Messages(w, {WM_USER, WM_PAINT, WM_TIMER}), (std::vector<UINT>{WM_USER, WM_PAINT, WM_TIMER}));
}

TEST_F(TimersTest, LateTimerFiresOnceAndThreadTimersCallTheirProcedure) {
    static int calls = 0;
    calls = 0;
    // Without a window the id passed in is ignored; the returned one is what KillTimer needs.
    UINT_PTR id = SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) { ++calls; });
    ASSERT_NE(id, 0u);
    HWND w = CreateRecorder(WS_POPUP, 0, 0, 10, 10);
    SetTimer(w, 7, 100, nullptr);
    // Five periods pass while the program is busy: one tick each, not five.
    driver.Skip(500);
    driver.PumpUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Messages(w, {WM_TIMER}).size(), 1u);
    // The next tick is a full period after the late one.
    driver.Advance(99);
    // The late tick was handled at 500, so the next is due at 600 and the clock now stands at 599.
    EXPECT_EQ(calls, 1);
    driver.Advance(1);
    EXPECT_EQ(calls, 2);
    KillTimer(nullptr, id);
    driver.Advance(500);
    EXPECT_EQ(calls, 2);
}

TEST_F(TimersTest, ReplacingATimerKeepsItsIdAndResetsItsPeriod) {
    HWND w = CreateRecorder(WS_POPUP, 0, 0, 10, 10);
    SetTimer(w, 5, 100, nullptr);
    driver.Advance(90);
    // The new period starts here, at 90, so the tick is due at 390: none at 290, one at 390.
    EXPECT_EQ(SetTimer(w, 5, 300, nullptr), 5u);
    driver.Advance(200);
    EXPECT_TRUE(Messages(w, {WM_TIMER}).empty());
    driver.Advance(100);
    EXPECT_EQ(Messages(w, {WM_TIMER}).size(), 1u);
    DestroyWindow(w);
    driver.Advance(1000); // timers of a destroyed window are gone
}

} // namespace
