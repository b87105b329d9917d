// A RIFF file over a kernel file handle or a stream: positions are kept
// here so that reading chunk headers costs no extra seek.

#include "platform/mm/RiffFile.h"

#include <algorithm>
#include <cstring>

#include "platform/com/Storage.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"

namespace kn::mm {

namespace {

// Reads, writes and navigates RIFF chunks over a file handle, a stream or a block of memory, of
// which one is in use at a time. Reading, writing and seeking hide which it is and keep position_
// and size_ up to date, so the chunk functions work from those alone. Descend walks along chunk
// headers within a parent, and Ascend steps past a chunk's data. For writing, CreateChunk puts
// down a header with a provisional size, the data follows, and Ascend then goes back to correct
// the size, so inner chunks must be ascended before outer ones.
DWORD Le32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

void PutLe32(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

// These two kinds carry a four-byte form type at the start of their data, which makes their header
// 12 bytes instead of 8.
bool IsListId(FOURCC id) {
    return id == FOURCC_RIFF || id == FOURCC_LIST;
}

MMRESULT OpenError(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return MMIOERR_FILENOTFOUND;
    case ERROR_PATH_NOT_FOUND:
        return MMIOERR_PATHNOTFOUND;
    case ERROR_ACCESS_DENIED:
        return MMIOERR_ACCESSDENIED;
    case ERROR_SHARING_VIOLATION:
        return MMIOERR_SHARINGVIOLATION;
    default:
        return MMIOERR_CANNOTOPEN;
    }
}

} // namespace

RiffFile::~RiffFile() {
    Close();
}

MMRESULT RiffFile::Open(const std::string& name, DWORD access, bool create) {
    Close();
    DWORD rights = GENERIC_READ;
    if ((access & MMIO_RWMODE) == MMIO_WRITE)
        rights = GENERIC_WRITE;
    else if ((access & MMIO_RWMODE) == MMIO_READWRITE)
        rights = GENERIC_READ | GENERIC_WRITE;
    if (create)
        rights |= GENERIC_WRITE;
    // A writer lets others only read; a reader also lets others write.
    const DWORD share = (rights & GENERIC_WRITE) ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE file = CreateFile(name.c_str(), rights, share, nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return OpenError(GetLastError());
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        return MMIOERR_CANNOTOPEN;
    }
    // The members are set once nothing more can fail, so a failed Open leaves the object closed.
    file_ = file;
    writable_ = (rights & GENERIC_WRITE) != 0;
    position_ = 0;
    size_ = size.QuadPart;
    return MMSYSERR_NOERROR;
}

MMRESULT RiffFile::Open(IStream* stream, bool writable) {
    Close();
    if (!stream)
        return MMSYSERR_INVALPARAM;
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    // The seek to the end tells the size, and the second one returns to the start, where position_
    // begins. The reference is taken after both, so a failure leaves nothing to release.
    if (FAILED(stream->Seek(zero, STREAM_SEEK_END, &end)) || FAILED(stream->Seek(zero, STREAM_SEEK_SET, nullptr)))
        return MMIOERR_CANNOTSEEK;
    stream->AddRef();
    stream_ = stream;
    writable_ = writable;
    position_ = 0;
    size_ = static_cast<int64_t>(end.QuadPart);
    return MMSYSERR_NOERROR;
}

MMRESULT RiffFile::OpenMemory(void* block, int64_t size, bool writable) {
    Close();
    if (!block || size < 0)
        return MMSYSERR_INVALPARAM;
    memory_ = static_cast<BYTE*>(block);
    writable_ = writable;
    position_ = 0;
    size_ = size;
    return MMSYSERR_NOERROR;
}

MMRESULT RiffFile::Close() {
    if (memory_) {
        memory_ = nullptr;
        return MMSYSERR_NOERROR;
    }
    if (stream_) {
        // The stream is released even when the commit fails; the failure shows only in the result.
        const bool committed = !writable_ || SUCCEEDED(stream_->Commit(0));
        stream_->Release();
        stream_ = nullptr;
        return committed ? MMSYSERR_NOERROR : MMIOERR_CANNOTCLOSE;
    }
    if (!file_)
        return MMSYSERR_NOERROR;
    const BOOL ok = CloseHandle(file_);
    file_ = nullptr;
    return ok ? MMSYSERR_NOERROR : MMIOERR_CANNOTCLOSE;
}

int64_t RiffFile::Read(void* buffer, int64_t count) {
    if (!IsOpen() || count < 0)
        return -1;
    if (memory_) {
        const int64_t n = std::min<int64_t>(count, std::max<int64_t>(size_ - position_, 0));
        if (n > 0)
            std::memcpy(buffer, memory_ + position_, static_cast<size_t>(n));
        position_ += n;
        return n;
    }
    BYTE* out = static_cast<BYTE*>(buffer);
    int64_t done = 0;
    while (done < count) {
        // The calls take a 32-bit count, so a long read goes in pieces of at most 1 GiB. A piece
        // of zero bytes means the end, which gives a short count and not an error.
        const DWORD piece = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
        DWORD got = 0;
        if (stream_ ? FAILED(stream_->Read(out + done, piece, &got)) : !ReadFile(file_, out + done, piece, &got, nullptr))
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    position_ += done;
    return done;
}

int64_t RiffFile::Write(const void* buffer, int64_t count) {
    if (!IsOpen() || !writable_ || count < 0)
        return -1;
    if (memory_) {
        // A block cannot grow: a write that does not fit is refused whole, with nothing copied.
        if (count > size_ - position_)
            return -1;
        std::memcpy(memory_ + position_, buffer, static_cast<size_t>(count));
        position_ += count;
        return count;
    }
    const BYTE* in = static_cast<const BYTE*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const DWORD piece = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
        DWORD put = 0;
        const bool ok =
            stream_ ? SUCCEEDED(stream_->Write(in + done, piece, &put)) : WriteFile(file_, in + done, piece, &put, nullptr);
        if (!ok || put == 0)
            break;
        done += put;
    }
    // A write that fails part way still moves position_ by what was put, to keep it in step with
    // the handle.
    position_ += done;
    if (position_ > size_)
        size_ = position_;
    return done == count ? done : -1;
}

bool RiffFile::Truncate(int64_t size) {
    if (!IsOpen() || !writable_ || memory_ || size < 0 || size > size_)
        return false;
    if (stream_) {
        ULARGE_INTEGER to;
        to.QuadPart = static_cast<uint64_t>(size);
        if (FAILED(stream_->SetSize(to)))
            return false;
        LARGE_INTEGER here;
        here.QuadPart = std::min(position_, size);
        stream_->Seek(here, STREAM_SEEK_SET, nullptr);
    } else {
        LARGE_INTEGER to;
        to.QuadPart = size;
        // SetEndOfFile cuts at the handle's position, so the handle has to be moved first.
        if (!SetFilePointerEx(file_, to, nullptr, FILE_BEGIN) || !SetEndOfFile(file_))
            return false;
        // The handle's own position follows ours again at the next seek.
        LARGE_INTEGER here;
        here.QuadPart = std::min(position_, size);
        SetFilePointerEx(file_, here, nullptr, FILE_BEGIN);
    }
    size_ = size;
    position_ = std::min(position_, size);
    return true;
}

int64_t RiffFile::Seek(int64_t offset, int origin) {
    if (!IsOpen())
        return -1;
    int64_t target = offset;
    if (origin == SEEK_CUR)
        target = position_ + offset;
    else if (origin == SEEK_END)
        target = size_ + offset;
    else if (origin != SEEK_SET)
        return -1;
    if (target < 0)
        return -1;
    // Saves a call when nothing moves. It relies on the handle already standing at position_,
    // which is why Truncate puts the handle back after the cut.
    if (target == position_)
        return position_;
    if (memory_) {
        // A block has nothing past its end, whereas a file or stream may be placed beyond size_,
        // which then grows with the next write.
        if (target > size_)
            return -1;
        position_ = target;
        return position_;
    }
    LARGE_INTEGER distance;
    distance.QuadPart = target;
    if (stream_ ? FAILED(stream_->Seek(distance, STREAM_SEEK_SET, nullptr))
                : !SetFilePointerEx(file_, distance, nullptr, FILE_BEGIN))
        return -1;
    position_ = target;
    return position_;
}

bool RiffFile::Flush() {
    if (memory_)
        return true;
    if (stream_)
        return !writable_ || SUCCEEDED(stream_->Commit(0));
    return file_ && (!writable_ || FlushFileBuffers(file_));
}

bool RiffFile::ReadAt(uint64_t offset, void* buffer, int64_t count) {
    // The offset is tested first so that the subtraction cannot wrap. With 100 bytes, offset 90
    // and count 20, the 20 exceeds the 10 left, and the position stays as it was.
    if (offset > static_cast<uint64_t>(size_) || static_cast<uint64_t>(count) > size_ - offset)
        return false;
    return Seek(static_cast<int64_t>(offset), SEEK_SET) >= 0 && Read(buffer, count) == count;
}

MMRESULT RiffFile::Descend(RiffChunk& chunk, const RiffChunk* parent, DWORD flags) {
    if (!IsOpen())
        return MMSYSERR_INVALHANDLE;
    // The search stops at the parent's end or the file's, whichever comes first, so a parent that
    // claims more than the file holds does not lead past it.
    uint64_t end = static_cast<uint64_t>(size_);
    if (parent && parent->End() < end)
        end = parent->End();
    const DWORD find = flags & (MMIO_FINDCHUNK | MMIO_FINDRIFF | MMIO_FINDLIST);
    for (;;) {
        const uint64_t at = static_cast<uint64_t>(position_);
        BYTE header[12];
        if (at + 8 > end || Read(header, 8) != 8)
            break;
        RiffChunk found;
        found.id = Le32(header);
        found.size = Le32(header + 4);
        found.dataOffset = at + 8;
        if (IsListId(found.id)) {
            if (at + 12 > end || Read(header + 8, 4) != 4)
                break;
            found.form = Le32(header + 8);
        }
        // Without a find flag the next chunk matches. chunk is overwritten only on a match, since
        // until then it holds the id or form being sought.
        bool match = true;
        if (find == MMIO_FINDCHUNK)
            match = found.id == chunk.id;
        else if (find == MMIO_FINDRIFF)
            match = found.id == FOURCC_RIFF && found.form == chunk.form;
        else if (find == MMIO_FINDLIST)
            match = found.id == FOURCC_LIST && found.form == chunk.form;
        if (match) {
            chunk = found;
            return MMSYSERR_NOERROR;
        }
        // Data of odd length is followed by a pad byte: a plain chunk at 12 with 5 bytes of data
        // has dataOffset 20 and End 25, so the next header is at 26. A list is stepped over whole,
        // which keeps the search on one level.
        const uint64_t next = found.End() + (found.size & 1);
        if (next > end)
            break;
        if (Seek(static_cast<int64_t>(next), SEEK_SET) < 0)
            return MMIOERR_CANNOTSEEK;
    }
    Seek(static_cast<int64_t>(end), SEEK_SET);
    return MMIOERR_CHUNKNOTFOUND;
}

MMRESULT RiffFile::Ascend(RiffChunk& chunk) {
    if (!IsOpen())
        return MMSYSERR_INVALHANDLE;
    if (chunk.dirty) {
        // The current position is taken as the end of the data, so the caller must be standing
        // there. A plain chunk made at 36 has dataOffset 44; ascending at 49 gives size 5, written
        // at 40, and the pad byte leaves the position at 50.
        const int64_t end = position_;
        if (end < static_cast<int64_t>(chunk.dataOffset))
            return MMIOERR_CANNOTSEEK;
        const uint64_t size = static_cast<uint64_t>(end) - chunk.dataOffset;
        if (size > 0xFFFFFFFFull)
            return MMIOERR_CANNOTWRITE;
        if (size != chunk.size) {
            BYTE field[4];
            PutLe32(field, static_cast<DWORD>(size));
            // The size field is the four bytes before dataOffset, for lists too, because their
            // dataOffset points at the form type.
            if (Seek(static_cast<int64_t>(chunk.dataOffset) - 4, SEEK_SET) < 0)
                return MMIOERR_CANNOTSEEK;
            if (Write(field, 4) != 4)
                return MMIOERR_CANNOTWRITE;
            chunk.size = size;
        }
        if (Seek(end, SEEK_SET) < 0)
            return MMIOERR_CANNOTSEEK;
        // The pad byte is not counted in this chunk's size, but it does count in the size of the
        // chunk around it.
        if (size & 1) {
            const BYTE pad = 0;
            if (Write(&pad, 1) != 1)
                return MMIOERR_CANNOTWRITE;
        }
        chunk.dirty = false;
        return MMSYSERR_NOERROR;
    }
    if (Seek(static_cast<int64_t>(chunk.End() + (chunk.size & 1)), SEEK_SET) < 0)
        return MMIOERR_CANNOTSEEK;
    return MMSYSERR_NOERROR;
}

MMRESULT RiffFile::CreateChunk(RiffChunk& chunk, DWORD flags) {
    if (!IsOpen())
        return MMSYSERR_INVALHANDLE;
    if (flags & MMIO_CREATERIFF)
        chunk.id = FOURCC_RIFF;
    else if (flags & MMIO_CREATELIST)
        chunk.id = FOURCC_LIST;
    BYTE header[12];
    PutLe32(header, chunk.id);
    // The caller's size is provisional; if it turns out right, Ascend need not go back and rewrite
    // it.
    PutLe32(header + 4, static_cast<DWORD>(chunk.size));
    int64_t bytes = 8;
    if (IsListId(chunk.id)) {
        PutLe32(header + 8, chunk.form);
        bytes = 12;
        // The form type counts as data, so a list's size is at least 4.
        if (chunk.size < 4)
            chunk.size = 4;
        PutLe32(header + 4, static_cast<DWORD>(chunk.size));
    }
    const int64_t at = position_;
    if (Write(header, bytes) != bytes)
        return MMIOERR_CANNOTWRITE;
    chunk.dataOffset = static_cast<uint64_t>(at) + 8;
    chunk.dirty = true;
    return MMSYSERR_NOERROR;
}

} // namespace kn::mm
