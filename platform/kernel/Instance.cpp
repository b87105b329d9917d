#include "platform/kernel/Instance.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Root.h"
#include "platform/kernel/ThreadsObjects.h"

namespace kn {

std::string StripNamespace(const std::string& name) {
    for (const char* prefix : {"Global\\", "Local\\"}) {
        size_t n = std::char_traits<char>::length(prefix);
        if (name.compare(0, n, prefix) == 0)
            return name.substr(n);
    }
    return name;
}

// The descriptor is not inherited by programs we start, so a child never
// keeps a lock of ours alive.
int OpenLockFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    int fd;
    do
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        SetLastErrorFromErrno();
    return fd;
}

int Flock(int fd, int operation) {
    for (;;) {
        if (flock(fd, operation) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

std::string NamesGuardPath() {
    return NamedLockPath("names", "guard");
}

namespace {

// A semaphore whose name is held by a shared lock on its file.
class NamedSemaphore : public Semaphore {
public:
    NamedSemaphore(LONG initial, LONG maximum, int fd) : Semaphore(initial, maximum), fd_(fd) {}
    ~NamedSemaphore() override { close(fd_); }

private:
    int fd_;
};

struct SemaphoreNames {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<NamedSemaphore>> objects;
};

SemaphoreNames& Semaphores() {
    static SemaphoreNames* names = new SemaphoreNames; // lives until the process ends
    return *names;
}

// Creates (create = true) or opens the named semaphore. A name exists while
// someone holds a shared lock on its file. Whether anyone does is tested by
// trying an exclusive lock; the guard file keeps two programs from testing
// and taking their shared locks at the same time.
HANDLE OpenOrCreate(LONG initial, LONG maximum, const std::string& rawName, bool create) {
    std::string name = StripNamespace(rawName);
    if (name.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    SemaphoreNames& names = Semaphores();
    std::lock_guard<std::mutex> guard(names.lock);
    auto& slot = names.objects[name];
    if (auto existing = slot.lock()) {
        HANDLE h = RegisterHandle(existing);
        SetLastError(create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return h;
    }
    int guardFd = OpenLockFile(NamesGuardPath());
    if (guardFd < 0)
        return nullptr;
    int fd = OpenLockFile(NamedLockPath(name, "semaphore"));
    if (fd < 0) {
        close(guardFd);
        return nullptr;
    }
    DWORD error = ERROR_SUCCESS;
    bool existed = false;
    if (int e = Flock(guardFd, LOCK_EX)) {
        error = ErrorFromErrno(e);
    } else {
        int e2 = Flock(fd, LOCK_EX | LOCK_NB);
        if (e2 == EWOULDBLOCK)
            existed = true;
        else if (e2)
            error = ErrorFromErrno(e2);
        if (!error && (existed || create)) {
            // Only shared holders exist while we hold the guard, so this never waits.
            if (int e3 = Flock(fd, LOCK_SH | LOCK_NB))
                error = ErrorFromErrno(e3);
        }
    }
    close(guardFd);
    if (!error && !existed && !create)
        error = ERROR_FILE_NOT_FOUND;
    if (error) {
        close(fd);
        SetLastError(error);
        return nullptr;
    }
    auto object = std::make_shared<NamedSemaphore>(initial, maximum, fd);
    slot = object;
    for (auto it = names.objects.begin(); it != names.objects.end();)
        it = it->second.expired() ? names.objects.erase(it) : std::next(it);
    HANDLE h = RegisterHandle(object);
    SetLastError(existed && create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

} // namespace

std::string NamedLockPath(const std::string& name, const std::string& kind) {
    static const char hex[] = "0123456789ABCDEF";
    std::string file;
    for (unsigned char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '-';
        if (plain) {
            file += static_cast<char>(c);
        } else {
            file += '%';
            file += hex[c >> 4];
            file += hex[c & 15];
        }
    }
    // Long names keep a readable beginning and a hash of the whole name, so
    // that the file name stays within the file system's limit.
    if (file.size() > 180) {
        unsigned long long h = 1469598103934665603ull;
        for (unsigned char c : name)
            h = (h ^ c) * 1099511628211ull;
        char tail[24];
        std::snprintf(tail, sizeof tail, "~%016llx", h);
        file = file.substr(0, 160) + tail;
    }
    return RootFolder() + "/locks/" + file + "." + kind;
}

SingleInstanceLock::~SingleInstanceLock() {
    Release();
}

bool SingleInstanceLock::TryAcquire(const std::string& rawName) {
    Release();
    std::string name = StripNamespace(rawName);
    if (name.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    int fd = OpenLockFile(NamedLockPath(name, "instance"));
    if (fd < 0)
        return false;
    if (int e = Flock(fd, LOCK_EX | LOCK_NB)) {
        close(fd);
        SetLastError(e == EWOULDBLOCK ? ERROR_ALREADY_EXISTS : ErrorFromErrno(e));
        return false;
    }
    fd_ = fd;
    return true;
}

void SingleInstanceLock::Release() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

HANDLE CreateNamedSemaphore(LONG initial, LONG maximum, const std::string& name) {
    return OpenOrCreate(initial, maximum, name, true);
}

} // namespace kn

HANDLE OpenSemaphore(DWORD, BOOL, LPCSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return kn::OpenOrCreate(0, 0x7FFFFFFF, name, false);
}
