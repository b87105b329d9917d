// The identity and the other facts of an open file.

#include <sys/stat.h>

#include "platform/kernel/Files.h"
#include "platform/kernel/FilesObject.h"

// Gathers the facts of an open file from its descriptor, and its times through GetFileTime, so
// both calls report the same ones. The record is built in a local and copied out at the end, which
// leaves the caller's untouched on failure. Wide values are split into halves: a size of
// 0x140000000 gives high 1 and low 0x40000000. The device number is folded by XOR of its halves,
// so one below 2^32 stays as it is.
BOOL GetFileInformationByHandle(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION information) {
    auto file = kn::LookupFile(handle);
    if (!file)
        return FALSE;
    if (!information) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat st {};
    if (fstat(file->fd(), &st) != 0) {
        kn::SetLastErrorFromErrno();
        return FALSE;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileTime(handle, &info.ftCreationTime, &info.ftLastAccessTime, &info.ftLastWriteTime))
        return FALSE;
    info.dwFileAttributes = kn::AttributesFor(file->path(), st.st_mode);
    const unsigned long long device = static_cast<unsigned long long>(st.st_dev);
    info.dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
    const unsigned long long size = static_cast<unsigned long long>(st.st_size);
    info.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    info.nFileSizeLow = static_cast<DWORD>(size);
    info.nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
    const unsigned long long index = static_cast<unsigned long long>(st.st_ino);
    info.nFileIndexHigh = static_cast<DWORD>(index >> 32);
    info.nFileIndexLow = static_cast<DWORD>(index);
    *information = info;
    SetLastError(NO_ERROR);
    return TRUE;
}
