// The registry of clocked sources that the test driver's Advance consults.

#include "platform/user/DueSources.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/user/WindowManager.h"

namespace kn {

namespace {

struct Registry {
    std::mutex lock;
    std::vector<std::shared_ptr<DueSource>> sources;
};

Registry& Sources() {
    static Registry* registry = new Registry; // lives until the process ends
    return *registry;
}

// A copy, so that sources may come and go while one of them is called.
std::vector<std::shared_ptr<DueSource>> Snapshot() {
    Registry& r = Sources();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.sources;
}

} // namespace

DueSource::~DueSource() = default;

void AddDueSource(std::shared_ptr<DueSource> source) {
    if (!source)
        return;
    Registry& r = Sources();
    std::lock_guard<std::mutex> guard(r.lock);
    r.sources.push_back(std::move(source));
}

void RemoveDueSource(const DueSource* source) {
    std::shared_ptr<DueSource> victim; // released outside the lock
    Registry& r = Sources();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = std::find_if(r.sources.begin(), r.sources.end(),
                           [source](const std::shared_ptr<DueSource>& s) { return s.get() == source; });
    if (it != r.sources.end()) {
        victim = std::move(*it);
        r.sources.erase(it);
    }
}

bool NextSourceDue(ULONGLONG* due) {
    bool any = false;
    for (const std::shared_ptr<DueSource>& s : Snapshot()) {
        ULONGLONG d = 0;
        if (s->NextDue(&d) && (!any || d < *due)) {
            *due = d;
            any = true;
        }
    }
    return any;
}

void RunDueSources(ULONGLONG now) {
    for (const std::shared_ptr<DueSource>& s : Snapshot())
        s->RunUntil(now);
}

bool VirtualClockRunning() {
    return user::VirtualTime();
}

} // namespace kn
