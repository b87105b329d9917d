#pragma once
// The kernel object behind a file handle, and helpers shared by the file
// units of the kernel. Internal to platform_kernel: not exported.

#include <string>
#include <sys/types.h>

#include "platform/kernel/Handles.h"

namespace kn {

class FileObject : public KernelObject {
public:
    FileObject(int fd, DWORD access, DWORD share, dev_t dev, ino_t ino, std::string path, bool deleteOnClose);
    ~FileObject() override;
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;

    int fd() const { return fd_; }
    DWORD access() const { return access_; }
    bool CanRead() const { return (access_ & 0x80000000u) != 0; }
    bool CanWrite() const { return (access_ & 0x40000000u) != 0; }
    // The name the file was opened by.
    const std::string& path() const { return path_; }

private:
    int fd_;
    DWORD access_;
    DWORD share_;
    dev_t dev_;
    ino_t ino_;
    std::string path_;
    bool deleteOnClose_;
};

// The file object behind a handle; sets ERROR_INVALID_HANDLE and returns null
// when the handle is not an open file.
std::shared_ptr<FileObject> LookupFile(HANDLE handle);

// Sets the last error for a failed call on path from errno; a missing name
// whose folder is missing too gives ERROR_PATH_NOT_FOUND, as on the platform.
void SetLastErrorForPath(const std::string& path);

// True when a handle of this process has the file open without allowing it
// to be deleted or renamed (FILE_SHARE_DELETE).
bool OpenWithoutShareDelete(dev_t dev, ino_t ino);

// True when the file's owner has no write bit: the read-only attribute.
inline bool IsReadOnlyMode(mode_t mode) {
    return (mode & 0200) == 0;
}

// The attributes of a file with this name (its last component) and mode.
DWORD AttributesFor(const std::string& name, mode_t mode);

} // namespace kn
