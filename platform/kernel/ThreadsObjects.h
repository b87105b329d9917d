#pragma once
// The synchronisation objects behind the handles of Threads.h, shared with
// the named semaphores of Instance.cpp and the named mutexes of
// NamedMutex.cpp. Internal to the kernel library.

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

// Creates or opens the mutex of that name, known to every program of the
// user (NamedMutex.cpp). Sets ERROR_ALREADY_EXISTS when it existed; only a
// new mutex is taken by the caller when initialOwner is set.
HANDLE CreateNamedMutex(const std::string& name, bool initialOwner);
// Releases a mutex made by CreateNamedMutex: 1 done, 0 not the caller's
// (ERROR_NOT_OWNER), -1 not such a mutex.
int ReleaseNamedMutex(HANDLE mutex);

// Helpers of the lock files in the folder "locks" (Instance.cpp).
// The name without a leading "Global\" or "Local\".
std::string StripNamespace(const std::string& name);
// Opens, creating when needed, a lock file that programs we start do not
// inherit; -1 with the last error set on failure.
int OpenLockFile(const std::string& path);
// flock that goes on after signals; 0 or the errno value.
int Flock(int fd, int operation);
// The lock file that guards the test-and-take of a name.
std::string NamesGuardPath();

} // namespace kn
