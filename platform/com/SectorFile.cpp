#include "platform/com/SectorFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kn::cfb {

namespace {

struct FaultHook {
    std::mutex lock;
    WriteFaultHook hook;
    std::atomic<bool> set{false};
};

FaultHook& Hook() {
    static FaultHook hook;
    return hook;
}

bool InjectedFault(const std::string& path, uint64_t offset, size_t size) {
    FaultHook& h = Hook();
    if (!h.set.load())
        return false;
    std::lock_guard<std::mutex> g(h.lock);
    return h.hook && h.hook(path, offset, size);
}

// The sharing locks are single bytes far beyond any data, so that they never
// stand in the way of reading or writing the file: one byte per kind of
// access and one per kind of denial, each held shared by every opener that
// has it. While one opener checks and announces, it holds the file's
// whole-file lock as a gate (that lock works on read-only descriptors too).
constexpr off_t kLockBase = off_t(1) << 62;
constexpr off_t kHasRead = kLockBase + 1;
constexpr off_t kHasWrite = kLockBase + 2;
constexpr off_t kDeniesRead = kLockBase + 3;
constexpr off_t kDeniesWrite = kLockBase + 4;

int LockByte(int fd, int cmd, short type, off_t at, struct flock* out = nullptr) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    fl.l_pid = 0;
    int r;
    do {
        r = fcntl(fd, cmd, &fl);
    } while (r < 0 && errno == EINTR);
    if (out)
        *out = fl;
    return r;
}

// True when another opener holds the byte (so a write lock would conflict).
bool HeldByOther(int fd, off_t at, bool& unsupported) {
    struct flock fl {};
    if (LockByte(fd, F_OFD_GETLK, F_WRLCK, at, &fl) < 0) {
        unsupported = true;
        return false;
    }
    return fl.l_type != F_UNLCK;
}

} // namespace

HRESULT ErrorFromErrno(int err, HRESULT fallback) {
    switch (err) {
    case ENOENT:
        return STG_E_FILENOTFOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
        return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return STG_E_ACCESSDENIED;
    case EROFS:
        return STG_E_DISKISWRITEPROTECTED;
    case EEXIST:
        return STG_E_FILEALREADYEXISTS;
    case EMFILE:
    case ENFILE:
        return STG_E_TOOMANYOPENFILES;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return STG_E_MEDIUMFULL;
    case ENOMEM:
        return STG_E_INSUFFICIENTMEMORY;
    default:
        return fallback;
    }
}

void SetWriteFaultHook(WriteFaultHook hook) {
    FaultHook& h = Hook();
    std::lock_guard<std::mutex> g(h.lock);
    h.hook = std::move(hook);
    h.set = static_cast<bool>(h.hook);
}

HRESULT SectorFile::Open(const std::string& path, bool writable, OpenKind kind,
                         std::unique_ptr<SectorFile>& file, bool* created) {
    int flags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    if (kind == OpenKind::CreateNew)
        flags |= O_CREAT | O_EXCL;
    int fd = -1;
    bool made = false;
    if (kind == OpenKind::OpenAlways) {
        fd = ::open(path.c_str(), flags);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
            made = fd >= 0;
        }
    } else {
        fd = ::open(path.c_str(), flags, 0666);
        made = fd >= 0 && kind == OpenKind::CreateNew;
    }
    if (fd < 0) {
        int err = errno;
        // A missing folder on the way is a bad path, not a missing file.
        if (err == ENOENT) {
            size_t slash = path.find_last_of('/');
            struct stat st;
            if (slash != std::string::npos && slash > 0 && ::stat(path.substr(0, slash).c_str(), &st) != 0)
                return STG_E_PATHNOTFOUND;
        }
        return ErrorFromErrno(err, STG_E_FILENOTFOUND);
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return STG_E_ACCESSDENIED;
    }
    if (created)
        *created = made;
    file.reset(new SectorFile(fd, path, writable));
    return S_OK;
}

SectorFile::~SectorFile() {
    ::close(fd_);
}

HRESULT SectorFile::LockSharing(bool read, bool write, bool denyRead, bool denyWrite) {
    int r;
    do {
        r = ::flock(fd_, LOCK_EX);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return S_OK; // the file system has no such locks: nothing to enforce
    bool unsupported = false;
    bool conflict = (read && HeldByOther(fd_, kDeniesRead, unsupported)) ||
                    (write && HeldByOther(fd_, kDeniesWrite, unsupported)) ||
                    (denyRead && HeldByOther(fd_, kHasRead, unsupported)) ||
                    (denyWrite && HeldByOther(fd_, kHasWrite, unsupported));
    if (!conflict && !unsupported) {
        // Shared locks on our own bytes: they conflict only with the test
        // (a write lock) of a later opener.
        if (read)
            LockByte(fd_, F_OFD_SETLK, F_RDLCK, kHasRead);
        if (write)
            LockByte(fd_, F_OFD_SETLK, F_RDLCK, kHasWrite);
        if (denyRead)
            LockByte(fd_, F_OFD_SETLK, F_RDLCK, kDeniesRead);
        if (denyWrite)
            LockByte(fd_, F_OFD_SETLK, F_RDLCK, kDeniesWrite);
    }
    ::flock(fd_, LOCK_UN);
    return conflict ? STG_E_SHAREVIOLATION : S_OK;
}

HRESULT SectorFile::Read(uint64_t offset, void* buffer, size_t size, size_t& got) {
    got = 0;
    char* p = static_cast<char*>(buffer);
    while (got < size) {
        ssize_t n = ::pread(fd_, p + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ErrorFromErrno(errno, STG_E_READFAULT);
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return S_OK;
}

HRESULT SectorFile::ReadExact(uint64_t offset, void* buffer, size_t size) {
    size_t got;
    HRESULT hr = Read(offset, buffer, size, got);
    if (FAILED(hr))
        return hr;
    return got == size ? S_OK : STG_E_DOCFILECORRUPT;
}

HRESULT SectorFile::Write(uint64_t offset, const void* data, size_t size) {
    if (!writable_)
        return STG_E_ACCESSDENIED;
    if (InjectedFault(path_, offset, size))
        return STG_E_WRITEFAULT;
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd_, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ErrorFromErrno(errno, STG_E_WRITEFAULT);
        }
        done += static_cast<size_t>(n);
    }
    // Large files start their write-back while the writer goes on, so that
    // the sync of a commit waits for little more than the last few MiB.
    // Only a hint: its failure changes nothing, Sync() still decides.
    constexpr uint64_t kWriteBackStep = 1u << 20;
    unflushedFrom_ = std::min(unflushedFrom_, offset);
    unflushedTo_ = std::max<uint64_t>(unflushedTo_, offset + size);
    if (unflushedTo_ - unflushedFrom_ >= kWriteBackStep) {
        ::sync_file_range(fd_, static_cast<off_t>(unflushedFrom_), static_cast<off_t>(unflushedTo_ - unflushedFrom_),
                          SYNC_FILE_RANGE_WRITE);
        unflushedFrom_ = UINT64_MAX, unflushedTo_ = 0;
    }
    return S_OK;
}

HRESULT SectorFile::Sync() {
    unflushedFrom_ = UINT64_MAX, unflushedTo_ = 0;
    if (::fdatasync(fd_) != 0 && errno != EINVAL)
        return ErrorFromErrno(errno, STG_E_WRITEFAULT);
    return S_OK;
}

HRESULT SectorFile::Truncate(uint64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
        return ErrorFromErrno(errno, STG_E_WRITEFAULT);
    return S_OK;
}

HRESULT SectorFile::Size(uint64_t& size) {
    struct stat st;
    if (fstat(fd_, &st) != 0)
        return ErrorFromErrno(errno, STG_E_READFAULT);
    size = static_cast<uint64_t>(st.st_size);
    return S_OK;
}

} // namespace kn::cfb
