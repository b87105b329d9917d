// Multimedia timers on one clocked timer thread.

#include "platform/mm/MmTimer.h"

#include <sys/prctl.h>

#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/mm/ClockedThread.h"

namespace kn::mm {

namespace {

constexpr UINT kMaxDelay = 1000000;

struct Timer {
    bool periodic = false;
    UINT kind = TIME_CALLBACK_FUNCTION;
    LPTIMECALLBACK callback = nullptr;
    DWORD_PTR user = 0;
    Ticks start = 0;
    Ticks period = 0;  // the delay of a one-shot timer
    uint64_t tick = 1; // the number of the next tick
    Ticks Due() const { return start + static_cast<Ticks>(tick) * period; }
};

class TimerService {
public:
    UINT Add(Timer timer) {
        std::shared_ptr<ClockedThread> old;
        UINT id = 0;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // A thread of the virtual clock belongs to one test driver: a new
            // driver's timers get a new thread (unless a callback is setting
            // the timer, on the thread it runs on).
            bool virtualNow = VirtualClockRunning();
            if (timers_.empty() && thread_ && !thread_->OnThread() && (thread_->IsVirtual() || virtualNow)) {
                old = std::move(thread_);
            }
            if (!thread_) {
                ClockedThread::Hooks hooks;
                hooks.step = [this](Ticks now) { return Step(now); };
                thread_ = ClockedThread::Start(std::move(hooks));
            }
            timer.start = thread_->Now();
            id = nextId_++;
            if (nextId_ == 0)
                nextId_ = 1;
            timers_[id] = timer;
        }
        if (old)
            old->Stop();
        Wake();
        return id;
    }

    MMRESULT Kill(UINT id) {
        std::unique_lock<std::mutex> lock(lock_);
        auto it = timers_.find(id);
        if (it == timers_.end()) {
            // A one-shot timer whose callback runs is gone from the table
            // but may still be waited for.
            if (running_ != id)
                return MMSYSERR_INVALPARAM;
        } else {
            timers_.erase(it);
        }
        bool onThread = thread_ && thread_->OnThread();
        if (!onThread)
            changed_.wait(lock, [&] { return running_ != id; });
        lock.unlock();
        Wake();
        return TIMERR_NOERROR;
    }

private:
    void Wake() {
        std::shared_ptr<ClockedThread> t;
        {
            std::lock_guard<std::mutex> guard(lock_);
            t = thread_;
        }
        if (t)
            t->Wake();
    }

    Ticks Step(Ticks now) {
        static thread_local bool tuned = false;
        if (!tuned) {
            // Wake-ups as exact as the kernel gives them.
            prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
            tuned = true;
        }
        std::unique_lock<std::mutex> lock(lock_);
        // A thread that a new one has replaced has nothing more to run.
        if (!thread_ || !thread_->OnThread())
            return kNever;
        const bool virtualClock = thread_->IsVirtual();
        for (;;) {
            if (!thread_ || !thread_->OnThread())
                return kNever;
            Ticks current = virtualClock ? now : MonotonicTicks();
            auto best = timers_.end();
            for (auto it = timers_.begin(); it != timers_.end(); ++it)
                if (it->second.Due() <= current &&
                    (best == timers_.end() || it->second.Due() < best->second.Due()))
                    best = it;
            if (best == timers_.end())
                break;
            UINT id = best->first;
            Timer t = best->second;
            if (!t.periodic)
                timers_.erase(best);
            running_ = id;
            lock.unlock();
            if (t.kind == TIME_CALLBACK_FUNCTION)
                t.callback(id, 0, t.user, 0, 0);
            else
                SetEvent(reinterpret_cast<HANDLE>(t.callback));
            lock.lock();
            running_ = 0;
            changed_.notify_all();
            auto again = timers_.find(id);
            if (again != timers_.end() && t.periodic) {
                // The next tick of the schedule; one that has passed already
                // runs once, now, and the others it stands for are dropped.
                Ticks after = virtualClock ? now : MonotonicTicks();
                uint64_t reached = static_cast<uint64_t>((after - t.start) / t.period);
                again->second.tick = std::max(t.tick + 1, reached);
            }
        }
        Ticks next = kNever;
        for (const auto& [id, t] : timers_)
            next = std::min(next, t.Due());
        return next;
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::map<UINT, Timer> timers_;
    std::shared_ptr<ClockedThread> thread_;
    UINT running_ = 0;
    UINT nextId_ = 1;
};

TimerService& Service() {
    static TimerService* service = new TimerService; // lives until the process ends
    return *service;
}

} // namespace

} // namespace kn::mm

UINT timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
    using namespace kn::mm;
    if (delay < 1 || delay > kMaxDelay || !callback)
        return 0;
    Timer t;
    t.periodic = (flags & TIME_PERIODIC) != 0;
    t.kind = flags & (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE);
    if (t.kind == (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE))
        return 0;
    t.callback = callback;
    t.user = user;
    t.period = static_cast<Ticks>(delay) * kTicksPerMs;
    return Service().Add(t);
}

MMRESULT timeKillEvent(UINT timerId) {
    if (timerId == 0)
        return MMSYSERR_INVALPARAM;
    return kn::mm::Service().Kill(timerId);
}

MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size) {
    if (!caps || size < sizeof(TIMECAPS))
        return TIMERR_NOCANDO;
    caps->wPeriodMin = 1;
    caps->wPeriodMax = kn::mm::kMaxDelay;
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period) {
    if (period < 1 || period > kn::mm::kMaxDelay)
        return TIMERR_NOCANDO;
    return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT period) {
    if (period < 1 || period > kn::mm::kMaxDelay)
        return TIMERR_NOCANDO;
    return TIMERR_NOERROR;
}

MMRESULT timeGetSystemTime(LPMMTIME time, UINT size) {
    if (!time || size < sizeof(MMTIME))
        return TIMERR_STRUCT;
    time->wType = TIME_MS;
    time->u.ms = timeGetTime();
    return TIMERR_NOERROR;
}
