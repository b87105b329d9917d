// Read-only file mappings over mmap.

#include "platform/kernel/FileMapping.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/Errors.h"
#include "platform/kernel/FilesObject.h"

namespace {

// View offsets must be multiples of this: 65536 passes, 4096 does not, even where memory pages are
// that small.
constexpr ULONGLONG kGranularity = 65536;

// A mapping keeps its own descriptor of the file, so that it outlives the
// file handle it was made from.
class MappingObject : public kn::KernelObject {
public:
    // Takes ownership of fd, which the destructor closes; size is the mapping's length, at most
    // the file's when it was made.
    MappingObject(int fd, ULONGLONG size) : fd(fd), size(size) {}
    ~MappingObject() override { close(fd); }
    MappingObject(const MappingObject&) = delete;
    MappingObject& operator=(const MappingObject&) = delete;
    const int fd;
    const ULONGLONG size;
};

// The views of this process by base address, with their lengths.
struct ViewTable {
    std::mutex lock;
    // munmap needs the length, but UnmapViewOfFile is given only the address, so the length is
    // kept here.
    std::map<const void*, size_t> views;
};

ViewTable& Views() {
    static ViewTable* table = new ViewTable; // lives until the process ends
    return *table;
}

HANDLE Fail(DWORD error) {
    SetLastError(error);
    return nullptr;
}

} // namespace

HANDLE CreateFileMapping(HANDLE fileHandle, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                         DWORD maximumSizeLow, LPCSTR) {
    if (fileHandle == INVALID_HANDLE_VALUE)
        return Fail(ERROR_INVALID_HANDLE); // no mappings without a file
    auto file = kn::LookupFile(fileHandle);
    if (!file)
        return nullptr;
    // Only the low byte names the protection; flags above it are ignored.
    if ((protect & 0xFFu) != PAGE_READONLY)
        return Fail(ERROR_INVALID_PARAMETER);
    if (!file->CanRead())
        return Fail(ERROR_ACCESS_DENIED);
    struct stat st {};
    if (fstat(file->fd(), &st) != 0) {
        kn::SetLastErrorFromErrno();
        return nullptr;
    }
    ULONGLONG fileSize = static_cast<ULONGLONG>(st.st_size);
    ULONGLONG size = (static_cast<ULONGLONG>(maximumSizeHigh) << 32) | maximumSizeLow;
    // A maximum of 0 means the whole file; if the size is still 0 after this, the file is empty.
    if (size == 0)
        size = fileSize;
    if (size == 0)
        return Fail(ERROR_FILE_INVALID);
    if (size > fileSize)
        return Fail(ERROR_INVALID_PARAMETER);
    // The duplicate shares the handle's open file description, so the sharing locks set on it last
    // until the mapping is closed too.
    int fd = fcntl(file->fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        kn::SetLastErrorFromErrno();
        return nullptr;
    }
    HANDLE mapping = kn::RegisterHandle(std::make_shared<MappingObject>(fd, size));
    SetLastError(ERROR_SUCCESS);
    return mapping;
}

LPVOID MapViewOfFile(HANDLE mappingHandle, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
    auto mapping = kn::LookupHandleAs<MappingObject>(mappingHandle);
    if (!mapping)
        return Fail(ERROR_INVALID_HANDLE);
    // A write or copy bit is refused even beside the read bit, so FILE_MAP_ALL_ACCESS fails as
    // well.
    if (!(access & FILE_MAP_READ) || (access & (FILE_MAP_WRITE | FILE_MAP_COPY)))
        return Fail(ERROR_ACCESS_DENIED);
    ULONGLONG offset = (static_cast<ULONGLONG>(offsetHigh) << 32) | offsetLow;
    if (offset % kGranularity != 0)
        return Fail(ERROR_MAPPED_ALIGNMENT);
    if (offset >= mapping->size)
        return Fail(ERROR_ACCESS_DENIED);
    // Cannot wrap, as the offset is below the size here. A mapping of 100000 bytes viewed from
    // 65536 has 34464 left, which is what a bytes of 0 maps.
    ULONGLONG available = mapping->size - offset;
    if (bytes == 0)
        bytes = static_cast<SIZE_T>(available);
    if (bytes > available)
        return Fail(ERROR_ACCESS_DENIED);
    void* base = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, mapping->fd, static_cast<off_t>(offset));
    if (base == MAP_FAILED) {
        kn::SetLastErrorFromErrno();
        return nullptr;
    }
    ViewTable& t = Views();
    std::lock_guard<std::mutex> guard(t.lock);
    t.views[base] = bytes;
    return base;
}

BOOL UnmapViewOfFile(LPCVOID base) {
    size_t length = 0;
    {
        ViewTable& t = Views();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.views.find(base);
        if (it == t.views.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        // The entry goes before the memory does: after munmap another thread's mmap may get the
        // same address, and erasing then would drop the entry of its view.
        length = it->second;
        t.views.erase(it);
    }
    munmap(const_cast<void*>(base), length);
    return TRUE;
}
