// Named mutexes known to every program of the user.
//
// The mutex itself is a robust, process-shared, recursive pthread mutex that
// lives in a small file of the folder "locks" (NamedLockPath(name, "mutex")),
// mapped into every process that has a handle to the name. The kernel keeps
// each thread's robust list, so when a holder ends without releasing (a
// thread that returns, a program that is killed) the next waiter gets
// EOWNERDEAD: it takes the mutex over and is answered WAIT_ABANDONED.
// Waits block in the kernel (pthread_mutex_clocklock against the monotonic
// clock for time-outs); nothing polls.
//
// Whether a name exists is held, as for named semaphores, by a shared flock
// on the file that each process with a handle keeps. A creator that can take
// the file exclusively (under the names guard) is alone: it sets the mutex up
// afresh, so a file left behind by a program that died, or by an earlier
// boot, never carries an old owner.

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Instance.h"
#include "platform/kernel/ThreadsObjects.h"

namespace kn {

namespace {

// The content of a mutex file.
struct SharedMutexFile {
    uint32_t magic;   // kMagic once set up
    uint32_t version; // kVersion
    pthread_mutex_t mutex;
};

constexpr uint32_t kMagic = 0x584D4E4B; // "KNMX"
constexpr uint32_t kVersion = 1;

class NamedMutex : public KernelObject {
public:
    NamedMutex(int fd, SharedMutexFile* shared) : fd_(fd), shared_(shared) {}
    ~NamedMutex() override;

    bool IsWaitable() const override { return true; }
    bool HasOwnWait() const override { return true; }
    DWORD OwnWait(DWORD milliseconds) override;
    // 1 released, 0 not owned by the calling thread.
    int Release();

private:
    void Taken();

    int fd_;
    SharedMutexFile* shared_;
    // Which thread of this process holds the mutex, and how often; changed
    // only by the holder while it holds the mutex.
    std::atomic<DWORD> owner_{0};
    LONG depth_ = 0;
};

NamedMutex::~NamedMutex() {
    DWORD owner = owner_.load();
    if (owner == GetCurrentThreadId()) {
        while (depth_ > 0 && Release()) {
        }
        owner = 0;
    }
    // A mutex still held by another thread of ours stays mapped: that
    // thread's robust list points into it until the thread ends.
    if (owner != 0)
        return;
    munmap(shared_, sizeof(SharedMutexFile));
    close(fd_);
}

void NamedMutex::Taken() {
    DWORD self = GetCurrentThreadId();
    if (owner_.load() == self) {
        ++depth_;
    } else {
        owner_.store(self);
        depth_ = 1;
    }
}

DWORD NamedMutex::OwnWait(DWORD milliseconds) {
    int e;
    if (milliseconds == 0) {
        e = pthread_mutex_trylock(&shared_->mutex);
    } else if (milliseconds == INFINITE) {
        e = pthread_mutex_lock(&shared_->mutex);
    } else {
        timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += milliseconds / 1000;
        deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_nsec -= 1000000000L;
            ++deadline.tv_sec;
        }
        do
            e = pthread_mutex_clocklock(&shared_->mutex, CLOCK_MONOTONIC, &deadline);
        while (e == EINTR);
    }
    switch (e) {
    case 0:
        Taken();
        return WAIT_OBJECT_0;
    case EOWNERDEAD:
        // The holder ended without releasing: the mutex is ours now, in
        // a state only the caller can judge.
        pthread_mutex_consistent(&shared_->mutex);
        Taken();
        return WAIT_ABANDONED;
    case EBUSY:
    case ETIMEDOUT:
        return WAIT_TIMEOUT;
    default:
        SetLastError(ErrorFromErrno(e));
        return WAIT_FAILED;
    }
}

int NamedMutex::Release() {
    if (owner_.load() != GetCurrentThreadId())
        return 0;
    if (pthread_mutex_unlock(&shared_->mutex) != 0)
        return 0;
    if (--depth_ == 0)
        owner_.store(0);
    return 1;
}

struct MutexNames {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<NamedMutex>> objects;
};

MutexNames& Mutexes() {
    static MutexNames* names = new MutexNames; // lives until the process ends
    return *names;
}

// Sets up a fresh mutex in a file nobody else has open.
int InitialiseFile(SharedMutexFile* shared) {
    std::memset(shared, 0, sizeof *shared);
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    int e = pthread_mutex_init(&shared->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (e)
        return e;
    shared->version = kVersion;
    __atomic_store_n(&shared->magic, kMagic, __ATOMIC_RELEASE);
    return 0;
}

// Maps the file, making it the right size first when we are its only user.
SharedMutexFile* MapFile(int fd, bool alone, int* error) {
    if (alone && ftruncate(fd, sizeof(SharedMutexFile)) != 0) {
        *error = errno;
        return nullptr;
    }
    off_t size = lseek(fd, 0, SEEK_END);
    if (size < static_cast<off_t>(sizeof(SharedMutexFile))) {
        *error = EINVAL;
        return nullptr;
    }
    void* p = mmap(nullptr, sizeof(SharedMutexFile), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        *error = errno;
        return nullptr;
    }
    return static_cast<SharedMutexFile*>(p);
}

} // namespace

HANDLE CreateNamedMutex(const std::string& rawName, bool initialOwner) {
    std::string name = StripNamespace(rawName);
    if (name.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    MutexNames& names = Mutexes();
    std::unique_lock<std::mutex> guard(names.lock);
    auto& slot = names.objects[name];
    if (auto existing = slot.lock()) {
        HANDLE h = RegisterHandle(existing);
        SetLastError(ERROR_ALREADY_EXISTS);
        return h;
    }
    int guardFd = OpenLockFile(NamesGuardPath());
    if (guardFd < 0)
        return nullptr;
    int fd = OpenLockFile(NamedLockPath(name, "mutex"));
    if (fd < 0) {
        close(guardFd);
        return nullptr;
    }
    int e = Flock(guardFd, LOCK_EX);
    bool existed = false;
    SharedMutexFile* shared = nullptr;
    if (!e) {
        int taken = Flock(fd, LOCK_EX | LOCK_NB);
        existed = taken == EWOULDBLOCK;
        if (taken && !existed) {
            e = taken;
        } else {
            shared = MapFile(fd, !existed, &e);
            if (shared && !existed)
                e = InitialiseFile(shared);
            else if (shared && (__atomic_load_n(&shared->magic, __ATOMIC_ACQUIRE) != kMagic ||
                                shared->version != kVersion))
                e = EINVAL; // a file of another kind under the name
            // Only shared holders exist while we hold the guard, so this never waits.
            if (!e)
                e = Flock(fd, LOCK_SH | LOCK_NB);
        }
    }
    close(guardFd);
    if (e) {
        if (shared)
            munmap(shared, sizeof *shared);
        close(fd);
        SetLastError(ErrorFromErrno(e));
        return nullptr;
    }
    auto object = std::make_shared<NamedMutex>(fd, shared);
    slot = object;
    for (auto it = names.objects.begin(); it != names.objects.end();)
        it = it->second.expired() ? names.objects.erase(it) : std::next(it);
    guard.unlock();
    HANDLE h = RegisterHandle(object);
    if (initialOwner && !existed)
        object->OwnWait(0);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

int ReleaseNamedMutex(HANDLE mutex) {
    auto object = LookupHandleAs<NamedMutex>(mutex);
    if (!object)
        return -1;
    return object->Release();
}

} // namespace kn
