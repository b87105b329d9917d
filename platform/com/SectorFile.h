#pragma once
// The file under a compound file: positioned reads and writes, flushing to
// the device, and the sharing locks that keep other openers (in this or
// another process) out while the file is open with conflicting access.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/com/ComTypes.h"

namespace kn::cfb {

class SectorFile {
public:
    enum class OpenKind {
        Existing,   // the file must exist
        CreateNew,  // the file must not exist
        OpenAlways, // opened, or created when missing
    };

    // Errors are STG_E_* codes (STG_E_FILENOTFOUND, STG_E_FILEALREADYEXISTS,
    // STG_E_ACCESSDENIED, ...).
    static HRESULT Open(const std::string& path, bool writable, OpenKind kind,
                        std::unique_ptr<SectorFile>& file, bool* created = nullptr);
    ~SectorFile();

    SectorFile(const SectorFile&) = delete;
    SectorFile& operator=(const SectorFile&) = delete;

    // Announces this opener's access and sharing, after checking that no
    // other opener denies that access or has access this opener denies:
    // STG_E_SHAREVIOLATION when one does. Held until the file is closed.
    HRESULT LockSharing(bool read, bool write, bool denyRead, bool denyWrite);

    // Reads up to `size` bytes; `got` is less only at the end of the file.
    HRESULT Read(uint64_t offset, void* buffer, size_t size, size_t& got);
    // Reads exactly `size` bytes; STG_E_DOCFILECORRUPT when the file ends first.
    HRESULT ReadExact(uint64_t offset, void* buffer, size_t size);
    HRESULT Write(uint64_t offset, const void* data, size_t size);
    HRESULT Sync();
    HRESULT Truncate(uint64_t size);
    HRESULT Size(uint64_t& size);

    const std::string& Path() const { return path_; }
    bool Writable() const { return writable_; }

private:
    SectorFile(int fd, std::string path, bool writable)
        : fd_(fd), path_(std::move(path)), writable_(writable) {}

    int fd_;
    std::string path_;
    bool writable_;
    // Bytes written since the kernel was last asked to start writing them
    // back: a commit's sync then finds most of a large file already on disk.
    uint64_t unflushedFrom_ = UINT64_MAX, unflushedTo_ = 0;
};

// The STG_E_* code for a C library error number.
HRESULT ErrorFromErrno(int err, HRESULT fallback);

// Test hook: called before each write to a compound file; returning true
// makes that write fail as a device error would (STG_E_WRITEFAULT). An
// empty function removes the hook.
using WriteFaultHook = std::function<bool(const std::string& path, uint64_t offset, size_t size)>;
KN_EXPORT void SetWriteFaultHook(WriteFaultHook hook);

} // namespace kn::cfb
