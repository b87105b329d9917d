#pragma once
// The synchronisation objects behind the handles of Threads.h, shared with
// the named semaphores of Instance.cpp. Internal to the kernel library.

#include <string>

#include "platform/kernel/Handles.h"

namespace kn {

// A counting semaphore; state guarded by WaitLock().
class Semaphore : public KernelObject {
public:
    Semaphore(LONG initial, LONG maximum) : count_(initial), maximum_(maximum) {}
    bool IsWaitable() const override { return true; }
    bool IsSignaled() const override { return count_ > 0; }
    void Acquire() override { --count_; }
    // Adds counts; false (and nothing changed) beyond the maximum.
    bool Release(LONG n, LONG* previous);

private:
    LONG count_;
    LONG maximum_;
};

// Creates or opens the semaphore of that name, known to every program of
// the user (Instance.cpp). Sets ERROR_ALREADY_EXISTS when it existed.
HANDLE CreateNamedSemaphore(LONG initial, LONG maximum, const std::string& name);

} // namespace kn
