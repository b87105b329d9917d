// The clocked worker thread of the wave devices and the multimedia timers.

#include "platform/mm/ClockedThread.h"

#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/kernel/Threads.h"

namespace kn::mm {

namespace {

// A test whose clocked thread does not finish a step in this long has a
// callback that waits for the test itself.
constexpr int kStallSeconds = 60;

} // namespace

Ticks MonotonicTicks() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<Ticks>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The caller must end the thread with Stop. The thread holds a reference to its own object, so
// dropping the returned pointer alone does not end it.
std::shared_ptr<ClockedThread> ClockedThread::Start(Hooks hooks) {
    bool virtualClock = VirtualClockRunning();
    std::shared_ptr<ClockedThread> t(new ClockedThread(std::move(hooks), virtualClock));
    if (virtualClock)
        AddDueSource(t);
    // The thread keeps its object alive until it ends.
    t->thread_ = std::thread([self = t] { self->Run(); });
    return t;
}

ClockedThread::ClockedThread(Hooks hooks, bool virtualClock)
    : hooks_(std::move(hooks)), virtual_(virtualClock) {
    // due_ starts at 0, which is not later than granted_ or the monotonic clock, so the first step
    // comes without a Wake.
    if (virtual_)
        granted_ = static_cast<Ticks>(GetTickCount64()) * kTicksPerMs;
    else
        wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

// The thread's own reference can be the last one. The destructor then runs on the thread, which
// cannot join itself and is detached instead.
ClockedThread::~ClockedThread() {
    if (thread_.joinable()) {
        if (OnThread())
            thread_.detach();
        else
            thread_.join();
    }
    if (wakeFd_ >= 0)
        close(wakeFd_);
}

void ClockedThread::Stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    if (wakeFd_ >= 0) {
        uint64_t one = 1;
        ssize_t ignored = write(wakeFd_, &one, sizeof one);
        (void)ignored;
    }
    if (virtual_)
        RemoveDueSource(this);
    if (!thread_.joinable())
        return;
    if (OnThread())
        thread_.detach(); // it ends when its step returns
    else
        thread_.join();
}

// Wake-ups are counted, not flagged, so that one arriving during a step is kept: if the step took
// 4 and wakes_ is now 5, handled_ becomes 4 and HasWork asks for one more step.
void ClockedThread::Wake() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++wakes_;
    }
    changed_.notify_all();
    if (wakeFd_ >= 0) {
        uint64_t one = 1;
        ssize_t ignored = write(wakeFd_, &one, sizeof one);
        (void)ignored;
    }
}

// The caller must not hold a lock that the step takes. With wakes_ at 7, mine is 8: a step already
// running took 7 and does not end the wait, the next one does.
void ClockedThread::Sync() {
    if (OnThread())
        return;
    uint64_t mine = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        mine = ++wakes_;
    }
    changed_.notify_all();
    if (wakeFd_ >= 0) {
        uint64_t one = 1;
        ssize_t ignored = write(wakeFd_, &one, sizeof one);
        (void)ignored;
    }
    std::unique_lock<std::mutex> lock(lock_);
    changed_.wait(lock, [&] { return handled_ >= mine || stop_; });
}

Ticks ClockedThread::Now() const {
    if (OnThread())
        return stepTime_;
    if (virtual_)
        return static_cast<Ticks>(GetTickCount64()) * kTicksPerMs;
    return MonotonicTicks();
}

bool ClockedThread::HasWork() const {
    if (wakes_ != handled_)
        return true;
    if (due_ == kNever)
        return false;
    return due_ <= (virtual_ ? granted_ : MonotonicTicks());
}

void ClockedThread::WaitIdle(std::unique_lock<std::mutex>& lock) {
    if (OnThread())
        return;
    auto idle = [&] { return stop_ || (!stepping_ && !HasWork()); };
    if (!changed_.wait_for(lock, std::chrono::seconds(kStallSeconds), idle)) {
        std::fprintf(stderr,
                     "multimedia layer: a clocked thread has not finished its step for %d s "
                     "(does a callback wait for the test?)\n",
                     kStallSeconds);
        std::abort();
    }
}

// lock_ is open during the wait so that Wake can get in, and during the descriptors hook because
// the hook may take a lock whose holder calls Wake.
void ClockedThread::WaitReal(std::unique_lock<std::mutex>& lock) {
    Ticks due = due_;
    lock.unlock();
    std::vector<pollfd> fds;
    fds.push_back(pollfd{wakeFd_, POLLIN, 0});
    if (hooks_.descriptors)
        hooks_.descriptors(fds);
    timespec timeout{};
    timespec* limit = nullptr;
    // A due moment 2.5 s away gives 2 s and 500000000 ns, a past one gives 0, and kNever leaves
    // limit null, which waits without a time limit.
    if (due != kNever) {
        Ticks left = due - MonotonicTicks();
        if (left < 0)
            left = 0;
        timeout.tv_sec = left / 1000000000;
        timeout.tv_nsec = left % 1000000000;
        limit = &timeout;
    }
    ppoll(fds.data(), fds.size(), limit, nullptr);
    uint64_t count = 0;
    // Resets the eventfd so that the next ppoll can block. EFD_NONBLOCK makes the read return at
    // once when something else ended the wait.
    ssize_t ignored = read(wakeFd_, &count, sizeof count);
    (void)ignored;
    lock.lock();
}

void ClockedThread::Run() {
    std::unique_lock<std::mutex> lock(lock_);
    while (!stop_) {
        if (!HasWork()) {
            if (virtual_)
                changed_.wait(lock);
            else
                WaitReal(lock);
            continue;
        }
        uint64_t taking = wakes_;
        // A virtual step gets the granted time, not the moment it asked for: due at 40 ms with 100
        // ms granted, it runs with 100 ms.
        Ticks now = virtual_ ? granted_ : MonotonicTicks();
        stepping_ = true;
        stepTime_ = now;
        lock.unlock();
        Ticks next = hooks_.step(now);
        lock.lock();
        stepping_ = false;
        handled_ = taking;
        due_ = next;
        changed_.notify_all();
    }
    changed_.notify_all();
}

// The moment is rounded up to whole milliseconds: 1500000 ns gives 2. With 1, RunUntil would grant
// only 1000000 ns and the step would still not be due.
bool ClockedThread::NextDue(ULONGLONG* due) {
    std::unique_lock<std::mutex> lock(lock_);
    WaitIdle(lock);
    if (stop_ || due_ == kNever)
        return false;
    *due = static_cast<ULONGLONG>((due_ + kTicksPerMs - 1) / kTicksPerMs);
    return true;
}

void ClockedThread::RunUntil(ULONGLONG now) {
    std::unique_lock<std::mutex> lock(lock_);
    if (stop_)
        return;
    Ticks t = static_cast<Ticks>(now) * kTicksPerMs;
    // Granted time never goes back; an earlier now leaves it as it was.
    if (t > granted_)
        granted_ = t;
    changed_.notify_all();
    WaitIdle(lock);
}

} // namespace kn::mm
