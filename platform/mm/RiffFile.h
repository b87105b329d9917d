#pragma once
// Inside the multimedia layer: one file of RIFF chunks with 64-bit
// positions, read and written through the kernel's file handles (or
// through a stream the caller gives, such as a file writer's). The mmio
// functions and the AVI file library both navigate with it.
//
// Descending reads a chunk header at the current position (and the form
// type of a "RIFF" or "LIST" chunk) and leaves the position at the start of
// the chunk's data (after the form type). A search that fails leaves the
// position at the end of the parent, or at the end of the file without one.
// Ascending moves past the chunk's data and its pad byte; a chunk made by
// CreateChunk first gets its size written from the current position.

#include <cstdint>
#include <string>

#include "platform/mm/Mmio.h"

struct IStream;

namespace kn::mm {

struct RiffChunk {
    FOURCC id = 0;
    uint64_t size = 0; // bytes of data, the form type included
    FOURCC form = 0;
    uint64_t dataOffset = 0; // of the form type for "RIFF" and "LIST"
    bool dirty = false;      // made here; its size is written when ascending
    uint64_t End() const { return dataOffset + size; }
};

class RiffFile {
public:
    RiffFile() = default;
    RiffFile(const RiffFile&) = delete;
    RiffFile& operator=(const RiffFile&) = delete;
    ~RiffFile();

    // access: MMIO_READ, MMIO_WRITE or MMIO_READWRITE; create makes a new
    // empty file (an existing one is replaced). The MMIOERR code or 0.
    MMRESULT Open(const std::string& name, DWORD access, bool create);
    // Over a stream from its start (which is held until Close); writable
    // asks for writing too.
    MMRESULT Open(IStream* stream, bool writable);
    // Over a block of memory the caller owns: the whole block is the
    // file's content, reads and writes stay inside it (it cannot grow).
    MMRESULT OpenMemory(void* block, int64_t size, bool writable);
    MMRESULT Close();
    bool IsOpen() const { return file_ != nullptr || stream_ != nullptr || memory_ != nullptr; }

    // Bytes moved, or -1 on failure.
    int64_t Read(void* buffer, int64_t count);
    int64_t Write(const void* buffer, int64_t count);
    // The new position, or -1 (the position is unchanged then).
    int64_t Seek(int64_t offset, int origin);
    int64_t Tell() const { return position_; }
    int64_t Size() const { return size_; }
    bool Flush();
    // Cuts the file at `size` (no larger than it is); the position moves
    // back to the new end when it was past it. False for a block of memory
    // or when the file cannot be cut.
    bool Truncate(int64_t size);

    // Reads exactly count bytes at offset; false on a short read.
    bool ReadAt(uint64_t offset, void* buffer, int64_t count);

    // flags: MMIO_FINDCHUNK, MMIO_FINDRIFF, MMIO_FINDLIST or 0 (the next
    // chunk). 0 or MMIOERR_CHUNKNOTFOUND (also for a header cut short).
    MMRESULT Descend(RiffChunk& chunk, const RiffChunk* parent, DWORD flags);
    MMRESULT Ascend(RiffChunk& chunk);
    // flags: MMIO_CREATERIFF, MMIO_CREATELIST or 0.
    MMRESULT CreateChunk(RiffChunk& chunk, DWORD flags);

private:
    HANDLE file_ = nullptr;
    IStream* stream_ = nullptr;
    BYTE* memory_ = nullptr;
    bool writable_ = false;
    int64_t position_ = 0;
    int64_t size_ = 0;
};

} // namespace kn::mm
