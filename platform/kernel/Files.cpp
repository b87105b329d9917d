// File handles: opening with sharing and creation modes, reading, writing,
// positioning, sizes and times.

#include "platform/kernel/Files.h"
#include "platform/kernel/Comm.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/kernel/Errors.h"
#include "platform/kernel/FilesObject.h"

namespace kn {

namespace {

// Every handle of this process that has a file open, by file identity, with
// its access and share mode. Checked and changed under its lock so that two
// threads opening the same file are judged one after the other.
struct OpenFile {
    // Only compared, to find the entry to remove.
    const FileObject* owner;
    DWORD access;
    DWORD share;
};

struct OpenTable {
    std::mutex lock;
    // Keyed by device and inode, so that two paths or hard links to one file meet in the same
    // list.
    std::map<std::pair<dev_t, ino_t>, std::vector<OpenFile>> files;
};

OpenTable& Opens() {
    static OpenTable* table = new OpenTable; // lives until the process ends
    return *table;
}

// True when a new handle with (access, share) may be opened beside an
// existing one with (otherAccess, otherShare). A handle without read or
// write access (one that only asks for attributes) takes part in no sharing.
bool Compatible(DWORD access, DWORD share, DWORD otherAccess, DWORD otherShare) {
    if (access == 0 || otherAccess == 0)
        return true;
    // The tests run both ways: the new access against the old share mode, then the old access
    // against the new one. Beside a reader that shares only reading, a new writer fails the second
    // test whatever it shares itself.
    if ((access & GENERIC_READ) && !(otherShare & FILE_SHARE_READ))
        return false;
    if ((access & GENERIC_WRITE) && !(otherShare & FILE_SHARE_WRITE))
        return false;
    if ((otherAccess & GENERIC_READ) && !(share & FILE_SHARE_READ))
        return false;
    if ((otherAccess & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE))
        return false;
    return true;
}

// Sharing between processes: each handle holds shared record locks on bytes
// far beyond any real data, one byte for "has read access", "has write
// access", "denies reading" and "denies writing". A new handle first takes
// its own bytes, then looks for another handle's lock on the bytes that
// conflict with it. Taking before looking means two handles opened at the
// same moment may both be refused, but never both admitted. The locks belong
// to the open file description, so they vanish when the handle is closed.
constexpr off_t kLockBase = std::numeric_limits<off_t>::max() - 16;
// Offsets from kLockBase, which must be the same in every process. kLockBase lies 16 below the
// largest off_t, so the last byte with its length of 1 still fits.
enum LockByte { kHasRead = 0, kHasWrite = 1, kDeniesRead = 2, kDeniesWrite = 3 };

bool LockByteOp(int fd, int cmd, short type, LockByte byte) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLockBase + byte;
    fl.l_len = 1;
    return fcntl(fd, cmd, &fl) == 0;
}

// True when another open file description holds a lock on the byte.
bool ByteHeldByOther(int fd, LockByte byte) {
    // Asks whether a write lock could be placed, which another description's read lock would
    // prevent; the caller's own locks do not count. The lock is tested, not taken, and a query
    // that fails counts as not held.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLockBase + byte;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}

// Takes the handle's sharing locks; false when another handle, of any
// process, conflicts. Where the file system (or a write-only descriptor)
// does not allow record locks, only this process's table judges.
bool TakeShareLocks(int fd, DWORD access, DWORD share) {
    if (access == 0)
        return true;
    std::vector<LockByte> mine;
    if (access & GENERIC_READ)
        mine.push_back(kHasRead);
    if (access & GENERIC_WRITE)
        mine.push_back(kHasWrite);
    if (!(share & FILE_SHARE_READ))
        mine.push_back(kDeniesRead);
    if (!(share & FILE_SHARE_WRITE))
        mine.push_back(kDeniesWrite);
    // Read locks do not exclude each other, so several handles may mark the same byte.
    for (LockByte b : mine)
        if (!LockByteOp(fd, F_OFD_SETLK, F_RDLCK, b))
            return true;
    // Each check looks at the opposite byte: reading against "denies reading", and denying reading
    // against "has read access".
    if ((access & GENERIC_READ) && ByteHeldByOther(fd, kDeniesRead))
        return false;
    if ((access & GENERIC_WRITE) && ByteHeldByOther(fd, kDeniesWrite))
        return false;
    if (!(share & FILE_SHARE_READ) && ByteHeldByOther(fd, kHasRead))
        return false;
    if (!(share & FILE_SHARE_WRITE) && ByteHeldByOther(fd, kHasWrite))
        return false;
    return true;
}

int OpenRetrying(const char* path, int flags, mode_t mode) {
    int fd;
    do
        fd = open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

FILETIME ToFileTime(const struct statx_timestamp& t) {
    return UnixTimeToFileTime(t.tv_sec, t.tv_nsec);
}

struct timespec ToTimespec(const FILETIME& ft) {
    long long ticks =
        static_cast<long long>(FileTimeToUInt64(ft)) - static_cast<long long>(kFileTimeUnixEpoch);
    long long seconds = ticks / 10000000;
    long long rest = ticks % 10000000;
    // FILETIME counts 100 ns ticks, and tv_nsec must not be negative. One tick before 1970 gives
    // seconds 0 and rest -1, which becomes seconds -1 and rest 9999999, so tv_nsec is 999999900.
    if (rest < 0) {
        rest += 10000000;
        --seconds;
    }
    struct timespec ts {};
    ts.tv_sec = static_cast<time_t>(seconds);
    ts.tv_nsec = static_cast<long>(rest * 100);
    return ts;
}

} // namespace

// Takes ownership of fd. The object does not enter itself in the open table: CreateFile does that
// under the table's lock.
FileObject::FileObject(int fd, DWORD access, DWORD share, dev_t dev, ino_t ino, std::string path,
                       bool deleteOnClose)
    : fd_(fd), access_(access), share_(share), dev_(dev), ino_(ino), path_(std::move(path)),
      deleteOnClose_(deleteOnClose) {}

FileObject::~FileObject() {
    {
        OpenTable& t = Opens();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.files.find({dev_, ino_});
        if (it != t.files.end()) {
            auto& list = it->second;
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].owner == this) {
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
            if (list.empty())
                t.files.erase(it);
        }
    }
    if (deleteOnClose_) {
        // Only the file this handle opened goes, not one that replaced it.
        struct stat st {};
        // fd_ is still open here, so the inode number cannot have been given to another file.
        if (stat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_)
            unlink(path_.c_str());
    }
    close(fd_);
}

// Sets the last error itself, so callers only have to return their failure value. The shared
// pointer keeps the file open for the caller even if another thread closes the handle meanwhile.
std::shared_ptr<FileObject> LookupFile(HANDLE handle) {
    auto file = LookupHandleAs<FileObject>(handle);
    if (!file)
        SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

// Knows only the handles of this process, since the lock bytes have no mark for delete sharing.
// Handles opened without read or write access do not count.
bool OpenWithoutShareDelete(dev_t dev, ino_t ino) {
    OpenTable& t = Opens();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.files.find({dev, ino});
    if (it == t.files.end())
        return false;
    for (const OpenFile& f : it->second)
        if (f.access != 0 && !(f.share & FILE_SHARE_DELETE))
            return true;
    return false;
}

// Works from the name and the mode alone. "/a/.cfg/" loses its last slash and leaves ".cfg", which
// is hidden; "." and ".." are not. Folders get no read-only or archive bit; everything else gets
// the archive bit.
DWORD AttributesFor(const std::string& path, mode_t mode) {
    std::string name = path;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    DWORD attributes = 0;
    if (name.size() > 1 && name[0] == '.' && name != "..")
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    if (S_ISDIR(mode))
        return attributes | FILE_ATTRIBUTE_DIRECTORY;
    if (IsReadOnlyMode(mode))
        attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes | FILE_ATTRIBUTE_ARCHIVE;
}

// Splits ENOENT in two: for "/x/y.txt" it is ERROR_PATH_NOT_FOUND when /x is not a folder, else
// ERROR_FILE_NOT_FOUND. errno must still hold the failure on entry; it is saved because stat may
// change it, and put back on return.
void SetLastErrorForPath(const std::string& path) {
    int err = errno;
    if (err == ENOENT) {
        std::string folder;
        size_t slash = path.find_last_of('/');
        if (slash == std::string::npos)
            folder = ".";
        else
            folder = slash == 0 ? "/" : path.substr(0, slash);
        struct stat st {};
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            errno = err;
            return;
        }
    }
    SetLastError(ErrorFromErrno(err));
    errno = err;
}

} // namespace kn

// Works in stages: check the arguments, open or create the file, check its kind and mode, then
// judge sharing and truncate under the table's lock. Once the descriptor exists, a refusal must
// leave through fail. A failed file open gives INVALID_HANDLE_VALUE, not null.
HANDLE CreateFile(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD disposition,
                  DWORD flagsAndAttributes, HANDLE) {
    if (!name || !*name) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (access & GENERIC_ALL)
        access |= GENERIC_READ | GENERIC_WRITE;
    // Only the two generic bits count from here on. A request with neither leaves 0, a handle that
    // takes no part in sharing.
    access &= GENERIC_READ | GENERIC_WRITE;
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
        (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string path = name;
    if (int port = kn::SerialPortNumber(path))
        return kn::OpenSerialPort(port, access);

    // Write access opens for reading too where the file allows it, so that the
    // sharing locks (which need a readable descriptor) can be taken.
    int mode = (access & GENERIC_WRITE) ? O_RDWR : O_RDONLY;
    int flags = O_CLOEXEC;
    mode_t perms = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    auto openAs = [&](int extra) {
        int fd = kn::OpenRetrying(name, mode | flags | extra, perms);
        // A file that may be written but not read refuses O_RDWR; if the caller did not ask to
        // read, write-only will do.
        if (fd < 0 && errno == EACCES && mode == O_RDWR && !(access & GENERIC_READ))
            fd = kn::OpenRetrying(name, O_WRONLY | flags | extra, perms);
        return fd;
    };

    int fd = -1;
    bool created = false;
    switch (disposition) {
    case CREATE_NEW:
        fd = openAs(O_CREAT | O_EXCL);
        created = fd >= 0;
        // ErrorFromErrno would give ERROR_ALREADY_EXISTS, the code that a successful open of an
        // existing file reports below.
        if (fd < 0 && errno == EEXIST) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        break;
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING:
        fd = openAs(0);
        break;
    default: // CREATE_ALWAYS, OPEN_ALWAYS: learn whether the file was there
        // Opening and creating are separate steps, since a plain O_CREAT does not tell whether the
        // file was new. If another process creates the file between them, O_EXCL gives EEXIST and
        // the next round opens it. The limit ends the loop where both steps keep failing, as with
        // a dangling symbolic link.
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            fd = openAs(0);
            if (fd >= 0 || errno != ENOENT)
                break;
            fd = openAs(O_CREAT | O_EXCL);
            created = fd >= 0;
            if (fd < 0 && errno != EEXIST)
                break;
        }
        break;
    }
    if (fd < 0) {
        kn::SetLastErrorForPath(path);
        return INVALID_HANDLE_VALUE;
    }

    // Removes the file only if this call made it. The error code is worked out before close and
    // unlink can change errno, and stored last.
    auto fail = [&](DWORD error) {
        close(fd);
        if (created)
            unlink(name);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    };
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return fail(kn::ErrorFromErrno(errno));
    if (S_ISDIR(st.st_mode) && !(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS))
        return fail(ERROR_ACCESS_DENIED);
    // The mode is tested as well because a privileged process may open a read-only file for
    // writing. A file just created is exempt: with FILE_ATTRIBUTE_READONLY its maker may still
    // fill it.
    if (!created && (access & GENERIC_WRITE) && kn::IsReadOnlyMode(st.st_mode) && !S_ISDIR(st.st_mode))
        return fail(ERROR_ACCESS_DENIED);

    // Declared outside the locked block: the destructor takes the same lock, so the object must
    // not be destroyed while it is held.
    std::shared_ptr<kn::FileObject> file;
    {
        kn::OpenTable& t = kn::Opens();
        std::lock_guard<std::mutex> guard(t.lock);
        // Makes an empty list for a file not yet open, so each refusal below removes it again.
        auto& list = t.files[{st.st_dev, st.st_ino}];
        bool ok = true;
        for (const kn::OpenFile& other : list)
            if (!kn::Compatible(access, shareMode, other.access, other.share))
                ok = false;
        if (ok)
            ok = kn::TakeShareLocks(fd, access, shareMode);
        if (!ok) {
            if (list.empty())
                t.files.erase({st.st_dev, st.st_ino});
            return fail(ERROR_SHARING_VIOLATION);
        }
        // Truncation waits until sharing allowed the open, so that a refused
        // CREATE_ALWAYS leaves another handle's file untouched.
        if (!created && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) &&
            ftruncate(fd, 0) != 0) {
            DWORD error = kn::ErrorFromErrno(errno);
            if (list.empty())
                t.files.erase({st.st_dev, st.st_ino});
            return fail(error);
        }
        file = std::make_shared<kn::FileObject>(fd, access, shareMode, st.st_dev, st.st_ino, path,
                                                (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0);
        // Listed before the lock is released, so the next open of the file is judged against this
        // handle.
        list.push_back({file.get(), access, shareMode});
    }
    HANDLE handle = kn::RegisterHandle(file);
    // ERROR_ALREADY_EXISTS accompanies the returned handle here: it tells the caller of
    // CREATE_ALWAYS or OPEN_ALWAYS that the file was there before.
    bool existed = !created && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

// A serial port takes the call with its OVERLAPPED; for files an OVERLAPPED is refused. A file is
// read until count bytes are in or it ends, so success with *read below count, even 0, means the
// end was reached.
BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped) {
    if (read)
        *read = 0;
    if (auto port = kn::LookupHandleAs<kn::CommDevice>(handle)) {
        if (!buffer && count) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return port->Read(buffer, count, read, overlapped);
    }
    if (overlapped || (!buffer && count)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto file = kn::LookupFile(handle);
    if (!file)
        return FALSE;
    if (!file->CanRead()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < count) {
        ssize_t n = ::read(file->fd(), p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Bytes read before the error are reported, as the file pointer has already moved past
            // them.
            if (read)
                *read = done;
            kn::SetLastErrorFromErrno();
            return FALSE;
        }
        if (n == 0)
            break;
        done += static_cast<DWORD>(n);
    }
    if (read)
        *read = done;
    return TRUE;
}

// For files, short writes are repeated until all is written, so success means the full count. On
// an error *written tells how much went out before it.
BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
    if (written)
        *written = 0;
    if (auto port = kn::LookupHandleAs<kn::CommDevice>(handle)) {
        if (!buffer && count) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return port->Write(buffer, count, written, overlapped);
    }
    if (overlapped || (!buffer && count)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto file = kn::LookupFile(handle);
    if (!file)
        return FALSE;
    if (!file->CanWrite()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD done = 0;
    auto* p = static_cast<const char*>(buffer);
    while (done < count) {
        ssize_t n = ::write(file->fd(), p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (written)
                *written = done;
            kn::SetLastErrorFromErrno();
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (written)
        *written = done;
    return TRUE;
}

namespace {

// Moves the pointer of file to distance from the place method names; false
// with the last error set when the result would lie before the start (or,
// for a caller that sees 32 bits only, beyond them).
bool Seek(HANDLE handle, long long distance, DWORD method, bool fits32, long long* result) {
    auto file = kn::LookupFile(handle);
    if (!file)
        return false;
    long long base;
    if (method == FILE_BEGIN) {
        base = 0;
    } else if (method == FILE_CURRENT) {
        // Moving by 0 only asks for the current place. The real move waits until the target has
        // passed the checks below, so a refused seek leaves the pointer alone.
        base = lseek(file->fd(), 0, SEEK_CUR);
    } else if (method == FILE_END) {
        struct stat st {};
        base = fstat(file->fd(), &st) == 0 ? st.st_size : -1;
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (base < 0) {
        kn::SetLastErrorFromErrno();
        return false;
    }
    long long target;
    if (__builtin_add_overflow(base, distance, &target)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return false;
    }
    // A caller without a high half could not be told a larger position. 0xFFFFFFFF itself passes.
    if (fits32 && target > 0xFFFFFFFFll) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (lseek(file->fd(), target, SEEK_SET) < 0) {
        kn::SetLastErrorFromErrno();
        return false;
    }
    *result = target;
    return true;
}

} // namespace

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
    long long move = distance;
    long long result = 0;
    // The halves join into one signed 64-bit distance: high -1 with low -10 gives -10. The low
    // half goes through DWORD so that its top bit does not spread into the high half. Without a
    // high half, distance alone carries the sign.
    if (distanceHigh)
        move = static_cast<long long>((static_cast<ULONGLONG>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                      static_cast<DWORD>(distance));
    if (!Seek(file, move, method, distanceHigh == nullptr, &result))
        return INVALID_SET_FILE_POINTER;
    if (distanceHigh)
        *distanceHigh = static_cast<LONG>(static_cast<ULONGLONG>(result) >> 32);
    // A position whose low half is 0xFFFFFFFF looks like INVALID_SET_FILE_POINTER; the cleared
    // last error tells them apart.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(result & 0xFFFFFFFFll);
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method) {
    long long result = 0;
    if (!Seek(file, distance.QuadPart, method, false, &result))
        return FALSE;
    if (newPosition)
        newPosition->QuadPart = result;
    return TRUE;
}

BOOL SetEndOfFile(HANDLE handle) {
    auto file = kn::LookupFile(handle);
    if (!file)
        return FALSE;
    if (!file->CanWrite()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The file is cut at its pointer, or extended with zeros when the pointer lies beyond the end.
    // The pointer stays.
    off_t here = lseek(file->fd(), 0, SEEK_CUR);
    if (here < 0 || ftruncate(file->fd(), here) != 0) {
        kn::SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE handle, PLARGE_INTEGER size) {
    auto file = kn::LookupFile(handle);
    if (!file)
        return FALSE;
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat st {};
    if (fstat(file->fd(), &st) != 0) {
        kn::SetLastErrorFromErrno();
        return FALSE;
    }
    size->QuadPart = st.st_size;
    return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size))
        return INVALID_FILE_SIZE;
    if (sizeHigh)
        *sizeHigh = static_cast<DWORD>(static_cast<ULONGLONG>(size.QuadPart) >> 32);
    // A size of 5368709120 comes back as high 1 and low 1073741824. The last error is cleared
    // because a low half may equal INVALID_FILE_SIZE without a failure.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(size.QuadPart & 0xFFFFFFFFll);
}

BOOL GetFileTime(HANDLE handle, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
    auto file = kn::LookupFile(handle);
    if (!file)
        return FALSE;
    struct statx stx {};
    if (statx(file->fd(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) {
        kn::SetLastErrorFromErrno();
        return FALSE;
    }
    // Not every file system records a birth time; the mask tells, and the time of the last status
    // change stands in for it.
    if (creation)
        *creation = kn::ToFileTime((stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_ctime);
    if (lastAccess)
        *lastAccess = kn::ToFileTime(stx.stx_atime);
    if (lastWrite)
        *lastWrite = kn::ToFileTime(stx.stx_mtime);
    return TRUE;
}

// The creation time is accepted but not used.
BOOL SetFileTime(HANDLE handle, const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite) {
    auto file = kn::LookupFile(handle);
    if (!file)
        return FALSE;
    if (!file->CanWrite()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The order is last access, last write. UTIME_OMIT leaves a time the caller passed as null
    // unchanged.
    struct timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    if (lastAccess)
        times[0] = kn::ToTimespec(*lastAccess);
    if (lastWrite)
        times[1] = kn::ToTimespec(*lastWrite);
    if (futimens(file->fd(), times) != 0) {
        kn::SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
    auto file = kn::LookupFile(handle);
    if (!file)
        return FALSE;
    if (!file->CanWrite()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // fsync gives EINVAL for kinds of file that cannot be synchronized; they count as flushed.
    if (fsync(file->fd()) != 0 && errno != EINVAL) {
        kn::SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}
