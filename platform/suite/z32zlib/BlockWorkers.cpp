#include "platform/suite/z32zlib/BlockWorkers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kn {
namespace {

// One batch of calls. Workers hold it by a shared pointer, so a worker that
// wakes after the batch has ended still touches live memory.
struct Batch {
    unsigned count = 0;
    const std::function<void(unsigned)>* job = nullptr;
    std::atomic<unsigned> next{0};
    std::atomic<unsigned> done{0};
};

// The workers live as long as the process (they wait for work, blocked,
// when it ends); a child made by fork has none of them.
class Workers {
public:
    Workers() : owner_(::getpid()) {
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned helpers = std::clamp(cores, 1u, 8u) - 1;
        for (unsigned i = 0; i < helpers; ++i)
            threads_.emplace_back([this] { Serve(); });
    }
    bool Any() const { return !threads_.empty() && ::getpid() == owner_; }

    void Run(unsigned count, const std::function<void(unsigned)>& job) {
        auto batch = std::make_shared<Batch>();
        batch->count = count;
        batch->job = &job;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            current_ = batch;
            ++generation_;
        }
        wake_.notify_all();
        // The caller works too: the batch ends even if no worker ever wakes.
        Work(*batch);
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&] { return batch->done.load() == count; });
        current_.reset();
    }

private:
    static bool Work(Batch& b) {
        bool any = false;
        for (unsigned i; (i = b.next.fetch_add(1)) < b.count;) {
            (*b.job)(i);
            b.done.fetch_add(1);
            any = true;
        }
        return any;
    }
    void Serve() {
        unsigned long seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return current_ && generation_ != seen; });
            seen = generation_;
            std::shared_ptr<Batch> batch = current_;
            lock.unlock();
            const bool any = Work(*batch);
            lock.lock();
            if (any)
                finished_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::shared_ptr<Batch> current_;
    unsigned long generation_ = 0;
    const pid_t owner_;
    std::vector<std::thread> threads_;
};

std::mutex g_batchLock; // one batch at a time; others run on their own thread

} // namespace

void RunBlocksSideBySide(unsigned count, const std::function<void(unsigned)>& job) {
    static Workers* workers = new Workers;
    std::unique_lock<std::mutex> one(g_batchLock, std::try_to_lock);
    if (count < 2 || !one.owns_lock() || !workers->Any()) {
        for (unsigned i = 0; i < count; ++i)
            job(i);
        return;
    }
    workers->Run(count, job);
}

} // namespace kn
