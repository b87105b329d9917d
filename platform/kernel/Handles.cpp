/*
 * Maps handle values to shared kernel objects and lets threads sleep until those objects are
 * signaled. The table lock covers only adding, finding and removing entries; a separate mutex
 * covers testing and acquiring signaled state. A wait first turns its handles into shared
 * references, then tests them under that mutex and sleeps on one condition variable common to the
 * waiters here. Whoever changes an object's state has to call NotifyStateChange afterwards, since
 * sleepers test again only when woken or when their time runs out.
 */
#include "platform/kernel/Handles.h"
#include "platform/kernel/Comm.h"

#include <chrono>
#include <condition_variable>
#include <unordered_map>
#include <vector>

#include "platform/kernel/Errors.h"

namespace kn {

KernelObject::~KernelObject() = default;

namespace {

struct HandleTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    uintptr_t next = 0x1000;
};

HandleTable& Table() {
    static HandleTable* table = new HandleTable; // lives until the process ends
    return *table;
}

std::mutex& WaitMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

std::condition_variable& WaitCondition() {
    static std::condition_variable* cv = new std::condition_variable;
    return *cv;
}

} // namespace

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    // Values run 0x1000, 0x1004, 0x1008 and so on. A closed value is not handed out again, so a
    // stale handle finds nothing instead of a newer object.
    uintptr_t value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

// The reference is copied under the lock, so the object stays alive for the caller even if another
// thread closes the handle right after.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool ReleaseHandle(HANDLE handle) {
    std::shared_ptr<KernelObject> victim; // destroyed outside the table lock
    HandleTable& t = Table();
    {
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
        if (it == t.objects.end())
            return false;
        victim = std::move(it->second);
        t.objects.erase(it);
    }
    return true;
}

std::mutex& WaitLock() { return WaitMutex(); }

// The empty locked block closes a gap: a waiter holds this mutex from its test until it sleeps, so
// the notification cannot fall between the two and be lost.
void NotifyStateChange() {
    { std::lock_guard<std::mutex> guard(WaitMutex()); }
    WaitCondition().notify_all();
}

} // namespace kn

BOOL CloseHandle(HANDLE handle) {
    // A serial port ends what still runs on it, even while a caller holds it.
    if (auto port = kn::LookupHandleAs<kn::CommDevice>(handle))
        port->Closing();
    if (!kn::ReleaseHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // Holding references here keeps the objects alive if their handles are closed during the wait.
    std::vector<std::shared_ptr<kn::KernelObject>> objects;
    for (DWORD i = 0; i < count; ++i) {
        auto o = kn::LookupHandle(handles[i]);
        if (!o || !o->IsWaitable()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(o));
    }
    for (auto& o : objects)
        if (o->HasOwnWait()) {
            if (count == 1)
                return o->OwnWait(milliseconds);
            SetLastError(ERROR_NOT_SUPPORTED);
            return WAIT_FAILED;
        }
    // Returns the wait result when the objects allow it, else WAIT_TIMEOUT.
    auto tryAcquire = [&]() -> DWORD {
        // Two passes, so that nothing is acquired unless every object is signaled.
        if (waitAll) {
            for (auto& o : objects)
                if (!o->IsSignaled())
                    return WAIT_TIMEOUT;
            for (auto& o : objects)
                o->Acquire();
            return WAIT_OBJECT_0;
        }
        // The lowest signaled index wins: with 1 and 2 signaled, only object 1 is acquired and the
        // answer is WAIT_OBJECT_0 + 1.
        for (DWORD i = 0; i < count; ++i)
            if (objects[i]->IsSignaled()) {
                objects[i]->Acquire();
                return WAIT_OBJECT_0 + i;
            }
        return WAIT_TIMEOUT;
    };
    // One fixed deadline, so that wakeups for other objects do not extend the wait. INFINITE never
    // uses it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock<std::mutex> lock(kn::WaitMutex());
    for (;;) {
        DWORD result = tryAcquire();
        if (result != WAIT_TIMEOUT || milliseconds == 0)
            return result;
        if (milliseconds == INFINITE)
            kn::WaitCondition().wait(lock);
        else if (kn::WaitCondition().wait_until(lock, deadline) == std::cv_status::timeout)
            return tryAcquire(); // one last look as time runs out
    }
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}
