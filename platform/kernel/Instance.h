#pragma once
// Locks, semaphores and mutexes known to every program of the user: the
// single-instance lock and named semaphores for programs that allow one
// instance, named mutexes for files that several programs share.
//
// All are built on advisory locks (flock) of small files in the folder
// "locks" of the root folder, one file per name. The system drops such a lock
// when its holder closes it or ends in any way, so a crashed program never
// leaves a name taken. The files themselves stay behind (empty, or holding a
// mutex) and are reused.
//
// Names: any text; "Global\" and "Local\" in front are ignored, so both
// forms name the same object. Names are compared with regard to case.

#include <string>

#include "platform/base/Types.h"
#include "platform/kernel/Threads.h"

#define SYNCHRONIZE 0x00100000u
#define SEMAPHORE_MODIFY_STATE 0x0002u
#define SEMAPHORE_ALL_ACCESS 0x001F0003u

namespace kn {

// A named lock held by at most one holder among all the user's programs.
class KN_EXPORT SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // Tries to take the lock of that name without waiting. True when this
    // object holds it now. False when another holder has it (in this or any
    // other process; GetLastError() gives ERROR_ALREADY_EXISTS) or the lock
    // file cannot be made (the error of the file system). A lock already
    // held by this object is released first.
    bool TryAcquire(const std::string& name);
    // Gives the lock up; nothing when none is held.
    void Release();
    bool IsHeld() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The file whose lock stands for a name of the given kind ("instance",
// "semaphore"): in the folder "locks" of the root folder, the name written
// with every byte other than letters, digits, '_' and '-' as %XX.
KN_EXPORT std::string NamedLockPath(const std::string& name, const std::string& kind);

} // namespace kn

// Named semaphores (CreateSemaphore with a name, Threads.h): the name exists
// for every program of the user while at least one handle to it is open in
// any process. CreateSemaphore of a name that exists returns a handle and
// sets ERROR_ALREADY_EXISTS; that is how a second start of a program finds
// the first. The count is kept per process: waits and ReleaseSemaphore work
// among the threads of one process only, never across programs.
//
// OpenSemaphore returns a handle when the name exists, else null with
// ERROR_FILE_NOT_FOUND. Opened in a process where the semaphore was not
// created, it counts from 0 with no maximum of its own. The access and
// inheritance arguments are ignored.
KN_EXPORT HANDLE OpenSemaphore(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);

// Named mutexes (CreateMutex with a name, Threads.h): one robust,
// process-shared mutex per name in the file NamedLockPath(name, "mutex"),
// mapped by every program with a handle to it. The name exists while some
// program has a handle open; when none has, the next CreateMutex sets the
// mutex up afresh. Waits block in the system until the holder releases or
// the time-out passes; a holder that ended without releasing makes the next
// wait answer WAIT_ABANDONED, with the mutex then owned by the waiter.
