#pragma once
// Inside the multimedia layer: a worker thread that does clocked work, the
// one thread of a wave device or of the multimedia timers.
//
// The thread calls its step function whenever it is woken and whenever the
// moment the last step named has come. Time is nanoseconds of the tick
// clock: the monotonic clock, or, when the thread was made while the test
// driver held the virtual clock, the virtual milliseconds the driver's
// Advance hands out (the thread is then a DueSource and runs only inside
// Advance and PumpUntilIdle).
//
// On the real clock the thread can also wait on descriptors (poll), which
// is how an ALSA device wakes it.

#include <poll.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/user/DueSources.h"

namespace kn::mm {

using Ticks = int64_t; // nanoseconds of the tick clock
constexpr Ticks kNever = INT64_MAX;
constexpr Ticks kTicksPerMs = 1000000;

// The monotonic clock in nanoseconds.
KN_EXPORT Ticks MonotonicTicks();

class KN_EXPORT ClockedThread final : public DueSource {
public:
    struct Hooks {
        // Does what is due at `now`; returns the next moment it must run
        // (kNever when only a wake-up can give it work).
        std::function<Ticks(Ticks now)> step;
        // Real clock only: descriptors to wait on besides the wake-up.
        std::function<void(std::vector<pollfd>& fds)> descriptors;
    };

    // Starts the thread on the clock that runs now (virtual or real).
    static std::shared_ptr<ClockedThread> Start(Hooks hooks);
    ~ClockedThread() override;

    // Ends the thread after its current step; it never steps again. Called
    // on the thread itself, it only marks the end.
    void Stop();
    // Gives the thread a step soon (a command arrived).
    void Wake();
    // Wakes the thread and waits until it has made a step that began after
    // this call. Returns at once on the thread itself.
    void Sync();

    bool IsVirtual() const { return virtual_; }
    bool OnThread() const { return std::this_thread::get_id() == thread_.get_id(); }
    // The current time: the time of the running step on the thread, else
    // the clock's time now.
    Ticks Now() const;

    bool NextDue(ULONGLONG* due) override;
    void RunUntil(ULONGLONG now) override;

private:
    ClockedThread(Hooks hooks, bool virtualClock);
    void Run();
    bool HasWork() const; // under lock_
    void WaitIdle(std::unique_lock<std::mutex>& lock);
    void WaitReal(std::unique_lock<std::mutex>& lock);

    Hooks hooks_;
    const bool virtual_;
    int wakeFd_ = -1;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::thread thread_;
    bool stop_ = false;
    bool stepping_ = false;
    uint64_t wakes_ = 0;   // wake-ups asked for
    uint64_t handled_ = 0; // wake-ups taken by a step that has ended
    Ticks granted_ = 0;    // virtual clock: the time the thread may reach
    Ticks due_ = 0;        // the moment the last step named
    Ticks stepTime_ = 0;   // the time of the running step
};

} // namespace kn::mm
