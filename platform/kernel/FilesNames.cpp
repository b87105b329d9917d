// Operations on file and folder names: deleting, moving, copying,
// attributes, folders, full and temporary names, free space and the
// current folder.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/FilesObject.h"
#include "platform/kernel/Root.h"
#include "platform/kernel/ShortPath.h"

namespace {

// Copies a result text out as the platform's path functions do: the length
// copied, or the size needed with the terminator when the buffer is short.
DWORD CopyOut(const std::string& s, DWORD size, LPSTR buffer) {
    // size counts the terminator: "/a" has length 2 and needs 3, so a size of 2 returns 3 and
    // copies nothing. A result above the text's length therefore tells callers that the buffer was
    // not filled.
    if (!buffer || size <= s.size())
        return static_cast<DWORD>(s.size() + 1);
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    return static_cast<DWORD>(s.size());
}

// True means the name is null or empty and the last error is already set, so callers just return
// their failure value.
bool BadName(LPCSTR name) {
    if (name && *name)
        return false;
    SetLastError(ERROR_PATH_NOT_FOUND);
    return true;
}

// Refuses to delete or replace the file at path: a read-only file, or one a
// handle of this process holds without FILE_SHARE_DELETE.
bool MayRemove(const struct stat& st) {
    // Only regular files are tested for the read-only state; a symbolic link is judged as a link,
    // since the callers use lstat.
    if (S_ISREG(st.st_mode) && kn::IsReadOnlyMode(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (kn::OpenWithoutShareDelete(st.st_dev, st.st_ino)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    return true;
}

// Copies the rest of src to dst.
bool CopyContents(int src, int dst) {
    for (;;) {
        // Null offsets make the call use and advance both descriptors' own positions. If it gives
        // up after copying a part, the loop below carries on from there instead of starting again.
        ssize_t n = copy_file_range(src, nullptr, dst, nullptr, 1 << 30, 0);
        if (n == 0)
            return true;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        break; // not offered between these files: copy by hand
    }
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t n = read(src, buffer.data(), buffer.size());
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write may take fewer bytes than offered, so the rest of the block is sent again from
        // where it stopped.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(dst, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += w;
        }
    }
}

} // namespace

BOOL DeleteFile(LPCSTR name) {
    if (BadName(name))
        return FALSE;
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link is removed and its target left alone,
    // just as unlink does.
    if (lstat(name, &st) != 0) {
        kn::SetLastErrorForPath(name);
        return FALSE;
    }
    // Folders are refused here and go through RemoveDirectory.
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!MayRemove(st))
        return FALSE;
    if (unlink(name) != 0) {
        kn::SetLastErrorForPath(name);
        return FALSE;
    }
    return TRUE;
}

BOOL CopyFile(LPCSTR existing, LPCSTR target, BOOL failIfExists) {
    if (BadName(existing) || BadName(target))
        return FALSE;
    // Write sharing is left out, so a source that another handle has open for writing is refused,
    // and none can start writing during the copy. Delete sharing lets the source be renamed or
    // deleted meanwhile.
    HANDLE in = CreateFile(existing, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return FALSE;
    auto src = kn::LookupFile(in);
    struct stat st {};
    if (fstat(src->fd(), &st) != 0) {
        kn::SetLastErrorFromErrno();
        CloseHandle(in);
        return FALSE;
    }
    // Share mode 0 demands that no other handle is open on the target. The source handle counts as
    // well, which is how copying a file onto itself ends in a sharing violation.
    HANDLE out =
        CreateFile(target, GENERIC_WRITE, 0, nullptr, failIfExists ? CREATE_NEW : CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        CloseHandle(in);
        return FALSE;
    }
    auto dst = kn::LookupFile(out);
    bool ok = CopyContents(src->fd(), dst->fd());
    // Taken at once, before the closing calls below can change errno.
    DWORD error = ok ? 0 : kn::ErrorFromErrno(errno);
    if (ok) {
        // Set after the contents, because each write would move the last write time again. The
        // times were read before copying, so the access time is the one from before this read.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(dst->fd(), times);
        // Comes last, when nothing more has to be written. Masking with 0555 drops every write
        // bit: 0644 could not get here, while 0464 becomes 0444.
        if (kn::IsReadOnlyMode(st.st_mode))
            fchmod(dst->fd(), st.st_mode & 0555);
    }
    // These references would otherwise keep the file objects alive past CloseHandle, until the
    // function returns.
    dst.reset();
    src.reset();
    CloseHandle(out);
    CloseHandle(in);
    if (!ok) {
        unlink(target); // a partial copy is no copy
        SetLastError(error);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL MoveFileEx(LPCSTR existing, LPCSTR target, DWORD flags) {
    if (BadName(existing))
        return FALSE;
    if (!target || !*target) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat src {};
    if (lstat(existing, &src) != 0) {
        kn::SetLastErrorForPath(existing);
        return FALSE;
    }
    // Renaming needs FILE_SHARE_DELETE from every handle this process has open on the source, just
    // as deleting does.
    if (kn::OpenWithoutShareDelete(src.st_dev, src.st_ino)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    struct stat dst {};
    // A target that is the source itself under another name is no conflict at this point; without
    // the replace flag, RENAME_NOREPLACE below still refuses it.
    if (lstat(target, &dst) == 0 && !(dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)) {
        if (!replace) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        // Replacement is for files only: neither a folder nor anything a folder would displace is
        // replaced.
        if (S_ISDIR(dst.st_mode) || S_ISDIR(src.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (!MayRemove(dst))
            return FALSE;
    }
    // The check above can be outdated by now. RENAME_NOREPLACE makes the kernel test and rename in
    // one step, so a target created in between is not overwritten.
    int result = replace ? rename(existing, target)
                         : renameat2(AT_FDCWD, existing, AT_FDCWD, target, RENAME_NOREPLACE);
    if (result != 0 && !replace && errno == EINVAL) {
        // The file system cannot refuse replacing by itself.
        if (lstat(target, &dst) == 0) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        result = rename(existing, target);
    }
    if (result == 0)
        return TRUE;
    if (errno == EEXIST) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (errno != EXDEV) {
        // A missing name is the target's folder when the source is still there.
        int err = errno;
        // access changes errno when it fails, so the error of the rename is put back before it is
        // translated.
        bool sourceThere = access(existing, F_OK) == 0;
        errno = err;
        kn::SetLastErrorForPath(err == ENOENT && sourceThere ? target : existing);
        return FALSE;
    }
    // Across file systems only regular files are moved; a folder or a symbolic link ends here even
    // when copying is allowed.
    if (!(flags & MOVEFILE_COPY_ALLOWED) || !S_ISREG(src.st_mode)) {
        SetLastError(ERROR_NOT_SAME_DEVICE);
        return FALSE;
    }
    if (!CopyFile(existing, target, !replace)) {
        // CopyFile reports an existing target in its own way; callers of the move functions get
        // the error they expect for it.
        if (GetLastError() == ERROR_FILE_EXISTS)
            SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    unlink(existing); // the copy stands even when the original cannot be removed
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL MoveFile(LPCSTR existing, LPCSTR target) {
    // Without the replace flag, an existing target is refused.
    return MoveFileEx(existing, target, MOVEFILE_COPY_ALLOWED);
}

DWORD GetFileAttributes(LPCSTR name) {
    if (BadName(name))
        return INVALID_FILE_ATTRIBUTES;
    struct stat st {};
    // stat follows symbolic links, so a link reports its target's attributes and a dangling one
    // fails.
    if (stat(name, &st) != 0) {
        kn::SetLastErrorForPath(name);
        return INVALID_FILE_ATTRIBUTES;
    }
    return kn::AttributesFor(name, st.st_mode);
}

BOOL SetFileAttributes(LPCSTR name, DWORD attributes) {
    if (BadName(name))
        return FALSE;
    struct stat st {};
    if (stat(name, &st) != 0) {
        kn::SetLastErrorForPath(name);
        return FALSE;
    }
    if (S_ISDIR(st.st_mode))
        return TRUE; // a folder's read-only mark has no meaning here
    // Works on the permission bits alone. READONLY turns 0664 into 0444; clearing it gives 0644,
    // as only the owner's write bit comes back.
    mode_t mode = st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~static_cast<mode_t>(0222);
    else if (kn::IsReadOnlyMode(mode))
        mode |= 0200;
    // Nothing is called when the mode would stay the same, so a request without effect succeeds
    // even for a user who may not change the file's mode.
    if (mode != (st.st_mode & 07777) && chmod(name, mode) != 0) {
        kn::SetLastErrorForPath(name);
        return FALSE;
    }
    return TRUE;
}

BOOL GetFileAttributesEx(LPCSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
    if (level != GetFileExInfoStandard || !information) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (BadName(name))
        return FALSE;
    struct statx stx {};
    if (statx(AT_FDCWD, name, 0, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) {
        kn::SetLastErrorForPath(name);
        return FALSE;
    }
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information);
    data->dwFileAttributes = kn::AttributesFor(name, stx.stx_mode);
    // Falls back to the time of the last status change when the mask shows that no birth time was
    // supplied.
    const auto& born = (stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_ctime;
    data->ftCreationTime = UnixTimeToFileTime(born.tv_sec, born.tv_nsec);
    data->ftLastAccessTime = UnixTimeToFileTime(stx.stx_atime.tv_sec, stx.stx_atime.tv_nsec);
    data->ftLastWriteTime = UnixTimeToFileTime(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec);
    // A folder's own size on disk is not reported; folders show 0, as in the find records.
    ULONGLONG size = S_ISDIR(stx.stx_mode) ? 0 : stx.stx_size;
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    return TRUE;
}

BOOL CreateDirectory(LPCSTR name, LPSECURITY_ATTRIBUTES) {
    if (BadName(name))
        return FALSE;
    if (mkdir(name, 0777) != 0) {
        // For mkdir a missing name can only be on the way to the new folder, so ENOENT is reported
        // as a path error.
        if (errno == ENOENT)
            SetLastError(ERROR_PATH_NOT_FOUND);
        else
            kn::SetLastErrorForPath(name);
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectory(LPCSTR name) {
    if (BadName(name))
        return FALSE;
    if (rmdir(name) != 0) {
        // POSIX allows either code for a folder that still has entries.
        if (errno == ENOTEMPTY || errno == EEXIST)
            SetLastError(ERROR_DIR_NOT_EMPTY);
        else if (errno == ENOTDIR && access(name, F_OK) == 0)
            SetLastError(ERROR_DIRECTORY);
        else
            kn::SetLastErrorForPath(name);
        return FALSE;
    }
    return TRUE;
}

namespace {

// Doubles the buffer until the path fits. An empty result means failure, with the reason left in
// errno for the callers to translate.
std::string CurrentFolder() {
    std::vector<char> buffer(256);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()))
            return buffer.data();
        if (errno != ERANGE)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

DWORD GetFullPathName(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::string input = name;
    if (input[0] != '/') {
        std::string here = CurrentFolder();
        if (here.empty()) {
            kn::SetLastErrorFromErrno();
            return 0;
        }
        input = here + "/" + input;
    }
    // Components are handled as a stack: ".." removes the last one and has no effect at the root,
    // while "." and empty parts from doubled separators vanish. "/a/./b//../c" becomes "/a/c".
    // Symbolic links are not consulted, so the result can differ from where the system would end
    // up.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < input.size()) {
        size_t j = input.find('/', i);
        if (j == std::string::npos)
            j = input.size();
        std::string part = input.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        // At the last component j is the input's length, so this steps past the end and stops the
        // loop.
        i = j + 1;
    }
    std::string full;
    for (const std::string& part : parts) {
        full += '/';
        full += part;
    }
    bool endsInFolder = input.back() == '/';
    // The loop above leaves no trailing separator, so one is added if the input had it. With no
    // components left this makes "/", and one test for both cases avoids "//".
    if (full.empty() || endsInFolder)
        full.push_back('/');
    DWORD n = CopyOut(full, size, buffer);
    // CopyOut returns exactly the length only when it has filled the buffer; when the buffer is
    // too small, *filePart is left as it was.
    if (n == full.size() && filePart)
        *filePart = full.back() == '/' ? nullptr : buffer + full.find_last_of('/') + 1;
    return n;
}

DWORD GetTempPath(DWORD size, LPSTR buffer) {
    return CopyOut(kn::TempFolder() + "/", size, buffer);
}

UINT GetTempFileName(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR buffer) {
    if (!folder || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string base = folder;
    // An empty folder stays empty, which makes the name relative to the current folder.
    if (!base.empty() && base.back() != '/')
        base += '/';
    if (prefix)
        base += std::string(prefix).substr(0, 3);
    auto nameFor = [&](UINT number) {
        char hex[16];
        // Upper-case digits without leading zeros: folder "/tmp", prefix "report" and number 26
        // give "/tmp/rep1A.tmp".
        std::snprintf(hex, sizeof hex, "%X", number);
        return base + hex + ".tmp";
    };
    auto give = [&](const std::string& name) {
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        std::memcpy(buffer, name.c_str(), name.size() + 1);
        return true;
    };
    // The whole value is returned although only its low half goes into the name: 0x12345 gives
    // "2345".
    if (unique != 0)
        return give(nameFor(unique & 0xFFFFu)) ? unique : 0;

    // Start somewhere new for every call, then walk the numbers 1 to 0xFFFF
    // until a name is free; the exclusive create makes the name ours.
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The remainder is 0 to 0xFFFE, so adding 1 keeps the number off 0, which would mean failure
    // to the caller.
    UINT number = static_cast<UINT>((now.tv_nsec ^ (now.tv_nsec >> 16) ^ getpid()) % 0xFFFF) + 1;
    // The step wraps 0xFFFF round to 1, so the loop tries each of the 65535 numbers exactly once.
    for (UINT tries = 0; tries < 0xFFFF; ++tries, number = number % 0xFFFF + 1) {
        std::string name = nameFor(number);
        // Checked before creating, so that no file is left behind under a name the buffer cannot
        // hold; the give call below then cannot fail.
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            give(name);
            SetLastError(ERROR_SUCCESS);
            return number;
        }
        // Only a taken name is worth another number; a missing folder or a refused permission
        // would fail for all of them.
        if (errno != EEXIST) {
            kn::SetLastErrorForPath(name);
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

BOOL GetDiskFreeSpaceEx(LPCSTR folder, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                        PULARGE_INTEGER totalFree) {
    const char* path = folder && *folder ? folder : ".";
    struct statvfs vfs {};
    if (statvfs(path, &vfs) != 0) {
        kn::SetLastErrorForPath(path);
        return FALSE;
    }
    // The block counts are in units of f_frsize; f_bsize, the preferred transfer size, stands in
    // only when that is 0.
    ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    // f_bavail leaves out blocks reserved for privileged users, so this can be less than
    // totalFree, which counts f_bfree.
    if (freeToCaller)
        freeToCaller->QuadPart = static_cast<ULONGLONG>(vfs.f_bavail) * unit;
    if (total)
        total->QuadPart = static_cast<ULONGLONG>(vfs.f_blocks) * unit;
    if (totalFree)
        totalFree->QuadPart = static_cast<ULONGLONG>(vfs.f_bfree) * unit;
    return TRUE;
}

DWORD GetCurrentDirectory(DWORD size, LPSTR buffer) {
    std::string here = CurrentFolder();
    if (here.empty()) {
        kn::SetLastErrorFromErrno();
        return 0;
    }
    return CopyOut(here, size, buffer);
}

BOOL SetCurrentDirectory(LPCSTR name) {
    if (BadName(name))
        return FALSE;
    // Changes the folder for the whole process, so relative names used by other threads resolve
    // differently from here on.
    if (chdir(name) != 0) {
        if (errno == ENOTDIR)
            SetLastError(ERROR_DIRECTORY);
        else
            kn::SetLastErrorForPath(name);
        return FALSE;
    }
    return TRUE;
}

// Gives back the path unchanged once it is known to exist, as there are no short names. The result
// is the length without the terminator, or the size needed with it when the buffer is null or too
// small.
DWORD GetShortPathName(LPCSTR longPath, LPSTR shortPath, DWORD size) {
    if (!longPath || !*longPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    struct stat st;
    if (stat(longPath, &st) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    const DWORD length = static_cast<DWORD>(std::strlen(longPath));
    if (!shortPath || size <= length)
        return length + 1;
    // The caller may pass the same buffer for both paths, which needs no copy; memmove also copes
    // with buffers that partly overlap.
    if (shortPath != longPath)
        std::memmove(shortPath, longPath, length + 1);
    return length;
}
