#pragma once
// Kernel objects and their handles. Every object behind a HANDLE (files,
// mappings, threads, processes, events, semaphores, mutexes, find searches)
// derives from kn::KernelObject and lives in one process-wide table; the
// object is destroyed when its last handle is closed and no caller holds it.
//
// Waiting: waitable objects report IsSignaled() and, when a wait is
// satisfied, Acquire() (an auto-reset event resets, a semaphore counts down).
// Every change of state calls kn::NotifyStateChange(), which wakes all
// waiters to look again; waits are therefore simple and exact.
//
// An object shared with other programs (a named mutex) cannot report its
// state under our lock: it waits by its own means (OwnWait), and is waited
// on alone, by WaitForSingleObject or a WaitForMultipleObjects of one
// handle; with other handles the wait fails with ERROR_NOT_SUPPORTED.

#include <memory>
#include <mutex>

#include "platform/base/Types.h"

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

namespace kn {

class KN_EXPORT KernelObject {
public:
    virtual ~KernelObject();
    // Waitable objects override both. Called with the wait lock held.
    virtual bool IsWaitable() const { return false; }
    virtual bool IsSignaled() const { return false; }
    virtual void Acquire() {}
    // Objects that wait by their own means override both; OwnWait is
    // called without the wait lock and answers as WaitForSingleObject.
    virtual bool HasOwnWait() const { return false; }
    virtual DWORD OwnWait(DWORD /*milliseconds*/) { return 0xFFFFFFFFu; }
};

// Adds an object to the table and returns its new handle (never 0 and never
// INVALID_HANDLE_VALUE).
KN_EXPORT HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);
// The object behind a handle, or null when the handle is not ours.
KN_EXPORT std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
template <class T> std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}
// Removes a handle from the table; false when it was not ours.
KN_EXPORT bool ReleaseHandle(HANDLE handle);

// The lock that guards the signalled state of every waitable object.
KN_EXPORT std::mutex& WaitLock();
// Wakes every waiter to test its objects again. Call after changing the
// state of a waitable object (with or without WaitLock held).
KN_EXPORT void NotifyStateChange();

} // namespace kn

KN_EXPORT BOOL CloseHandle(HANDLE handle);
KN_EXPORT DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
KN_EXPORT DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
