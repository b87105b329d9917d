// Waits of a busy program on the virtual clock: the clock moves to what
// clocked sources need and to the end of the wait, window timers wait.

#include <gtest/gtest.h>

#include "platform/kernel/Handles.h"
#include "platform/kernel/Threads.h"
#include "platform/user/DueSources.h"
#include "platform/user/TestDriver.h"
#include "platform/user/Timers.h"

namespace {

// Sets an event at one moment of the tick clock.
class EventAt final : public kn::DueSource {
public:
    EventAt(HANDLE event, ULONGLONG at) : event_(event), at_(at) {}
    bool NextDue(ULONGLONG* due) override {
        if (done_)
            return false;
        *due = at_;
        return true;
    }
    void RunUntil(ULONGLONG now) override {
        if (!done_ && now >= at_) {
            done_ = true;
            seen_ = now;
            SetEvent(event_);
        }
    }
    ULONGLONG seen_ = 0;

private:
    HANDLE event_;
    ULONGLONG at_;
    bool done_ = false;
};

int g_timerCalls = 0;
void CALLBACK CountTimer(HWND, UINT, UINT_PTR, DWORD) {
    ++g_timerCalls;
}

TEST(TickWait, MovesTheVirtualClockAsFarAsTheWaitLasts) {
    kn::TestDriver driver;
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    const ULONGLONG start = driver.Now();
    auto source = std::make_shared<EventAt>(event, start + 700);
    kn::AddDueSource(source);
    g_timerCalls = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 100, CountTimer);

    // Too short: the time is up first, at its exact end.
    EXPECT_EQ(kn::TickWait(event, 300), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(driver.Now(), start + 300);
    // Long enough: it ends at the moment the source signals.
    EXPECT_EQ(kn::TickWait(event, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(driver.Now(), start + 700);
    EXPECT_EQ(source->seen_, start + 700);
    // A plain sleep, and no timer ran inside any of it.
    kn::TickSleep(250);
    EXPECT_EQ(driver.Now(), start + 950);
    EXPECT_EQ(g_timerCalls, 0);
    // The program's loop handles the timer that fell due meanwhile.
    driver.PumpUntilIdle();
    EXPECT_EQ(g_timerCalls, 1);

    KillTimer(nullptr, timer);
    kn::RemoveDueSource(source.get());
    CloseHandle(event);
}

} // namespace
